/*
 * Turns pointer and keyboard actions into xdotool command lines and runs them. The helpers build
 * an argument list and hand it to xdotool(), the one place that starts the process and, when the
 * run fails, adds the whole command to the current test's failures. No state is kept here between
 * calls, so a button pressed with mouseDown() is released only by a later run.
 */
#include "ScreenInput.h"

#include <vsthost/Process.h>

#include <gtest/gtest.h>

#include <cstdio>

namespace hosttest::screen
{

namespace
{
std::string number (int value) { return std::to_string (value); }
std::string buttonNumber (MouseButton button) { return number ((int) button); }

std::string seconds (std::chrono::milliseconds delay)
{
    // 15 ms becomes "0.015", since xdotool's sleep takes seconds.
    char text[32];
    std::snprintf (text, sizeof (text), "%.3f", (double) delay.count() / 1000.0);
    return text;
}
} // namespace

bool xdotool (const std::vector<std::string>& arguments)
{
    std::vector<std::string> command{"xdotool"};
    command.insert (command.end(), arguments.begin(), arguments.end());

    std::string error;
    const int result = vsthost::runProcess (command, &error);

    if (result != 0)
    {
        std::string line;

        for (const auto& argument : command)
            line += (line.empty() ? "" : " ") + argument;

        ADD_FAILURE() << line << ": " << (result < 0 ? error : "exit code " + std::to_string (result));
    }

    return result == 0;
}

bool moveMouse (Point to) { return xdotool ({"mousemove", number (to.x), number (to.y)}); }
bool mouseDown (MouseButton button) { return xdotool ({"mousedown", buttonNumber (button)}); }
bool mouseUp (MouseButton button) { return xdotool ({"mouseup", buttonNumber (button)}); }

bool click (Point at, MouseButton button)
{
    return xdotool ({"mousemove", number (at.x), number (at.y), "click", buttonNumber (button)});
}

bool drag (Point from, Point to, int steps, MouseButton button, std::chrono::milliseconds stepDelay, bool release)
{
    // At least one step, so that the divisions below never meet zero.
    steps = std::max (1, steps);
    std::vector<std::string> arguments{"mousemove", number (from.x), number (from.y), "mousedown", buttonNumber (button)};

    for (int i = 1; i <= steps; ++i)
    {
        // Each point is worked out from the start, so rounding doesn't pile up and the last step
        // lands exactly on `to`: 0 to 10 in 4 steps gives 2, 5, 7, 10.
        const int x = from.x + (to.x - from.x) * i / steps;
        const int y = from.y + (to.y - from.y) * i / steps;
        arguments.insert (arguments.end(), {"sleep", seconds (stepDelay), "mousemove", number (x), number (y)});
    }

    if (release)
        arguments.insert (arguments.end(), {"sleep", seconds (stepDelay), "mouseup", buttonNumber (button)});

    return xdotool (arguments);
}

bool key (const std::string& keysym)
{
    return xdotool ({"key", keysym});
}

} // namespace hosttest::screen
