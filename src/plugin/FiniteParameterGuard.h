#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

/** Keeps every parameter of a processor a finite number, whichever way a value arrives: host
    automation, an LV2 patch:Set, a VST3 parameter change, the editor, or setValueNotifyingHost
    from any thread. JUCE's parameters take NaN as it comes and some keep an infinity; a buggy
    automation lane or controller script would then carry it into the sound, the editor and the
    next saved session.

    A value that is not finite is replaced at once, on the thread that set it:
    - an infinity by the end of the range it points to, as any value beyond the range is
      limited to it (+inf: the top, -inf: the bottom);
    - NaN by the parameter's last finite value: it points nowhere, and holding still is what a
      listener expects from a glitch in an automation lane.

    It watches the parameters the processor has when it is made: make it after they all are. It
    allocates nothing after its construction and takes no lock of its own; the replacement
    notifies the parameter's listeners as any change does. */
class FiniteParameterGuard final : private juce::AudioProcessorParameter::Listener
{
public:
    explicit FiniteParameterGuard (juce::AudioProcessor& processor);
    ~FiniteParameterGuard() override;

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    const juce::Array<juce::AudioProcessorParameter*> parameters;
    std::unique_ptr<std::atomic<float>[]> lastFinite; // per parameter, normalised

    JUCE_DECLARE_NON_COPYABLE (FiniteParameterGuard)
};
