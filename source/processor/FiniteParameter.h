#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <utility>

namespace ORV
{

/**
    A JUCE parameter that keeps its value when it is given a non-finite one.

    JUCE's VST 2 wrapper hands the host's setParameter value to
    setValueNotifyingHost() unchecked: the base classes store a NaN as it comes
    (it reads back as NaN, turns a choice into a stray index and is written into
    the next state chunk) and clamp an infinity to an end of the range. Finite
    values outside 0..1 are still clamped by the base class.

    JUCE keeps the classes' setValue() private, so the guard has two parts: a
    stored NaN is replaced at once in valueChanged(), which the base calls right
    after storing; and the value an infinity was clamped to is taken back when
    the change is announced, by a listener that must hear it before the
    parameter tree's own listener does (listeners are called last-added first):
    call listenAfterTree() once the parameter is in the tree. Only a getValue()
    racing on another thread can see the moment in between.

    `Value` is the type the base's valueChanged() takes: float for
    juce::AudioParameterFloat, int for juce::AudioParameterChoice.
*/
template <typename Parameter, typename Value>
class FiniteParameter : public Parameter,
                        private juce::AudioProcessorParameter::Listener
{
public:
    template <typename... Args>
    explicit FiniteParameter (Args&&... args)
        : Parameter (std::forward<Args> (args)...)
    {
        const auto initial = asParameter().getValue();
        currentValue.store (initial);
        previousValue.store (initial);
    }

    ~FiniteParameter() override
    {
        this->removeListener (this);
    }

    /** Message thread, once, after juce::AudioProcessorValueTreeState has made
        its listener for this parameter. */
    void listenAfterTree()
    {
        this->addListener (this);
    }

protected:
    void valueChanged (Value newValue) override
    {
        const auto stored = asParameter().getValue();

        if (!std::isfinite (stored))
        {
            // Calls back here once, with a finite value.
            asParameter().setValue (currentValue.load());
            return;
        }

        previousValue.store (currentValue.exchange (stored));
        Parameter::valueChanged (newValue);
    }

private:
    void parameterValueChanged (int, float announcedValue) override
    {
        if (!std::isfinite (announcedValue) && asParameter().getValue() != previousValue.load())
            asParameter().setValue (previousValue.load());
    }

    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessorParameter& asParameter() noexcept { return *this; }

    std::atomic<float> currentValue{0.0f}, previousValue{0.0f};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FiniteParameter)
};

using FiniteFloatParameter = FiniteParameter<juce::AudioParameterFloat, float>;
using FiniteChoiceParameter = FiniteParameter<juce::AudioParameterChoice, int>;

} // namespace ORV
