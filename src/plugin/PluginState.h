#pragma once

#include "engine/scales/ScalePreset.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

/** What a session keeps of a plugin instance, and its format: a versioned XML document holding
    the sample folder's path, the parameters' values and the scale in use (ScaleState).

        <VorluneState stateVersion="2" sampleFolder="/home/me/Samples/Kurd">
          <Parameters><PARAM id="volume" value="0.85"/> ...</Parameters>
          <Scale name="Kurd 9 (D)" notes="D3 A3 A#3 C4 D4 E4 F4 G4 A4" builtInId="4"/>
        </VorluneState>

    Version 1 had no Scale element (its Scale parameter chose one of the instrument's four
    scales, which keep their steps): it loads as it always did.

    Reading never trusts the bytes: garbage, another program's state or a state from a newer
    version are refused with a message, never half applied. */
class PluginState
{
public:
    static constexpr int currentVersion = 2;
    static constexpr const char* rootTag = "VorluneState";

    /** The bytes of a state holding the folder (empty when none was chosen), the parameter
        tree (the value tree state's own state) and the scale in use. */
    static juce::MemoryBlock write (const juce::String& sampleFolder, const juce::ValueTree& parameters, const ScalePreset& scale);

    struct ReadResult
    {
        bool accepted = false;
        juce::String problem; // when refused: why, in words for the player
        juce::String sampleFolder;
        juce::ValueTree parameters;       // with the value tree state's type, when accepted
        std::optional<ScalePreset> scale; // the scale the state holds, when it holds a readable one
        juce::String scaleProblem;        // why the scale it holds could not be read
    };

    /** Reads bytes a host hands back. parametersType is the type of the value tree state's
        tree, which the parameters must carry. */
    static ReadResult read (const void* data, int sizeInBytes, const juce::Identifier& parametersType);
};
