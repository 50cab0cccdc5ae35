#pragma once

#include <juce_core/juce_core.h>

/** What a plugin wrapper needs of the processor to keep the sample folder as a path of the
    host's own (LV2's state:mapPath), which the host can map when it saves, moves or archives a
    session with its files. Kept apart from the processor's header so that JUCE's wrapper,
    which includes the X11 headers first, can include it. */
class SampleFolderHolder
{
public:
    virtual ~SampleFolderHolder() = default;

    /** The sample folder the state holds: the last one chosen or restored, loaded or not. */
    virtual juce::String getSampleFolder() const = 0;

    /** Restores a state as setStateInformation does; when the state is taken and
        folderFromHost is not empty, that is the sample folder instead of the path inside the
        state. */
    virtual void restoreState (const void* data, int sizeInBytes, const juce::String& folderFromHost) = 0;
};
