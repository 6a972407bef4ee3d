// The faceplate as a user meets it: the plug-in's editor in a real window of
// the test host, parameters moved by the host or by real mouse input through
// the X server, and what the window shows compared with the artwork.

#include "EditorFixture.h"
#include "ExpectedFrames.h"
#include "ParameterNames.h"

#include <vsthost/EditorRect.h>

#include <cmath>

using namespace hosttest;

namespace
{

// Editor pixels of the faceplate's controls.
const vsthost::Rectangle faceplateArea{0, 0, 1280, 295};
const vsthost::Rectangle powerLampBounds{1127, 47, 67, 54};
const vsthost::Rectangle powerSwitchBounds{103, 114, 60, 52};
const vsthost::Rectangle modeSwitchBounds{65, 203, 60, 52};
const vsthost::Rectangle sidechainSwitchBounds{137, 203, 60, 52};
const vsthost::Rectangle cellSelectBounds{218, 183, 64, 64};
const vsthost::Rectangle vuLevelBounds{1136, 180, 64, 64};
const vsthost::Rectangle emphasisBounds{214, 29, 80, 79};
const vsthost::Rectangle mixBounds{984, 161, 80, 79};
const vsthost::Rectangle makeupBounds{984, 29, 80, 79};
const vsthost::Rectangle gainBounds{354, 91, 113, 112};
const vsthost::Rectangle peakReductionBounds{815, 91, 113, 112};
const vsthost::Rectangle vuMeterBounds{559, 101, 161, 75};
const vsthost::Rectangle aboutHotSpot{590, 180, 95, 94};

const vsthost::Rectangle controlBounds[] = {
    powerLampBounds,
    powerSwitchBounds,
    modeSwitchBounds,
    sidechainSwitchBounds,
    cellSelectBounds,
    vuLevelBounds,
    emphasisBounds,
    mixBounds,
    makeupBounds,
    gainBounds,
    peakReductionBounds,
    vuMeterBounds,
};

Point centreOf (const vsthost::Rectangle& r)
{
    return {r.x + r.width / 2, r.y + r.height / 2};
}

/** Mean absolute difference (largest channel) of the faceplate outside every
    control between a shot and an expected plate. */
double plateDifferenceOutsideControls (const vsthost::Image& shot, const vsthost::Image& plate)
{
    double sums[3]{};
    long count = 0;

    for (int y = 0; y < faceplateArea.height; ++y)
    {
        for (int x = 0; x < faceplateArea.width; ++x)
        {
            if (std::any_of (std::begin (controlBounds), std::end (controlBounds), [x, y] (const auto& r)
                             { return r.contains (x, y); }))
                continue;

            const auto a = shot.getPixel (x, y), b = plate.getPixel (x, y);
            sums[0] += std::abs (a.r - b.r);
            sums[1] += std::abs (a.g - b.g);
            sums[2] += std::abs (a.b - b.b);
            ++count;
        }
    }

    return std::max ({sums[0], sums[1], sums[2]}) / (double) std::max (1L, count);
}

class Faceplate : public EditorFixture
{
protected:
    void setParameter (const char* id, float value)
    {
        const auto index = parameterIndex (id);
        ASSERT_GE (index, 0) << id;
        plugin->setParameter (index, value);
    }

    float parameter (const char* id) { return plugin->getParameter (parameterIndex (id)); }

    /** The frame of a strip that the window shows in `bounds`, of the frames
        `candidates` (each checked against the artwork). */
    int frameShown (const vsthost::Image& shot, const std::string& strip, int numFrames, const vsthost::Rectangle& bounds,
                    const std::vector<int>& candidates)
    {
        std::vector<vsthost::Image> expected;

        for (const auto frame : candidates)
            expected.push_back (expectedControl (currentPlate(), strip, numFrames, frame, bounds));

        const auto best = closestMatch (shot, bounds, expected);

        if (best < 0)
            return -1;

        // Not only the closest: the frame must really be the one shown.
        EXPECT_TRUE (imageMatches (shot, bounds, expected[(size_t) best], 3.0, 96)) << strip << " frame " << candidates[(size_t) best];
        return candidates[(size_t) best];
    }

    std::string currentPlate() { return parameter (ORV::ParameterID::power) >= 0.5f ? "Background.png" : "BackgroundOff.png"; }

