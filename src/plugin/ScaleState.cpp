#include "ScaleState.h"

#include "engine/scales/ScaleFile.h"
#include "engine/scales/ScaleLibrary.h"

namespace
{
const juce::Identifier nameAttribute { "name" };
const juce::Identifier notesAttribute { "notes" };
const juce::Identifier idAttribute { "builtInId" };

/** Longer than any scale's notes can be written (21 notes of at most four characters, brackets
    and spaces): anything longer is not read at all. */
constexpr int maxNotesLength = 200;
} // namespace

juce::StringArray ScaleState::attributeNames()
{
    return { nameAttribute.toString(), notesAttribute.toString(), idAttribute.toString() };
}

std::unique_ptr<juce::XmlElement> ScaleState::toXml (const ScalePreset& scale)
{
    auto element = std::make_unique<juce::XmlElement> (tagName);
    element->setAttribute (nameAttribute, scale.name);
    element->setAttribute (notesAttribute, ScaleFile::notesText (scale));
    if (scale.id != ScalePreset::noId)
        element->setAttribute (idAttribute, scale.id);
    return element;
}

ScaleState::Reading ScaleState::fromXml (const juce::XmlElement& element)
{
    Reading reading;
    const auto notes = element.getStringAttribute (notesAttribute);
    if (!element.hasTagName (tagName) || notes.length() > maxNotesLength)
    {
        reading.problem = "its notes are not a scale's";
        return reading;
    }

    const auto parsed = ScaleFile::parseNotes (element.getStringAttribute (nameAttribute), notes);
    if (!parsed.ok)
    {
        reading.problem = parsed.problem;
        return reading;
    }

    reading.ok = true;
    reading.scale = parsed.scale;

    // A built-in scale is one only when it is the library's, name and notes.
    if (element.hasAttribute (idAttribute.toString()))
        if (const auto* builtIn = ScaleLibrary::findById (element.getIntAttribute (idAttribute, -1)); builtIn != nullptr && builtIn->hasSameDrumAs (reading.scale))
            reading.scale.id = builtIn->id;
    return reading;
}
