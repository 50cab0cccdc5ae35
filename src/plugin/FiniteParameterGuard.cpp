/*
 * Listens to a processor's parameters, remembers the last finite value of each and writes a finite
 * one back when something else arrives. The constructor fills a parameter's slot before
 * registering for it, because a callback may come from another thread straight afterwards. The
 * destructor unregisters, so the processor must outlive the guard.
 */
#include "FiniteParameterGuard.h"

#include <cmath>

FiniteParameterGuard::FiniteParameterGuard (juce::AudioProcessor& processor)
    : parameters (processor.getParameters())
    , lastFinite (std::make_unique<std::atomic<float>[]> ((size_t) parameters.size()))
{
    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto value = parameters[i]->getValue();
        lastFinite[(size_t) i] = std::isfinite (value) ? value : parameters[i]->getDefaultValue();
        parameters[i]->addListener (this);
    }
}

FiniteParameterGuard::~FiniteParameterGuard()
{
    for (auto* parameter : parameters)
        parameter->removeListener (this);
}

void FiniteParameterGuard::parameterValueChanged (int parameterIndex, float newValue)
{
    if (!juce::isPositiveAndBelow (parameterIndex, parameters.size()))
        return;

    auto* parameter = parameters[parameterIndex];
    auto& last = lastFinite[(size_t) parameterIndex];
    // The stored value can differ from the reported one, so both are tested; NaN in either takes
    // precedence over an infinity.
    if (std::isfinite (newValue) && std::isfinite (parameter->getValue()))
    {
        last = parameter->getValue();
        return;
    }

    // The replacement comes back here as a finite value, and is kept as the last one.
    const auto replacement = std::isnan (newValue) || std::isnan (parameter->getValue()) ? last.load()
                             : newValue > 0.0f || parameter->getValue() > 0.0f           ? 1.0f
                                                                                         : 0.0f;
    parameter->setValueNotifyingHost (replacement);
}
