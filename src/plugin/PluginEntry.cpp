#include "VorluneAudioProcessor.h"

// What JUCE's LV2 and VST3 wrappers call to make an instance for a host.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VorluneAudioProcessor();
}
