#pragma once

// Real input through the X server: xdotool, run with an argument vector (no
// shell), moves the pointer and presses buttons and keys as a person would, so
// that an editor sees exactly the events a user's mouse makes. Coordinates are
// screen pixels of the current DISPLAY.

#include <chrono>
#include <string>
#include <vector>

namespace hosttest
{

enum class MouseButton
{
    left = 1,
    middle = 2,
    right = 3
};

struct Point
{
    int x = 0;
    int y = 0;
};

namespace screen
{
/** Runs xdotool with these arguments; true if it succeeded. A failure is
    added to the current test with the command and its exit code. */
bool xdotool (const std::vector<std::string>& arguments);

bool moveMouse (Point to);
bool mouseDown (MouseButton button = MouseButton::left);
bool mouseUp (MouseButton button = MouseButton::left);

/** Moves to `at`, then presses and releases. */
bool click (Point at, MouseButton button = MouseButton::left);

/** Moves to `from`, presses, moves to `to` in `steps` equal steps with
    `stepDelay` between them, releases (with `release` false the button
    stays down: a drag whose release is lost or comes later). One xdotool
    run, so the timing between steps is xdotool's own. */
bool drag (Point from, Point to, int steps = 10, MouseButton button = MouseButton::left,
           std::chrono::milliseconds stepDelay = std::chrono::milliseconds (15), bool release = true);

/** A key press and release by X keysym name: "Escape", "Return", "a". */
bool key (const std::string& keysym);
} // namespace screen

} // namespace hosttest
