#include "ParameterText.h"

#include "CurveLookup.h"
#include "ModelTables.h"

#include <cmath>
#include <limits>

namespace ORV
{

namespace
{
// Rounds half away from zero into an int; the caller's range keeps the result
// well inside int, and non-finite input never reaches the conversion.
int roundToIntAwayFromZero (double x)
{
    if (std::isnan (x))
        return 0;

    constexpr double limit = 1.0e9;
    return (int) std::round (juce::jlimit (-limit, limit, x));
}

// Digits of |n|, padded on the left with zeros to minDigits, with a point before
// the last numDecimals digits, a sign for negatives, cut to five characters.
juce::String formatFixedPoint (int n, int minDigits, int numDecimals)
{
    auto digits = juce::String (std::abs ((juce::int64) n));

    if (digits.length() < minDigits)
        digits = juce::String::repeatedString ("0", minDigits - digits.length()) + digits;

    auto text = digits.substring (0, digits.length() - numDecimals) + "."
              + digits.substring (digits.length() - numDecimals);

    if (n < 0)
        text = "-" + text;

    return text.substring (0, 5);
}

float readLeadingNumber (const juce::String& text)
{
    const auto a = (float) text.getDoubleValue();
    return std::isnan (a) ? 0.0f : a;
}
} // namespace

juce::String FloatValueToText::operator() (float value, int) const
{
    if (std::isnan (value))
        value = 0.0f;

    const auto d = (float) ((double) value * ((double) maximum - (double) minimum) + (double) minimum);
    return formatFixedPoint (roundToIntAwayFromZero ((double) d * 100.0), 3, 2) + label;
}

float FloatTextToValue::operator() (const juce::String& text) const
{
    const auto a = readLeadingNumber (text);
    return (float) (((double) a - (double) minimum) / ((double) maximum - (double) minimum));
}

juce::String makeupValueToText (float value, int)
{
    // The lookup clamps to the curve's eleven points and reads NaN as its first point.
    const auto dB = lookupCurve (makeupCurve, (double) value);
    return formatFixedPoint (roundToIntAwayFromZero (dB * 10.0), 2, 1);
}

float makeupTextToValue (const juce::String& text)
{
    const auto a = readLeadingNumber (text);

    if (a <= (float) makeupCurve[0])
        return 0.0f;

    // The segment bases are running sums of 0.1, as the text function's readers
    // have always computed them; keeping the sums keeps every value's round trip.
    double base = 0.0;

    for (int k = 0; k < 10; ++k)
    {
        const auto lower = makeupCurve[k];
        const auto upper = makeupCurve[k + 1];

        if (a >= (float) lower && a < (float) upper)
            return (float) (((double) a - lower) * (0.1 / (upper - lower)) + base);

        base += 0.1;
    }

    return 1.0f;
}

} // namespace ORV
