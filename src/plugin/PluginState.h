#pragma once

#include "engine/scales/ScalePreset.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

/** What a session keeps of a plugin instance, and its format: a versioned XML document holding
    the sample folder's path, the parameters' values and the scale in use (ScaleState), inside
    JUCE's binary envelope for XML (juce::AudioProcessor::copyXmlToBinary).

        <VorluneState stateVersion="2" sampleFolder="/home/me/Samples/Kurd">
          <Parameters><PARAM id="volume" value="0.85"/> ...</Parameters>
          <Scale name="Kurd 9 (D)" notes="D3 A3 A#3 C4 D4 E4 F4 G4 A4" builtInId="4"/>
        </VorluneState>

    Version 1 had no Scale element (its Scale parameter chose one of the instrument's four
    scales, which keep their steps): it loads as it always did.

    Reading never trusts the bytes: they come from a session file that a crash, a sync tool, a
    hand edit or an older version may have damaged. A document larger than maximumDocumentBytes
    or nested deeper than maximumDepth, one that is not well formed, another program's state or
    a state from a newer version is refused as a whole, with a message. Of an accepted one only
    the known elements and attributes are taken (see StateDocumentReader): a parameter the
    processor does not have, a foreign element or attribute, a second value for the same
    parameter are dropped, and a value that is not a finite number leaves its parameter at the
    default. */
class PluginState
{
public:
    static constexpr int currentVersion = 2;
    static constexpr const char* rootTag = "VorluneState";

    /** The bounds of a state document. The plugin writes about 400 bytes, at most some 40 kB
        (a sample folder's path of 4096 characters, each written as a character reference),
        three levels deep. */
    static constexpr size_t maximumDocumentBytes = 1024 * 1024;
    static constexpr int maximumDepth = 32;

    /** The most a plugin wrapper reads or decodes of the state a host hands back: the document,
        JUCE's envelope and the wrappers' own trailers. Of a longer state the start is enough
        to refuse it (its envelope tells its length). */
    static constexpr size_t maximumHostStateBytes = maximumDocumentBytes + 64 * 1024;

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
        tree; parameterIds are the IDs of the processor's parameters, the only ones taken. */
    static ReadResult read (const void* data, int sizeInBytes, const juce::Identifier& parametersType,
                            const juce::StringArray& parameterIds);
};
