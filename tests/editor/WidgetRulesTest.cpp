/*
 * Pins down the rules of the faceplate widgets one at a time, without a processor or an editor.
 * Most tests run a table of inputs through a freshly built widget or a static frame function and
 * compare the frame, bounds or value that results. Knobs and meters turn a value into a frame
 * number by truncation, while toggles derive it from their state and inversion. The edge rows
 * matter most: NaN, infinities, empty ranges and images that do not exist.
 */
#include "editor/JuceCompat.h"
#include "editor/widgets/FilmStrip.h"
#include "editor/widgets/ImageMeter.h"
#include "editor/widgets/Knob.h"
#include "editor/widgets/Toggle.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
constexpr auto inf = std::numeric_limits<double>::infinity();

// The frame is the value's share of the range times the last frame number, truncated. For 1 on
// 0..2 with 3 frames that is 0.5 times 2, so frame 1. Values outside a valid range end at the
// nearest frame, while NaN and a range that is empty or infinite give frame 0.
TEST (FilmStripFrames, KnobFrameOfValue)
{
    struct Case
    {
        double value, start, end;
        int numFrames, frame;
    };

    const Case cases[] = {
        {0.0, 0.0, 1.0, 128, 0},
        {0.5, 0.0, 1.0, 128, 63}, // 63.5 truncates
        {1.0, 0.0, 1.0, 128, 127},
        {1.0 / 127.0, 0.0, 1.0, 128, 1},
        {0.0, 0.0, 2.0, 3, 0},
        {1.0, 0.0, 2.0, 3, 1},
        {2.0, 0.0, 2.0, 3, 2},
        // Undefined by the rule: a value that is no number, an empty or
        // infinite range, a value outside the range.
        {nan, 0.0, 1.0, 128, 0},
        {0.5, 0.5, 0.5, 128, 0},
        {0.5, 0.0, inf, 128, 0},
        {-1.0, 0.0, 1.0, 128, 0},
        {7.0, 0.0, 1.0, 128, 127},
        {inf, 0.0, 1.0, 128, 127},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.value << " on " << c.start << ".." << c.end);
        EXPECT_EQ (ORV::FilmStrip::frameForValue (c.value, c.start, c.end, c.numFrames), c.frame);
    }
}

TEST (FilmStripFrames, MeterFrameOfValue)
{
    struct Case
    {
        double value;
        bool reversed;
        int frame;
    };

    // Reversal is applied to the finished frame number: 0.5 truncates to 63, and 127 minus 63 is
    // 64. Reversing the value first would give 63 again. NaN gives frame 0 in both directions and
    // is not turned into 127.
    const Case cases[] = {
        {0.0, false, 0},
        {0.5, false, 63},
        {1.0, false, 127},
        {0.0, true, 127},
        {0.5, true, 64},
        {1.0, true, 0},
        {nan, false, 0},
        {nan, true, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.value << (c.reversed ? " reversed" : ""));
        EXPECT_EQ (ORV::FilmStrip::frameForMeterValue (c.value, 128, c.reversed), c.frame);
    }
}

TEST (KnobRules, BoundsFromCentre)
{
    struct Case
    {
        // The first two numbers of centreAndSize are the centre and not a corner. Half the size is
        // subtracted in whole numbers, so a height of 79 around 68 gives 68 minus 39, a top edge
        // of 29.
        juce::Rectangle<int> centreAndSize, bounds;
    };

    const Case cases[] = {
        {{250, 215, 64, 64}, {218, 183, 64, 64}},
        {{254, 68, 80, 79}, {214, 29, 80, 79}},
        {{410, 147, 113, 112}, {354, 91, 113, 112}},
        {{1168, 212, 64, 64}, {1136, 180, 64, 64}},
    };

    for (const auto& c : cases)
    {
        ORV::Knob knob ("KnobGain_png", 128, c.centreAndSize);
        EXPECT_EQ (knob.getBounds(), c.bounds);
        EXPECT_EQ (knob.drawBounds, c.bounds);
    }
}

