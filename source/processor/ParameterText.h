#pragma once

#include <juce_core/juce_core.h>

namespace ORV
{

/**
    Display text of a float parameter whose normalised value 0..1 maps linearly
    onto minimum..maximum: the value with two decimals, cut to five characters
    ("25.00", "100.0", "-12.5"), followed by the label.
*/
struct FloatValueToText
{
    float minimum = 0.0f;
    float maximum = 1.0f;
    juce::String label;

    juce::String operator() (float value, int maximumLength) const;
};

/** Reads the leading number of a display text back into a normalised value.
    Does not clamp: the parameter's range does. A text without a number reads as
    the display value 0. */
struct FloatTextToValue
{
    float minimum = 0.0f;
    float maximum = 1.0f;

    float operator() (const juce::String& text) const;
};

/** Makeup's display text: the make-up gain in dB with one decimal ("-50.0" .. "30.0"). */
juce::String makeupValueToText (float value, int maximumLength);

/** Makeup's text reader: dB at or below -50 give 0, at or above +30 give 1. */
float makeupTextToValue (const juce::String& text);

} // namespace ORV
