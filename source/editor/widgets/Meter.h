#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ORV
{

/**
    A display of a value from 0 to 1, fed by the editor's meter timer.
    setValue() repaints only when the value really changed. Message thread only.
*/
class Meter : public juce::Component
{
public:
    explicit Meter (juce::Rectangle<int> bounds);
    ~Meter() override;

    /** Stores the value clamped to 0..1 and repaints, unless it equals the
        stored one within floating-point rounding. A value that is not a number
        is stored as it is and drawn as the meter's rest. */
    virtual void setValue (double newValue);

    void paint (juce::Graphics& g) override = 0;

    std::function<juce::String (double)> textFormatter;
    juce::Label* label = nullptr;
    double value = 0.0;

protected:
    /** Called by setValue() once a new value is stored; repaints the whole
        meter unless a derived meter knows that its drawing did not change. */
    virtual void valueChanged();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Meter)
};

} // namespace ORV