    /** A settled screenshot once it shows `frame` of a strip, or the last one
        after the timeout. A host's change reaches the editor on its next
        timer tick, and a screenshot can settle before that tick on a loaded
        machine: two equal shots only say that nothing moved meanwhile. */
    vsthost::Image shotShowing (const std::string& strip, int numFrames, const vsthost::Rectangle& bounds, int frame)
    {
        const auto expected = expectedControl (currentPlate(), strip, numFrames, frame, bounds);
        vsthost::Image shot;
        waitFor ([&]
                 { shot = screenshot(); return imageMatches (shot, bounds, expected, 3.0, 96); });
        return shot;
    }
};

} // namespace

TEST_F (Faceplate, WindowSizeAndTheDefaultFrames)
{
    const auto rect = vsthost::getEditorRect (*plugin);
    ASSERT_TRUE (rect.has_value());
    EXPECT_EQ (rect->width, 1280);
    EXPECT_EQ (rect->height, 324);

    openEditor();
    const auto shot = screenshot();
    saveShot (shot, "faceplate-default");
    ASSERT_EQ (shot.width, 1280);
    ASSERT_EQ (shot.height, 324);

    struct Case
    {
        const char* strip;
        int numFrames;
        vsthost::Rectangle bounds;
        int frame;
        std::vector<int> candidates;
    };

    const std::vector<int> knobFrames{0, 32, 63, 101, 127};
    const Case cases[] = {
        {"PowerLED.png", 2, powerLampBounds, 1, {0, 1}},
        {"SwitchPower.png", 2, powerSwitchBounds, 0, {0, 1}},
        {"SwitchCompressLimit.png", 2, modeSwitchBounds, 1, {0, 1}},
        {"SwitchExtSC.png", 2, sidechainSwitchBounds, 1, {0, 1}},
        {"KnobCellsel.png", 3, cellSelectBounds, 0, {0, 1, 2}},
        {"KnobVULevel.png", 3, vuLevelBounds, 1, {0, 1, 2}},
        {"KnobEmphasis.png", 128, emphasisBounds, 101, knobFrames}, // 0.8
        {"KnobWetDry.png", 128, mixBounds, 127, knobFrames},
        {"KnobMakeUp.png", 128, makeupBounds, 63, knobFrames},
        {"KnobPeakReduction.png", 128, peakReductionBounds, 0, knobFrames},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.strip);
        EXPECT_EQ (frameShown (shot, c.strip, c.numFrames, c.bounds, c.candidates), c.frame);
    }

    // Gain's default 0.25 is frame 31; the needle rests in the bar's black.
    EXPECT_EQ (frameShown (shot, "KnobGain.png", 128, gainBounds, {0, 31, 63, 127}), 31);
    EXPECT_LT (plateDifferenceOutsideControls (shot, expectedControl ("Background.png", "", 1, 0, faceplateArea)), 0.5);
}

TEST_F (Faceplate, FramesFollowTheHost)
{
    openEditor();

    for (const auto& [value, frame] : {std::pair{0.0f, 0}, {0.5f, 63}, {1.0f, 127}})
    {
        setParameter (ORV::ParameterID::gain, value);
        EXPECT_EQ (frameShown (shotShowing ("KnobGain.png", 128, gainBounds, frame), "KnobGain.png", 128, gainBounds, {0, 63, 127}), frame) << value;
    }

    for (int choice = 0; choice < 3; ++choice)
    {
        setParameter (ORV::ParameterID::cellSelect, (float) choice / 2.0f);
        EXPECT_EQ (frameShown (shotShowing ("KnobCellsel.png", 3, cellSelectBounds, choice), "KnobCellsel.png", 3, cellSelectBounds, {0, 1, 2}), choice);
    }

    setParameter (ORV::ParameterID::mode, 1.0f);
    auto shot = shotShowing ("SwitchCompressLimit.png", 2, modeSwitchBounds, 0);
    saveShot (shot, "faceplate-moved");
    EXPECT_EQ (frameShown (shot, "SwitchCompressLimit.png", 2, modeSwitchBounds, {0, 1}), 0);
    setParameter (ORV::ParameterID::mode, 0.0f);
    EXPECT_EQ (frameShown (shotShowing ("SwitchCompressLimit.png", 2, modeSwitchBounds, 1), "SwitchCompressLimit.png", 2, modeSwitchBounds, {0, 1}), 1);
}

