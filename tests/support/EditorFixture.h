#pragma once

// Host-level editor tests: the plug-in's editor in a real X window of our test
// host, on an Xvfb server of the test process's own, driven by real input
// through the server (xdotool) and checked by screenshots.
//
//     class KalvaneEditor : public hosttest::EditorFixture {};
//
//     TEST_F (KalvaneEditor, ...)
//     {
//         openEditor();
//         auto shot = screenshot();                       // settled, editor-sized
//         drag ({100, 50}, {100, 10});                    // editor coordinates
//         click ({20, 30}, hosttest::MouseButton::right);
//         pressKey ("Escape");
//         EXPECT_TRUE (waitFor ([&] { return parameter ("Gain") > 0.5f; }));
//         EXPECT_TRUE (hosttest::imageMatches (shot, {0, 0, 64, 64}, hosttest::loadImage (path), 2.0, 40));
//     }
//
// Every test process (CTest runs each test as one) starts its own server, so
// tests run in parallel under ctest -j without sharing a display.

#include "HostFixture.h"
#include "ScreenInput.h"

#include <vsthost/AudioThread.h>
#include <vsthost/EditorWindow.h>
#include <vsthost/Image.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace hosttest
{

/** Starts this process's own Xvfb on first use (2200x1300, 24 bits), points
    DISPLAY at it and installs the host's X error handler; later calls only
    report. The server stays until the process ends (a plug-in's message
    thread may keep a connection to it that long). Must come before the
    plug-in is loaded. False, with `errorMessage` filled, if it can't start. */
bool useOwnDisplay (std::string* errorMessage = nullptr);

/** Reads a PNG or BMP file (an expected frame); adds a failure and returns an
    empty image if it can't. */
vsthost::Image loadImage (const std::string& path);

/** Writes `image` as NAME.png into the folder for the test's screenshots (the
    build tree's editor-shots/, or KALVANE_EDITOR_SHOTS_DIR) and returns its path. */
std::string saveShot (const vsthost::Image& image, const std::string& name);

/** Passes if `area` of `shot` and `expected` have the same size, no channel's
    mean absolute difference exceeds `meanTolerance` and no pixel differs by
    more than `maxTolerance` (0..255); the message gives the figures. */
::testing::AssertionResult imageMatches (const vsthost::Image& shot, const vsthost::Rectangle& area,
                                         const vsthost::Image& expected, double meanTolerance, int maxTolerance);

/** As above, the whole of `shot`. */
::testing::AssertionResult imageMatches (const vsthost::Image& shot, const vsthost::Image& expected,
                                         double meanTolerance, int maxTolerance);

//==============================================================================
/** A fixture holding our plug-in, prepared at 48 kHz with blocks of 512, with
    its editor window and a real-time audio thread on demand. Points are in
    editor coordinates (the editor's top-left pixel is {0, 0}). */
class EditorFixture : public HostFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** Opens the editor window (asserting it opens) and waits for its first paint. */
    void openEditor();
    void closeEditor();
    vsthost::EditorWindow& editor();

    /** The editor window once it has stopped changing (or after `timeout`). */
    vsthost::Image screenshot (std::chrono::milliseconds timeout = std::chrono::milliseconds (5000));

    /** Keeps the host's idle calls going for `duration`. */
    void pump (std::chrono::milliseconds duration);

    /** Pumps until `condition` holds or `timeout` passes; returns its last answer. */
    template <typename Condition>
    bool waitFor (Condition condition, std::chrono::milliseconds timeout = std::chrono::milliseconds (3000))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;

        while (!condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return condition();

            pump (std::chrono::milliseconds (20));
        }

        return true;
    }

    /** Real input through the X server at editor coordinates; each waits a
        moment afterwards (pumping) so that the editor has the events. */
    Point toScreen (Point inEditor) const;
    void moveMouse (Point to);
    void mouseDown (MouseButton button = MouseButton::left);
    void mouseUp (MouseButton button = MouseButton::left);
    void click (Point at, MouseButton button = MouseButton::left);
    void drag (Point from, Point to, int steps = 10, MouseButton button = MouseButton::left, bool release = true);
    void pressKey (const std::string& keysym);

    /** Starts the audio thread (silence unless told otherwise) and stops it. */
    void startAudio (const vsthost::AudioInput& input = vsthost::AudioInput::silent(), vsthost::ProcessObserver* observer = nullptr);
    void stopAudio();

    /** This test's HOME (a fresh temporary folder), where the editor's
        settings file lives: .config/Orvanne/settings.json. */
    std::string homeFolder;

    std::unique_ptr<vsthost::EditorWindow> window;
    std::unique_ptr<vsthost::AudioThread> audio;

    /** How long each input call pumps afterwards. */
    std::chrono::milliseconds inputSettleTime{60};
};

} // namespace hosttest