TEST (KnobRules, FrameFollowsSliderValue)
{
    ORV::Knob strip ("KnobGain_png", 128, {410, 147, 113, 112});
    strip.setRange (0.0, 1.0);

    for (const auto& [value, frame] : {std::pair{0.0, 0}, {0.5, 63}, {1.0, 127}})
    {
        strip.setValue (value, juce::dontSendNotification);
        EXPECT_EQ (strip.getFrameIndex(), frame) << value;
    }

    ORV::Knob selector ("KnobCellsel_png", 3, {250, 215, 64, 64});
    // Three frames over 0 to 2 give each whole step a frame of its own.
    selector.setRange (0.0, 2.0, 1.0);

    for (int choice = 0; choice < 3; ++choice)
    {
        selector.setValue (choice, juce::dontSendNotification);
        EXPECT_EQ (selector.getFrameIndex(), choice);
    }

    // The frames in the image are twice the drawn size of 113 by 112.
    EXPECT_EQ (strip.frameWidth, 226);
    EXPECT_EQ (strip.frameHeight, 224);
}

TEST (KnobRules, Detents)
{
    struct Case
    {
        int stepped;
        juce::Array<double> thresholds, values;
        double attempted, snapped;
    };

    // The first threshold above the attempted value selects the value at the same index. So 0.3
    // passes 0.25, stops at 0.5 and gives values[1], which is 0.5. Beyond the last threshold, or
    // with none at all, the result is 1.0; a threshold without a matching value gives 0.0. With
    // stepped at 0 the lists are ignored and the value passes through.
    const Case cases[] = {
        {1, {0.25, 0.5}, {0.0, 0.5}, 0.1, 0.0},
        {1, {0.25, 0.5}, {0.0, 0.5}, 0.3, 0.5},
        {1, {0.25, 0.5}, {0.0, 0.5}, 0.7, 1.0},
        {1, {0.25, 0.5}, {0.0}, 0.3, 0.0},
        {1, {}, {}, 0.3, 1.0},
        {0, {0.25, 0.5}, {0.0, 0.5}, 0.3, 0.3},
        {0, {}, {}, 0.7, 0.7},
    };

    for (const auto& c : cases)
    {
        ORV::Knob knob ("KnobGain_png", 128, {0, 0, 10, 10});
        knob.stepped = c.stepped;
        knob.detentThresholds = c.thresholds;
        knob.detentValues = c.values;
        EXPECT_EQ (knob.snapValue (c.attempted, juce::Slider::absoluteDrag), c.snapped) << c.attempted;
    }
}

