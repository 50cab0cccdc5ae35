#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The state JUCE's VST3 wrapper hands a host: the plugin's own bytes, then a trailer of JUCE's
    own: eight zero bytes, JUCE's private data (a value tree holding the wrapper's bypass
    flag), its size as eight bytes, and the text "JUCEPrivateData".

    JUCE's own reading believes the size in the trailer: 2^31 - 1, INT64_MAX or a million there
    send it reading through a wild pointer. This reading checks the trailer against the bytes
    present, and reads the private data only when it is exactly what the wrapper writes (a
    value tree of unchecked nesting and sizes is nothing to parse from a session file). */
class Vst3StateChunk
{
public:
    struct Parts
    {
        /** False when the trailer's size cannot be true: the state is damaged and is refused. */
        bool honest = false;

        /** The plugin's own bytes: the first pluginBytes of the state. */
        size_t pluginBytes = 0;

        /** The wrapper's bypass flag, when the private data holds it. */
        std::optional<bool> bypassed;
    };

    static Parts split (const void* data, size_t size);
};
