#pragma once

#include "engine/scales/ScalePreset.h"

#include <juce_core/juce_core.h>

#include <memory>

/** The scale a session holds, in the session's state: by its name and its notes (the bottom
    notes in brackets, as a scale file writes them), so that a session opens again with the same
    drum wherever the scale file it came from went, or whatever became of it. A built-in scale
    also names its id.

        <Scale name="Kurd 9+2 (D)" notes="D3 A3 A#3 C4 D4 E4 F4 G4 A4 (E3 F3)"/>

    Reading never trusts the element: a scale that breaks a scale file's rules is refused whole,
    with the reason. */
class ScaleState
{
public:
    static constexpr const char* tagName = "Scale";

    /** Every attribute the element may hold: a state reader keeps these and drops any other. */
    static juce::StringArray attributeNames();

    static std::unique_ptr<juce::XmlElement> toXml (const ScalePreset& scale);

    struct Reading
    {
        bool ok = false;
        ScalePreset scale;    // a built-in scale keeps its id when its name and notes are the library's
        juce::String problem; // when not ok
    };

    static Reading fromXml (const juce::XmlElement& element);
};