TEST (KnobRules, RightButtonCallbacksBracketOnlyRightButtonPresses)
{
    ORV::Knob knob ("KnobGain_png", 128, {50, 50, 20, 20});
    juce::StringArray calls;
    knob.onRightMouseDown = [&]
    { calls.add ("down"); };
    knob.onRightMouseUp = [&]
    { calls.add ("up"); };

    // Builds an event that differs only in the buttons held, since the modifiers are what tell a
    // right press from a left one.
    auto event = [&knob] (juce::ModifierKeys mods)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {5.0f, 5.0f}, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &knob, &knob,
                                 juce::Time::getCurrentTime(), {5.0f, 5.0f}, juce::Time::getCurrentTime(), 1, false);
    };

    knob.mouseDown (event (juce::ModifierKeys::leftButtonModifier));
    knob.mouseUp (event (juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (calls.isEmpty());

    knob.mouseDown (event (juce::ModifierKeys::rightButtonModifier));
    knob.mouseUp (event (juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (calls.joinIntoString (" "), "down up");

    // A release that never arrives is made up at the next press.
    calls.clear();
    knob.mouseDown (event (juce::ModifierKeys::rightButtonModifier));
    knob.mouseDown (event (juce::ModifierKeys::leftButtonModifier));
    // The left press has already supplied the missing up, so this release must not add a second
    // one.
    knob.mouseUp (event (juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (calls.joinIntoString (" "), "down up");
}

TEST (ToggleRules, FrameOfStateAndInversion)
{
    struct Case
    {
        bool inverted, on;
        int frame;
    };

    // The frame is 1 when the state equals the inversion flag and 0 otherwise, so an ordinary
    // toggle shows its top frame when it is on.
    const Case cases[] = {{false, true, 0}, {false, false, 1}, {true, true, 1}, {true, false, 0}};

    for (const auto& c : cases)
    {
        ORV::Toggle toggle ("SwitchPower_png", {103, 114, 60, 52});
        toggle.inverted = c.inverted;
        toggle.setToggleState (c.on, juce::dontSendNotification);
        EXPECT_EQ (toggle.getFrameIndex(), c.frame) << c.inverted << c.on;
        // Two frames are stacked in the strip, each 104 pixels high for a drawn height of 52.
        EXPECT_EQ (toggle.frameHeight, 104);
    }
}

TEST (MeterRules, SetValueClampsAndSkipsUnchangedValues)
{
    ORV::ImageMeter meter ("VUMeter_png", 128, {559, 101, 161, 75});
    juce::Label label;
    auto updates = 0;
    meter.label = &label;
    // The formatter runs when the label is rewritten, so counting its calls shows which values
    // were taken as changes.
    meter.textFormatter = [&updates] (double v)
    { ++updates; return juce::String (v, 2); };

    meter.setValue (1.5);
    EXPECT_EQ (meter.value, 1.0);
    EXPECT_EQ (label.getText(), "1.00");
    meter.setValue (1.5); // compared with the stored 1.0, so it counts as new
    meter.setValue (1.0);
    // This is the nearest double below 1.0 and counts as equal to it. Only the two calls with 1.5
    // have updated the label.
    meter.setValue (1.0 - std::numeric_limits<double>::epsilon() / 2);
    EXPECT_EQ (updates, 2);

    meter.setValue (0.5);
    EXPECT_EQ (meter.getFrameIndex(), 63);
    // The flag is read when the frame is asked for, so no new value has to be set.
    meter.reversed = true;
    EXPECT_EQ (meter.getFrameIndex(), 64);

    // NaN must displace the stored 0.5, which would otherwise still give frame 63.
    meter.setValue (nan);
    meter.reversed = false;
    EXPECT_EQ (meter.getFrameIndex(), 0);
}

TEST (CompatRules, ApproximatelyEqualTreatsNonFiniteValuesExactly)
{
    // One epsilon at 1.0 is within the tolerance and four are not. Near zero a purely relative
    // tolerance would shrink to nothing, so the smallest denormal still has to count as equal to
    // 0.
    EXPECT_TRUE (ORV::compat::approximatelyEqual (1.0, 1.0 + std::numeric_limits<double>::epsilon()));
    EXPECT_FALSE (ORV::compat::approximatelyEqual (1.0, 1.0 + 4 * std::numeric_limits<double>::epsilon()));
    EXPECT_TRUE (ORV::compat::approximatelyEqual (0.0, std::numeric_limits<double>::denorm_min()));
    EXPECT_FALSE (ORV::compat::approximatelyEqual (nan, nan));
    EXPECT_TRUE (ORV::compat::approximatelyEqual (inf, inf));
    // A tolerance scaled by infinity would accept any number, so non-finite values are compared
    // exactly.
    EXPECT_FALSE (ORV::compat::approximatelyEqual (inf, 1.0e308));
    // The tolerance follows the argument type: this is the nearest float below 1.0f, and its gap
    // is far larger than a double's epsilon.
    EXPECT_TRUE (ORV::compat::approximatelyEqual (1.0f, 1.0f - std::numeric_limits<float>::epsilon() / 2));
}

TEST (WidgetRules, MissingImageDrawsNothingAndHasNoFrameSize)
{
    ORV::Knob knob ("NoSuchStrip_png", 128, {10, 10, 20, 20});
    ORV::Toggle toggle ("NoSuchStrip_png", {0, 0, 20, 20});
    EXPECT_FALSE (knob.filmStrip.isValid());
    EXPECT_EQ (knob.frameWidth, 0);
    EXPECT_EQ (toggle.frameHeight, 0);

    // The canvas starts fully transparent, so an alpha of 0 in the middle after both paints means
    // that neither widget drew there.
    juce::Image canvas (juce::Image::ARGB, 20, 20, true);
    juce::Graphics g (canvas);
    knob.paint (g);
    toggle.paint (g);
    EXPECT_EQ (canvas.getPixelAt (10, 10).getAlpha(), 0);
}
} // namespace