TEST_F (Faceplate, PowerSwapsTheFaceplate)
{
    const auto plateOn = expectedControl ("Background.png", "", 1, 0, faceplateArea);
    const auto plateOff = expectedControl ("BackgroundOff.png", "", 1, 0, faceplateArea);
    const auto plateDifference = plateDifferenceOutsideControls (plateOn, plateOff);
    ASSERT_GT (plateDifference, 0.5) << "the two faceplates must differ outside the controls";

    // A shot shows a plate when it is far closer to it than to the other one.
    auto shows = [&] (const vsthost::Image& shot, const vsthost::Image& plate)
    {
        return plateDifferenceOutsideControls (shot, plate) < plateDifference / 4;
    };

    // Opened while off: the first painted frame already shows the off plate.
    setParameter (ORV::ParameterID::power, 0.0f);
    openEditor();
    vsthost::Image first;
    ASSERT_TRUE (waitFor ([&]
                          { first = editor().screenshot(); return first.countColours (64) >= 64; }));
    EXPECT_TRUE (shows (first, plateOff));

    auto shot = screenshot();
    saveShot (shot, "faceplate-power-off");
    EXPECT_TRUE (shows (shot, plateOff));
    EXPECT_EQ (frameShown (shot, "PowerLED.png", 2, powerLampBounds, {0, 1}), 0);
    EXPECT_EQ (frameShown (shot, "SwitchPower.png", 2, powerSwitchBounds, {0, 1}), 1);

    setParameter (ORV::ParameterID::power, 1.0f);
    shot = shotShowing ("PowerLED.png", 2, powerLampBounds, 1);
    EXPECT_TRUE (shows (shot, plateOn));
    EXPECT_EQ (frameShown (shot, "PowerLED.png", 2, powerLampBounds, {0, 1}), 1);
}

TEST_F (Faceplate, ClickingTheLampOrTheSwitchSwitchesPower)
{
    openEditor();

    click (centreOf (powerLampBounds));
    EXPECT_TRUE (waitFor ([&]
                          { return parameter (ORV::ParameterID::power) < 0.5f; }));
    EXPECT_EQ (frameShown (screenshot(), "PowerLED.png", 2, powerLampBounds, {0, 1}), 0);

    click (centreOf (powerSwitchBounds));
    EXPECT_TRUE (waitFor ([&]
                          { return parameter (ORV::ParameterID::power) > 0.5f; }));

    click (centreOf (sidechainSwitchBounds));
    EXPECT_TRUE (waitFor ([&]
                          { return parameter (ORV::ParameterID::externalSidechain) > 0.5f; }));
}

TEST_F (Faceplate, AboutPanelComesToFrontAndGoesBack)
{
    openEditor();
    const auto before = screenshot();

    click (centreOf (aboutHotSpot));
    const auto about = screenshot();
    saveShot (about, "faceplate-about");
    const auto expectedAbout = expectedControl ("About.png", "", 1, 0, {0, 0, 1280, 295});
    EXPECT_TRUE (imageMatches (about, {0, 0, 700, 70}, expectedAbout.crop ({0, 0, 700, 70}), 2.0, 64));
    EXPECT_FALSE (imageMatches (about, before, 2.0, 255)) << "the About panel did not come to the front";

    // A click on the panel (away from the version label) sends it back.
    click ({200, 200});
    EXPECT_TRUE (imageMatches (screenshot(), before, 0.5, 64));
}

TEST_F (Faceplate, NeedleMovesWithTheMusic)
{
    setParameter (ORV::ParameterID::vuLevel, 1.0f); // "Output"
    startAudio (vsthost::AudioInput::silent());
    openEditor();
    pump (std::chrono::milliseconds (600));
    const auto quiet = screenshot();

    stopAudio();
    startAudio (vsthost::AudioInput::sine (-3.0));
    pump (std::chrono::milliseconds (1500));
    const auto loud = screenshot();
    saveShot (loud, "faceplate-needle-up");

    // The needle is thin: a few hundred pixels of the meter change.
    const auto needle = vsthost::compareImages (loud, vuMeterBounds, quiet.crop (vuMeterBounds));
    EXPECT_GT (needle.numDifferingPixels, 100) << "the needle did not move: " << needle.describe();
    EXPECT_GT (needle.maxAbsolute, 60) << needle.describe();
    EXPECT_TRUE (imageMatches (loud, {0, 0, 500, 90}, quiet.crop ({0, 0, 500, 90}), 0.0, 0)) << "more than the meter changed";
}

