#pragma once

#include <string>

/** Opens the plug-in's editor in a Win32 window at (0, 0), as a Windows host
    does (effEditGetRect, effEditOpen with the HWND, messages and effEditIdle
    for `seconds`), takes a screenshot of the window as the screen shows it,
    writes it to `screenshotPath` (BMP) and closes the editor. Audio runs in
    real time meanwhile (silence, 48 kHz, blocks of 512).

    Checks that the editor opens, that the shot is the size the editor asked
    for and that it is not blank. Prints one line per failure, then
    "N passed, N failed"; returns the process exit code. Windows only (other
    platforms report a failure). */
int checkEditor (const std::string& pluginPath, const std::string& screenshotPath, double seconds);
