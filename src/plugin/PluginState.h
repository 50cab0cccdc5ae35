#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** What a session keeps of a plugin instance, and its format: a versioned XML document holding
    the sample folder's path and the parameters' values.

        <VorluneState stateVersion="1" sampleFolder="/home/me/Samples/Kurd">
          <PARAM id="volume" value="0.85"/> ...
        </VorluneState>

    Reading never trusts the bytes: garbage, another program's state or a state from a newer
    version are refused with a message, never half applied. */
class PluginState
{
public:
    static constexpr int currentVersion = 1;
    static constexpr const char* rootTag = "VorluneState";

    /** The bytes of a state holding the folder (empty when none was chosen) and the parameter
        tree (the value tree state's own state). */
    static juce::MemoryBlock write (const juce::String& sampleFolder, const juce::ValueTree& parameters);

    struct ReadResult
    {
        bool accepted = false;
        juce::String problem; // when refused: why, in words for the player
        juce::String sampleFolder;
        juce::ValueTree parameters; // with the value tree state's type, when accepted
    };

    /** Reads bytes a host hands back. parametersType is the type of the value tree state's
        tree, which the parameters must carry. */
    static ReadResult read (const void* data, int sizeInBytes, const juce::Identifier& parametersType);
};