TEST_F (Faceplate, RightButtonDragOnGainMovesMakeupTheOtherWay)
{
    openEditor();
    const auto gain0 = parameter (ORV::ParameterID::gain);
    const auto makeup0 = parameter (ORV::ParameterID::makeup);

    // A left-button drag moves Gain alone.
    drag (centreOf (gainBounds), {centreOf (gainBounds).x, centreOf (gainBounds).y - 40});
    EXPECT_TRUE (waitFor ([&]
                          { return parameter (ORV::ParameterID::gain) > gain0 + 0.05f; }));
    EXPECT_FLOAT_EQ (parameter (ORV::ParameterID::makeup), makeup0);

    // A right-button drag takes Makeup the opposite way.
    const auto gain1 = parameter (ORV::ParameterID::gain);
    drag (centreOf (gainBounds), {centreOf (gainBounds).x, centreOf (gainBounds).y + 40}, 10, MouseButton::right);
    EXPECT_TRUE (waitFor ([&]
                          { return parameter (ORV::ParameterID::gain) < gain1 - 0.05f; }));
    const auto makeup1 = parameter (ORV::ParameterID::makeup);
    EXPECT_GT (makeup1, makeup0 + 0.05f);
    EXPECT_NEAR (makeup1 - makeup0, gain1 - parameter (ORV::ParameterID::gain), 0.02f);

    // Released: host automation of Gain leaves Makeup alone.
    pressKey ("Escape"); // closes the menu the right-button release may have opened elsewhere
    setParameter (ORV::ParameterID::gain, 0.9f);
    pump (std::chrono::milliseconds (200));
    EXPECT_FLOAT_EQ (parameter (ORV::ParameterID::makeup), makeup1);
}

TEST_F (Faceplate, RightReleaseOnThePlateOpensTheMenuButNotOnAKnob)
{
    openEditor();
    const auto before = screenshot();

    click (centreOf (mixBounds), MouseButton::right);
    EXPECT_TRUE (imageMatches (editor().screenshotOfScreen ({0, 0, 1600, 700}), {0, 0, 1280, 324}, before, 0.5, 255))
        << "a right click on a knob opened something";

    click ({700, 40}, MouseButton::right);
    pump (std::chrono::milliseconds (300));
    const auto withMenu = editor().screenshotOfScreen ({0, 0, 1600, 700});
    saveShot (withMenu, "faceplate-menu");
    EXPECT_FALSE (imageMatches (withMenu, {700, 40, 120, 120}, before.crop ({700, 40, 120, 120}), 2.0, 255))
        << "no popup appeared at the mouse";

    // The item under the mouse has opened its submenu: one Escape for it, one for the menu.
    pressKey ("Escape");
    pressKey ("Escape");
    EXPECT_TRUE (imageMatches (screenshot(), before, 0.5, 255));
}

TEST_F (Faceplate, ClosingMidDragEndsTheCoupling)
{
    openEditor();
    const auto makeup = parameter (ORV::ParameterID::makeup);

    // The right button goes down on Gain and the window closes before it comes up.
    drag (centreOf (gainBounds), {centreOf (gainBounds).x, centreOf (gainBounds).y - 30}, 10, MouseButton::right, false);
    EXPECT_TRUE (waitFor ([&]
                          { return parameter (ORV::ParameterID::makeup) < makeup - 0.02f; }))
        << "the drag was not coupled";
    closeEditor();
    mouseUp (MouseButton::right);

    const auto coupledMakeup = parameter (ORV::ParameterID::makeup);
    setParameter (ORV::ParameterID::gain, 0.1f);
    setParameter (ORV::ParameterID::gain, 0.9f);
    EXPECT_FLOAT_EQ (parameter (ORV::ParameterID::makeup), coupledMakeup);
}
