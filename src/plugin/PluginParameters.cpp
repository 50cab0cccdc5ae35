/*
 * Builds the parameter layout a host is given. createLayout gets its 0 to 1 controls from
 * makeControl and the scale names from scaleChoices, whose length must equal numScaleChoices and
 * whose last entry must sit at sessionScaleChoice. All three follow ScaleLibrary::idCapacity, so
 * adding a scale changes a name but not the number of steps.
 */
#include "PluginParameters.h"

#include "engine/InstrumentConstants.h"
#include "engine/scales/ScaleLibrary.h"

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

juce::StringArray scaleChoices()
{
    // An entry's index must equal its scale id, so an id without a scale still adds a name;
    // leaving it out would move every later choice down by one. The number in the placeholder
    // keeps those names distinct.
    juce::StringArray names;
    for (int id = 0; id < ScaleLibrary::idCapacity; ++id)
    {
        const auto* scale = ScaleLibrary::findById (id);
        names.add (scale != nullptr ? scale->name : "(unused " + juce::String (id) + ")");
    }
    names.add ("From a scale file");
    return names;
}
} // namespace

// With idCapacity at 127 this gives 128 steps: ids 0 to 126, then the session's scale.
int numScaleChoices()
{
    return ScaleLibrary::idCapacity + 1;
}

// Indices start at 0, so the last step is idCapacity itself, 127, one past the highest possible
// id.
int sessionScaleChoice()
{
    return ScaleLibrary::idCapacity;
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // The order here sets each parameter's index in the processor. Scale's start value 0 is a
    // choice index, which is scale id 0, and not a position from 0 to 1.
    layout.add (makeControl (volumeId, "Volume", InstrumentConstants::defaultVolume),
                makeControl (reverbId, "Reverb", InstrumentConstants::defaultReverb),
                makeControl (toneId, "Tone", InstrumentConstants::defaultTone),
                std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { scaleId, parameterVersion }, "Scale", scaleChoices(), 0),
                std::make_unique<juce::AudioParameterInt> (juce::ParameterID { transposeId, scalesVersion }, "Transpose",
                                                           InstrumentConstants::lowestTransposition, InstrumentConstants::highestTransposition, 0,
                                                           juce::AudioParameterIntAttributes().withLabel ("st")),
                std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { tuningId, scalesVersion }, "Tuning",
                                                             juce::NormalisableRange<float> (InstrumentConstants::lowestReferencePitchHz,
                                                                                             InstrumentConstants::highestReferencePitchHz, 0.1f),
                                                             InstrumentConstants::defaultReferencePitchHz,
                                                             juce::AudioParameterFloatAttributes().withLabel ("Hz")),
                std::make_unique<juce::AudioParameterBool> (juce::ParameterID { fillMissingNotesId, scalesVersion }, "Fill missing notes", false),
                std::make_unique<juce::AudioParameterBool> (juce::ParameterID { noteOffDampsId, scalesVersion }, "Note-off damps", false));
    return layout;
}
} // namespace PluginParameters
