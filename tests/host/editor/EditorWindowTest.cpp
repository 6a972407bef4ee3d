// The editor in a real X window of the test host: it opens at the size it
// asks for, paints, survives being opened and closed over and over, with
// audio running or not, and real mouse input through the X server reaches it.
//

#include "EditorFixture.h"
#include "ParameterNames.h"

#include <vsthost/Vst2.h>

#include <algorithm>
#include <cmath>

using namespace hosttest;

namespace
{

class KalvaneEditor : public EditorFixture
{
};

} // namespace

TEST_F (KalvaneEditor, WindowTakesTheSizeTheEditorAsksForAndPaints)
{
    const auto rect = vsthost::getEditorRect (*plugin);
    ASSERT_TRUE (rect.has_value());
    EXPECT_GT (rect->width, 0);
    EXPECT_GT (rect->height, 0);

    openEditor();
    const auto firstPainted = editor().screenshot();

    const auto bounds = editor().getScreenBounds();
    EXPECT_EQ (bounds, (vsthost::Rectangle{0, 0, rect->width, rect->height}));

    const auto shot = screenshot();
    saveShot (shot, "editor-opened");

    // The first frame painted is already the settled one: the needle starts
    // where the meter stands, it does not jump there on the meter's first tick.
    EXPECT_TRUE (imageMatches (firstPainted, shot, 0.0, 0));
    EXPECT_EQ (shot.width, rect->width);
    EXPECT_EQ (shot.height, rect->height);
    EXPECT_TRUE (shot.looksPainted()) << "the editor painted nothing";

    // The same state paints the same frame again after a close and an open.
    closeEditor();
    openEditor();
    const auto reopened = screenshot();
    EXPECT_TRUE (imageMatches (reopened, shot, 0.0, 0)) << saveShot (reopened, "editor-reopened");
}

TEST_F (KalvaneEditor, OpensAndClosesFiftyTimes)
{
    for (int i = 0; i < 50; ++i)
    {
        SCOPED_TRACE (i);
        std::string error;
        auto opened = vsthost::EditorWindow::open (*plugin, &error);
        ASSERT_NE (opened, nullptr) << error;

        // Every few rounds the editor gets to paint before it goes.
        opened->pump (std::chrono::milliseconds (i % 10 == 0 ? 200 : 10));
    }

    openEditor();
    EXPECT_TRUE (screenshot().looksPainted());
}

TEST_F (KalvaneEditor, OpensAndClosesWhileAudioRunsAndTheHostSetsParameters)
{
    startAudio (vsthost::AudioInput::sine (-6.0));
    const int gain = parameterIndex (ORV::ParameterID::gain);
    ASSERT_GE (gain, 0);

    for (int i = 0; i < 12; ++i)
    {
        SCOPED_TRACE (i);
        std::string error;
        auto opened = vsthost::EditorWindow::open (*plugin, &error);
        ASSERT_NE (opened, nullptr) << error;

        for (int step = 0; step < 10; ++step)
        {
            plugin->setParameter (gain, (float) (0.5 + 0.4 * std::sin (0.7 * (i * 10 + step))));
            opened->pump (std::chrono::milliseconds (10));
        }
    }

    // The meter moves with the tone, so the frame never settles for long.
    openEditor();
    EXPECT_TRUE (screenshot (std::chrono::milliseconds (300)).looksPainted());

    const auto blocksBefore = audio->getNumBlocks();
    EXPECT_TRUE (waitFor ([&]
                          { return audio->getNumBlocks() > blocksBefore + 10; }))
        << "the audio thread stalled";
    stopAudio();

    EXPECT_GT (audio->getLastOutputPeak(), 0.01f) << "the tone did not come through";
    EXPECT_TRUE (std::isfinite (audio->getLastOutputPeak()));
}

TEST_F (KalvaneEditor, MouseInputThroughTheServerChangesParametersAsAHostSeesThem)
{
    struct Case
    {
        const char* name;
        const char* parameterId;
        Point from, to; // a click where they are equal, else a drag
        float expectedAtLeast, expectedAtMost;
    };

    // Knobs follow a drag up or to the right, 215 pixels for the whole range.
    const Case cases[] = {
        {"drag up on Peak Rec", ORV::ParameterID::peakReduction, {871, 147}, {871, 87}, 0.2f, 0.4f},
        {"drag right on Gain", ORV::ParameterID::gain, {410, 147}, {470, 147}, 0.4f, 0.7f},
        {"click on the power switch", ORV::ParameterID::power, {133, 140}, {133, 140}, 0.0f, 0.0f},
    };

    openEditor();
    const auto before = screenshot();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int index = parameterIndex (c.parameterId);
        ASSERT_GE (index, 0);
        plugin->host().clearRecorded();

        if (c.from.x == c.to.x && c.from.y == c.to.y)
            click (c.from);
        else
            drag (c.from, c.to);

        EXPECT_TRUE (waitFor ([&]
                              { return plugin->getParameter (index) >= c.expectedAtLeast && plugin->getParameter (index) <= c.expectedAtMost; }))
            << "the value is " << plugin->getParameter (index);

        // The host hears of the change as it hears of automation, inside a
        // gesture.
        const auto automation = plugin->host().getAutomation();
        EXPECT_TRUE (std::any_of (automation.begin(), automation.end(), [&] (const auto& event)
                                  { return event.index == index; }));
        const auto begins = plugin->host().getBeginEdits();
        const auto ends = plugin->host().getEndEdits();
        EXPECT_NE (std::find (begins.begin(), begins.end(), index), begins.end());
        EXPECT_NE (std::find (ends.begin(), ends.end(), index), ends.end());
    }

    const auto after = screenshot();
    saveShot (after, "editor-after-input");
    EXPECT_GT (vsthost::compareImages (before, after).numDifferingPixels, 0) << "the editor did not repaint";
}
