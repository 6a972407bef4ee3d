/*
 * Pins the text shown for parameter values and the values read back from typed text, for straight
 * ranges and for the makeup curve. The tables give exact expected results, including those for
 * NaN, infinities and unreadable text. The last test joins the two makeup directions and checks
 * that they agree over the whole range.
 */
#include "ParameterText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ORV;

namespace
{
constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr auto inf = std::numeric_limits<float>::infinity();
} // namespace

TEST (FloatValueToText, FormatsTwoDecimalsCutToFiveCharacters)
{
    struct Case
    {
        float value, minimum, maximum;
        const char* label;
        const char* expected;
    };

    // 0.75 over -50..0 is -12.5, printed as -12.50 and cut to -12.5: the minus sign counts among
    // the five characters. The label does not, as it is added after the cut: "50.00 %" has seven.
    const Case cases[] = {
        {0.25f, 0, 100, "", "25.00"},
        {1.0f, 0, 100, "", "100.0"},
        {0.99999f, 0, 100, "", "100.0"},
        {0.8f, 0, 1, "", "0.80"},
        {0.0f, 0, 100, "", "0.00"},
        {0.123456f, 0, 100, "", "12.35"},
        {0.00001f, 0, 100, "", "0.00"},
        {0.75f, -50, 0, "", "-12.5"},
        {0.9f, -50, 0, "", "-5.00"},
        {0.4999f, -1, 1, "", "0.00"}, // rounds to zero: never "-0.00"
        {0.5f, 0, 100, " %", "50.00 %"},
        {notANumber, 0, 100, "", "0.00"},
        {inf, 0, 100, "", "10000"},
        {-inf, 0, 100, "", "-1000"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.value << " over " << c.minimum << ".." << c.maximum);
        const FloatValueToText toText{c.minimum, c.maximum, c.label};
        EXPECT_EQ (toText (c.value, 100), juce::String (c.expected));
    }
}

TEST (FloatTextToValue, ReadsLeadingNumberWithoutClamping)
{
    struct Case
    {
        const char* text;
        float expected;
    };

    // 150 over 0..100 reads as 1.5, so keeping the value in range is left to the caller.
    const Case cases[] = {{"50", 0.5f}, {"  25.00", 0.25f}, {"150", 1.5f}, {"abc", 0.0f}, {"", 0.0f}, {"-10", -0.1f}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const FloatTextToValue toValue{0.0f, 100.0f};
        EXPECT_FLOAT_EQ (toValue (c.text), c.expected);
    }
}

TEST (MakeupText, ValuesShowTheCurveInDecibels)
{
    struct Case
    {
        float value;
        const char* expected;
    };

    // The curve is not one straight line: from 0 to 0.05 it climbs 5 dB, from 0.5 to 0.55 only 2.5
    // dB. 0.499 is about -0.05 dB and shows as 0.0, without a minus sign.
    const Case cases[] = {
        {0.0f, "-50.0"},
        {0.05f, "-45.0"},
        {0.123f, "-35.4"},
        {0.25f, "-15.0"},
        {0.45f, "-2.5"},
        {0.5f, "0.0"},
        {0.499f, "0.0"},
        {0.55f, "2.5"},
        {0.75f, "12.5"},
        {0.9f, "20.0"},
        {1.0f, "30.0"},
        {1.5f, "30.0"},
        {-0.5f, "-50.0"},
        {0.333967f, "-8.3"},
        {notANumber, "-50.0"},
        {inf, "30.0"},
        {-inf, "-50.0"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        EXPECT_EQ (makeupValueToText (c.value, 100), juce::String (c.expected));
    }

    // The first value whose dB rounds to -0.1 rather than 0.
    EXPECT_EQ (makeupValueToText (0.4989f, 100), "-0.1");
}

TEST (MakeupText, TextsReadBackThroughTheSameCurve)
{
    struct Case
    {
        const char* text;
        float expected;
    };

    const Case cases[] = {
        {"-60", 0.0f},
        {"-50", 0.0f},
        {"-45", 0.05f},
        {"-15", 0.25f},
        {"0", 0.5f},
        {"2.5", 0.55f},
        {"12.5", 0.75f},
        {"30", 1.0f},
        {"40", 1.0f},
        {"none", 0.5f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_FLOAT_EQ (makeupTextToValue (c.text), c.expected);
    }

    EXPECT_LT (makeupTextToValue ("29.99"), 1.0f);
    EXPECT_GT (makeupTextToValue ("29.99"), 0.99f);
}

// Only the text has to survive, not the value: 0.499 shows 0.0, which reads back as 0.5 and shows
// 0.0 again.
TEST (MakeupText, EveryShownTextReadsBackToTheSameText)
{
    for (int i = 0; i <= 10000; ++i)
    {
        const auto text = makeupValueToText ((float) i / 10000.0f, 100);
        ASSERT_EQ (makeupValueToText (makeupTextToValue (text), 100), text) << "value " << i / 10000.0;
    }
}
