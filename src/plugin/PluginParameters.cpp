#include "PluginParameters.h"

#include "engine/InstrumentConstants.h"

namespace PluginParameters
{
namespace
{
std::unique_ptr<juce::AudioParameterFloat> makeControl (const char* id, const juce::String& name, double startValue)
{
    // The same range and step as the knobs, so that the editor's knob and the host's value agree.
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, parameterVersion }, name,
                                                        juce::NormalisableRange<float> (0.0f, 1.0f, 0.001f), (float) startValue);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createLayout (const std::vector<ScalePreset>& presets)
{
    juce::StringArray scaleNames;
    for (const auto& preset : presets)
        scaleNames.add (preset.name);

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (makeControl (volumeId, "Volume", InstrumentConstants::defaultVolume),
                makeControl (reverbId, "Reverb", InstrumentConstants::defaultReverb),
                makeControl (toneId, "Tone", InstrumentConstants::defaultTone),
                std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { scaleId, parameterVersion }, "Scale", scaleNames, 0),
                std::make_unique<juce::AudioParameterBool> (juce::ParameterID { noteOffDampsId, parameterVersion }, "Note-off damps", false));
    return layout;
}
} // namespace PluginParameters
