#include "PluginState.h"

#include "ScaleState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace
{
const juce::Identifier versionProperty { "stateVersion" };
const juce::Identifier folderProperty { "sampleFolder" };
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

PluginState::ReadResult PluginState::read (const void* data, int sizeInBytes, const juce::Identifier& parametersType)
{
    ReadResult result;
    const auto unreadable = "The saved state could not be read; the instrument starts from its defaults.";

    if (data == nullptr || sizeInBytes <= 0)
    {
        result.problem = unreadable;
        return result;
    }

    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || !xml->hasTagName (rootTag) || !xml->hasAttribute (versionProperty.toString()))
    {
        result.problem = unreadable;
        return result;
    }

    const auto version = xml->getIntAttribute (versionProperty);
    if (version > currentVersion)
    {
        result.problem = "The saved state comes from a newer Vorlune (state version " + juce::String (version) + "); the instrument starts from its defaults.";
        return result;
    }
    if (version < 1)
    {
        result.problem = unreadable;
        return result;
    }

    const auto* parametersXml = xml->getChildByName (parametersType);
    if (parametersXml == nullptr)
    {
        result.problem = unreadable;
        return result;
    }

    result.parameters = juce::ValueTree::fromXml (*parametersXml);

    // A value that is not a finite number would reach the engine as one: such a parameter
    // keeps its default instead (the others are limited to their ranges when applied).
    for (int i = result.parameters.getNumChildren(); --i >= 0;)
    {
        const auto value = result.parameters.getChild (i).getProperty ("value");
        if (!value.isVoid() && !std::isfinite ((double) value))
            result.parameters.removeChild (i, nullptr);
    }

    result.sampleFolder = xml->getStringAttribute (folderProperty);

    // The scale in use, from version 2 on. One that cannot be read leaves the rest of the state
    // as it is, and says why.
    if (const auto* scaleXml = xml->getChildByName (ScaleState::tagName); scaleXml != nullptr && version >= 2)
    {
        const auto scale = ScaleState::fromXml (*scaleXml);
        if (scale.ok)
            result.scale = scale.scale;
        else
            result.scaleProblem = scale.problem;
    }
    result.accepted = result.parameters.isValid();
    if (!result.accepted)
        result.problem = unreadable;
    return result;
}
