/*
 * Loads a plug-in, opens its editor in a real window while an audio thread processes it, and
 * checks what the screen shows. checkEditor gathers the results in a Tally and returns its report,
 * ending early when the load, the editor's size or the window fails, since the later steps depend
 * on them. runHostLoop plays the host's user-interface thread on the calling thread, then
 * grabWindow copies the window's screen area into the image that is checked and saved. Outside
 * Windows it only records a failure.
 */
#include "EditorCheck.h"
#include "Tally.h"

#include <vsthost/AudioThread.h>
#include <vsthost/EditorRect.h>
#include <vsthost/Image.h>
#include <vsthost/Plugin.h>
#include <vsthost/Vst2.h>

#include <chrono>
#include <iostream>
#include <thread>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace
{

#if defined(_WIN32)

const wchar_t* windowClassName = L"KalvaneTestHostEditor";

void registerWindowClass()
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof (windowClass);
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW (nullptr);
    windowClass.hCursor = LoadCursor (nullptr, IDC_ARROW);
    windowClass.hbrBackground = (HBRUSH) GetStockObject (BLACK_BRUSH);
    windowClass.lpszClassName = windowClassName;
    // The result is not checked: a second registration in the same process fails, but the class
    // from the first remains usable.
    RegisterClassExW (&windowClass);
}

void pumpMessages()
{
    MSG message;

    // Takes messages for every window of this thread, the plug-in's included, and returns as soon
    // as the queue is empty.
    while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage (&message);
        DispatchMessageW (&message);
    }
}

// What the screen shows where the window is: the plug-in's child windows
// included, as a person would see them.
vsthost::Image grabWindow (HWND window)
{
    RECT bounds{};
    GetWindowRect (window, &bounds);
    const int width = bounds.right - bounds.left;
    const int height = bounds.bottom - bounds.top;

    if (width <= 0 || height <= 0)
        return {};

    HDC screen = GetDC (nullptr);
    HDC memory = CreateCompatibleDC (screen);

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof (info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection (memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    vsthost::Image image;

    if (bitmap != nullptr && bits != nullptr)
    {
        auto* previous = SelectObject (memory, bitmap);
        // CAPTUREBLT includes layered windows lying over this one, which a plain copy may leave
        // out.
        BitBlt (memory, 0, 0, width, height, screen, bounds.left, bounds.top, SRCCOPY | CAPTUREBLT);
        // GDI may batch its drawing, so the copy must be finished before the pixels are read
        // directly.
        GdiFlush();

        image = vsthost::Image (width, height);
        const auto* pixels = static_cast<const unsigned char*> (bits);

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                // Rows of 32-bit pixels have no padding. At width 100, pixel (3, 2) starts at byte
                // (2 * 100 + 3) * 4 = 812. The bytes are blue, green, red, hence the reversed
                // order below.
                const auto* p = pixels + ((std::size_t) y * (std::size_t) width + (std::size_t) x) * 4;
                image.setPixel (x, y, {p[2], p[1], p[0]});
            }

        // A bitmap can't be deleted while it is selected into a device context, so the old one
        // goes back first.
        SelectObject (memory, previous);
        DeleteObject (bitmap);
    }

    DeleteDC (memory);
    ReleaseDC (nullptr, screen);
    return image;
}

// Messages and idle calls as a host's user-interface thread sends them, and
// the window follows the editor's size requests.
void runHostLoop (vsthost::Plugin& plugin, HWND window, std::chrono::milliseconds duration, int& numSizeRequestsSeen)
{
    const auto end = std::chrono::steady_clock::now() + duration;

    // Runs at least once, even for a duration of zero.
    do
    {
        pumpMessages();
        plugin.dispatch (Vst2::effEditIdle);

        // Compares counts, so several requests between two passes lead to one resize, to the
        // latest size.
        if (const int count = plugin.host().getNumSizeWindowRequests(); count != numSizeRequestsSeen)
        {
            numSizeRequestsSeen = count;
            const auto size = plugin.host().getLastSizeWindowRequest();

            if (size.width > 0 && size.height > 0)
                SetWindowPos (window, nullptr, 0, 0, size.width, size.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (15));
    } while (std::chrono::steady_clock::now() < end);
}

#endif

} // namespace

int checkEditor (const std::string& pluginPath, const std::string& screenshotPath, double seconds)
{
    Tally tally;

#if defined(_WIN32)
    std::string error;
    auto plugin = vsthost::Plugin::load (pluginPath, &error);

    if (!tally.expect (plugin != nullptr, "loading " + pluginPath + ": " + error))
        return tally.report();

    plugin->prepare (48000.0, 512);

    const auto rect = vsthost::getEditorRect (*plugin);

    if (!tally.expect (rect.has_value(), "the editor gives no size (effEditGetRect)"))
        return tally.report();

    registerWindowClass();

    // A borderless window: its client area is the whole window, at (0, 0).
    HWND window = CreateWindowExW (0, windowClassName, L"Kalvane Test Host", WS_POPUP | WS_CLIPCHILDREN, 0, 0,
                                   rect->width, rect->height, nullptr, nullptr, GetModuleHandleW (nullptr), nullptr);

    if (!tally.expect (window != nullptr, "CreateWindowEx failed"))
        return tally.report();

    vsthost::AudioThread audio (*plugin);
    // Started before the editor opens, so that opening, running and closing it all happen during
    // processing.
    audio.start ({});

    // Taken before effEditOpen, so a size request made while opening counts as new and is followed
    // in the first pass of the loop.
    int numSizeRequestsSeen = plugin->host().getNumSizeWindowRequests();
    const bool opened = plugin->dispatch (Vst2::effEditOpen, 0, 0, window) != 0;
    tally.expect (opened, "the editor refused to open (effEditOpen)");

    if (opened)
    {
        ShowWindow (window, SW_SHOWNORMAL);
        UpdateWindow (window);
        runHostLoop (*plugin, window, std::chrono::milliseconds ((long) (seconds * 1000.0)), numSizeRequestsSeen);

        const auto shot = grabWindow (window);
        std::cout << "editor " << rect->width << "x" << rect->height << ", screenshot " << shot.width << "x" << shot.height
                  << " with " << shot.countColours (100000) << " colours\n";

        // The window follows size requests, so an editor that reports 800x600 but then asks for
        // 900x600 fails here.
        tally.expect (shot.width == rect->width && shot.height == rect->height,
                      "the screenshot is " + std::to_string (shot.width) + "x" + std::to_string (shot.height) + ", the editor asked for " + std::to_string (rect->width) + "x" + std::to_string (rect->height));
        tally.expect (shot.looksPainted(), "the screenshot is blank");
        tally.expect (vsthost::writeBmp (shot, screenshotPath, &error), error);

        // The editor closes while its parent window still exists; destroying the parent first
        // would take the editor's child windows with it.
        plugin->dispatch (Vst2::effEditClose);
        pumpMessages();
    }

    DestroyWindow (window);
    pumpMessages();
    // Stopped only after the window is gone, and before the block count is read.
    audio.stop();
    tally.expect (audio.getNumBlocks() > 0, "no audio blocks were processed while the editor was open");
#else
    (void) pluginPath;
    (void) screenshotPath;
    (void) seconds;
    tally.expect (false, "the editor check needs Windows (run the Windows build under Wine)");
#endif

    return tally.report();
}
