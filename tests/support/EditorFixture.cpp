/*
 * Gives each test a private X display, a temporary HOME and a loaded plug-in, then drives the
 * editor with screen input and compares images. SetUp puts the display and HOME in place before
 * the plug-in loads, so that code running during the load already sees both. TearDown stops the
 * audio, closes the window and then deletes the folder. The input methods turn editor points into
 * screen points, send the event and pump, so the editor can react before the test goes on.
 */
#include "EditorFixture.h"

#include <vsthost/Process.h>

#include <cstdlib>
#include <filesystem>

namespace hosttest
{

bool useOwnDisplay (std::string* errorMessage)
{
    // Deliberately never destroyed: the server ends with the process
    // (PR_SET_PDEATHSIG), after every connection to it is gone.
    static std::string startError;
    // The lambda runs once, on the first call. A failed start is remembered too: later calls
    // return false again, with the text kept in the static startError.
    static const vsthost::XvfbServer* server = [&]
    {
        auto started = vsthost::XvfbServer::start (&startError);

        if (started != nullptr)
        {
            started->makeCurrent();
            vsthost::installXErrorHandler();
        }

        return started.release();
    }();

    if (server == nullptr && errorMessage != nullptr)
        *errorMessage = startError;

    return server != nullptr;
}

vsthost::Image loadImage (const std::string& path)
{
    std::string error;
    auto image = vsthost::readImage (path, &error);

    if (!image)
    {
        // ADD_FAILURE marks the test failed but doesn't stop it, so the caller goes on with the
        // empty image.
        ADD_FAILURE() << error;
        return {};
    }

    return *image;
}

std::string saveShot (const vsthost::Image& image, const std::string& name)
{
    std::string folder = "editor-shots";

#ifdef KALVANE_EDITOR_SHOTS_DIR
    folder = KALVANE_EDITOR_SHOTS_DIR;
#endif

    // The environment variable wins over the compiled-in folder, which wins over the relative
    // default. An empty variable counts as unset.
    if (const char* fromEnvironment = std::getenv ("KALVANE_EDITOR_SHOTS_DIR"); fromEnvironment != nullptr && *fromEnvironment != 0)
        folder = fromEnvironment;

    std::error_code ignored;
    // With an error code this doesn't throw; a folder that can't be made is left for the write
    // below to report.
    std::filesystem::create_directories (folder, ignored);

    const auto path = folder + "/" + name + ".png";
    std::string error;
    EXPECT_TRUE (vsthost::writeImage (image, path, &error)) << error;
    return path;
}

::testing::AssertionResult imageMatches (const vsthost::Image& shot, const vsthost::Rectangle& area,
                                         const vsthost::Image& expected, double meanTolerance, int maxTolerance)
{
    const auto difference = vsthost::compareImages (shot, area, expected);

    if (!difference.sameSize)
        return ::testing::AssertionFailure() << "area " << area.width << "x" << area.height << " at (" << area.x << ", " << area.y
                                             << ") of a " << shot.width << "x" << shot.height << " shot against a "
                                             << expected.width << "x" << expected.height << " image";

    if (!difference.isWithin (meanTolerance, maxTolerance))
        return ::testing::AssertionFailure() << difference.describe() << " (allowed: mean " << meanTolerance << ", max " << maxTolerance << ")";

    // A success carries the figures as well, so that EXPECT_FALSE on a match can print them.
    return ::testing::AssertionSuccess() << difference.describe();
}

::testing::AssertionResult imageMatches (const vsthost::Image& shot, const vsthost::Image& expected, double meanTolerance, int maxTolerance)
{
    return imageMatches (shot, shot.getBounds(), expected, meanTolerance, maxTolerance);
}

//==============================================================================
void EditorFixture::SetUp()
{
    std::string error;

    // FAIL returns from SetUp. GoogleTest then skips the test body but still calls TearDown, which
    // therefore has to cope with a null audio thread, no window and an empty homeFolder.
    if (!useOwnDisplay (&error))
        FAIL() << error;

    // The editor reads (and its menu writes) the user's settings under HOME:
    // each test gets a home of its own, never the real one.
    char pattern[] = "/tmp/kalvane-editor-home-XXXXXX";

    // mkdtemp writes the final name over the X characters, so pattern has to be a writable array.
    if (::mkdtemp (pattern) == nullptr)
        FAIL() << "no temporary home folder";

    homeFolder = pattern;
    ::setenv ("HOME", pattern, 1);

    loadPlugin (kalvanePluginPath(), "build the Kalvane_VST target");

    if (plugin != nullptr)
        prepare (48000.0, 512);
}

void EditorFixture::TearDown()
{
    // The audio thread and the window go before the plug-in does.
    stopAudio();
    closeEditor();

    std::error_code ignored;
    std::filesystem::remove_all (homeFolder, ignored);
}

void EditorFixture::openEditor()
{
    // ASSERT_NE leaves only this method, not the test that called it. If opening fails, the test
    // continues with a null window and the next editor() call throws.
    ASSERT_NE (plugin, nullptr);
    std::string error;
    window = vsthost::EditorWindow::open (*plugin, &error);
    ASSERT_NE (window, nullptr) << error;
    EXPECT_TRUE (window->waitForPaint()) << "the editor did not paint";
}

void EditorFixture::closeEditor()
{
    window.reset();
}

vsthost::EditorWindow& EditorFixture::editor()
{
    // GoogleTest by default turns the exception into a failure of this one test, where
    // dereferencing null could end the whole process.
    if (window == nullptr)
        throw std::logic_error ("the editor is not open");

    return *window;
}

vsthost::Image EditorFixture::screenshot (std::chrono::milliseconds timeout)
{
    return editor().screenshotWhenSettled (timeout);
}

void EditorFixture::pump (std::chrono::milliseconds duration)
{
    // Without a window there is nothing to pump here, but the time must still pass: waitFor relies
    // on this wait between its polls.
    if (window != nullptr)
        window->pump (duration);
    else
        std::this_thread::sleep_for (duration);
}

Point EditorFixture::toScreen (Point inEditor) const
{
    // The window's position is read anew for each point, so a moved window is followed. With the
    // window at (40, 30), editor point (100, 50) becomes (140, 80).
    const auto bounds = window != nullptr ? window->getScreenBounds() : vsthost::Rectangle{};
    return {bounds.x + inEditor.x, bounds.y + inEditor.y};
}

void EditorFixture::moveMouse (Point to)
{
    screen::moveMouse (toScreen (to));
    pump (inputSettleTime);
}

void EditorFixture::mouseDown (MouseButton button)
{
    screen::mouseDown (button);
    pump (inputSettleTime);
}

void EditorFixture::mouseUp (MouseButton button)
{
    screen::mouseUp (button);
    pump (inputSettleTime);
}

void EditorFixture::click (Point at, MouseButton button)
{
    screen::click (toScreen (at), button);
    pump (inputSettleTime);
}

void EditorFixture::drag (Point from, Point to, int steps, MouseButton button, bool release)
{
    // Both ends are converted before the drag begins, so a window that moves during it isn't
    // followed.
    screen::drag (toScreen (from), toScreen (to), steps, button, std::chrono::milliseconds (15), release);
    pump (inputSettleTime);
}

void EditorFixture::pressKey (const std::string& keysym)
{
    screen::key (keysym);
    pump (inputSettleTime);
}

void EditorFixture::startAudio (const vsthost::AudioInput& input, vsthost::ProcessObserver* observer)
{
    ASSERT_NE (plugin, nullptr);

    // Created on the first start and kept by stopAudio, so a test can stop and start again with
    // other options on the same object.
    if (audio == nullptr)
        audio = std::make_unique<vsthost::AudioThread> (*plugin);

    vsthost::AudioThread::Options options;
    options.blockSize = blockSize;
    options.input = input;
    options.observer = observer;
    audio->start (options);
}

void EditorFixture::stopAudio()
{
    // TearDown also comes here for tests that never started audio.
    if (audio != nullptr)
        audio->stop();
}

} // namespace hosttest
