#include "PluginState.h"

#include "ScaleState.h"
#include "StateDocumentReader.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <optional>
#include <set>

namespace
{
const juce::Identifier versionProperty { "stateVersion" };
const juce::Identifier folderProperty { "sampleFolder" };
const juce::Identifier parameterTag { "PARAM" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };

/** The first four bytes of juce::AudioProcessor::copyXmlToBinary's envelope, then the text's
    length in four bytes, both little-endian. */
constexpr juce::uint32 envelopeMagic = 0x21324356;
constexpr size_t envelopeBytes = 8;

const auto startsFromDefaults = "; the instrument starts from its defaults.";

juce::String unreadable()
{
    return juce::String ("The saved state could not be read") + startsFromDefaults;
}

/** Everything a state document may hold; whatever else it holds is skipped while it is read. */
std::vector<StateDocumentReader::KnownElement> knownElements (const juce::Identifier& parametersType)
{
    const juce::String root (PluginState::rootTag);
    const auto parameters = parametersType.toString();
    return {
        { {}, root, { versionProperty.toString(), folderProperty.toString() } },
        { root, parameters, {} },
        { parameters, parameterTag.toString(), { idProperty.toString(), valueProperty.toString() } },
        { root, ScaleState::tagName, ScaleState::attributeNames() },
    };
}

/** A number as JUCE writes one (and as a person would edit one): an optional sign, digits with
    an optional point, an optional exponent. Read without the locale's help; nothing else
    (no "nan", no "inf", no trailing text) passes, and neither does a value too large for a
    double ("1e309"). */
std::optional<double> finiteNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    auto p = trimmed.getCharPointer();
    const auto digitsFrom = [&p]
    {
        int digits = 0;
        while (p.isDigit())
            ++p, ++digits;
        return digits;
    };

    if (*p == '+' || *p == '-')
        ++p;
    auto mantissaDigits = digitsFrom();
    if (*p == '.')
    {
        ++p;
        mantissaDigits += digitsFrom();
    }
    if (mantissaDigits == 0)
        return {};
    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        if (digitsFrom() == 0)
            return {};
    }
    if (!p.isEmpty())
        return {};

    auto reading = trimmed.getCharPointer();
    const auto value = juce::CharacterFunctions::readDoubleValue (reading);
    if (!std::isfinite (value))
        return {};
    return value;
}

/** A state version: plain decimal digits, as written. */
std::optional<int> versionNumber (const juce::String& text)
{
    if (text.isEmpty() || text.length() > 9 || !text.containsOnly ("0123456789"))
        return {};
    return text.getIntValue();
}
} // namespace

juce::MemoryBlock PluginState::write (const juce::String& sampleFolder, const juce::ValueTree& parameters, const ScalePreset& scale)
{
    juce::XmlElement root (rootTag);
    root.setAttribute (versionProperty, currentVersion);
    root.setAttribute (folderProperty, sampleFolder);

    if (auto xml = parameters.createXml())
        root.addChildElement (xml.release());
    root.addChildElement (ScaleState::toXml (scale).release());

    juce::MemoryBlock bytes;
    juce::AudioProcessor::copyXmlToBinary (root, bytes);
    return bytes;
}

PluginState::ReadResult PluginState::read (const void* data, int sizeInBytes, const juce::Identifier& parametersType,
                                           const juce::StringArray& parameterIds)
{
    ReadResult result;
    result.problem = unreadable();

    if (data == nullptr || sizeInBytes < (int) envelopeBytes)
        return result;

    // The envelope: its length is checked against the bound first (a state cut short after
    // its start still says how large it was), then against the bytes present.
    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != envelopeMagic)
        return result;
    const auto length = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    const auto present = (size_t) sizeInBytes - envelopeBytes;
    if (length > maximumDocumentBytes)
    {
        result.problem = "The saved state is too large (over " + juce::String ((int) (maximumDocumentBytes / (1024 * 1024))) + " MB)" + startsFromDefaults;
        return result;
    }
    if (length == 0 || length > present)
        return result;

    const auto reading = StateDocumentReader::read (bytes + envelopeBytes, length, knownElements (parametersType),
                                                    { maximumDocumentBytes, maximumDepth });
    if (reading.outcome == StateDocumentReader::Outcome::tooDeep)
    {
        result.problem = "The saved state is nested too deeply (over " + juce::String (maximumDepth) + " levels)" + startsFromDefaults;
        return result;
    }
    if (reading.outcome != StateDocumentReader::Outcome::read || reading.document == nullptr)
        return result;

    const auto& document = *reading.document;
    const auto version = versionNumber (document.getStringAttribute (versionProperty));
    if (!version.has_value() || *version < 1)
        return result;
    if (*version > currentVersion)
    {
        result.problem = "The saved state comes from a newer Vorlune (state version " + juce::String (*version) + ")" + startsFromDefaults;
        return result;
    }

    const auto* parametersXml = document.getChildByName (parametersType);
    if (parametersXml == nullptr)
        return result;

    // The first value of each of the processor's parameters; a value that is no finite number
    // leaves that parameter out, so that it takes its default.
    juce::ValueTree parameters (parametersType);
    std::set<juce::String> taken;
    for (const auto* parameter : parametersXml->getChildIterator())
    {
        const auto id = parameter->getStringAttribute (idProperty);
        if (!parameterIds.contains (id) || taken.count (id) != 0)
            continue;
        taken.insert (id);
        if (const auto value = finiteNumber (parameter->getStringAttribute (valueProperty)))
            parameters.appendChild (juce::ValueTree (parameterTag, { { idProperty, id }, { valueProperty, *value } }), nullptr);
    }

    result.accepted = true;
    result.problem.clear();
    result.sampleFolder = document.getStringAttribute (folderProperty);
    result.parameters = parameters;

    // The scale in use, from version 2 on. One that cannot be read leaves the rest of the state
    // as it is, and says why.
    if (const auto* scaleXml = document.getChildByName (ScaleState::tagName); scaleXml != nullptr && *version >= 2)
    {
        const auto scale = ScaleState::fromXml (*scaleXml);
        if (scale.ok)
            result.scale = scale.scale;
        else
            result.scaleProblem = scale.problem;
    }
    return result;
}
