#pragma once

#include "EditorRect.h"
#include "Image.h"
#include "Plugin.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vsthost
{

/** Installs, once per process, an X error handler that logs an error and
    carries on, as hosts do. Xlib's default handler ends the process, and a
    plug-in's toolkit may make requests a bare X server (no window manager)
    refuses. Call it before anything in the process talks to X (before a
    plug-in that opens an editor is loaded); EditorWindow::open calls it too.
    Linux only. */
void installXErrorHandler();

/** X errors the handler has seen (and logged, up to a limit) so far. */
long getNumXErrors() noexcept;

/** A top-level X window holding a plug-in's editor, as a Linux host opens one.

    open() creates a window at a fixed screen position, asks effEditGetRect
    for its size, passes the window to effEditOpen and maps it. The window has
    no border, so on a server without a window manager a point (x, y) of the
    editor is the screen point getScreenBounds().x + x, getScreenBounds().y + y,
    which is what xdotool takes. The destructor (or close()) sends effEditClose
    and destroys the window.

    All calls come from one thread, the host's user-interface thread (JUCE's
    Linux wrapper runs the editor's own message loop on a thread of its own in
    between). Call idle() or pump() regularly while the window is open: they
    send effEditIdle and follow the plug-in's audioMasterSizeWindow requests.
    The plug-in must outlive the window. Linux only.
*/
class EditorWindow
{
public:
    struct Options
    {
        /** Top-left corner on the screen. */
        int x = 0;
        int y = 0;
        std::string title = "Kalvane Test Host";
    };

    /** Returns null and fills `errorMessage` (when given) if there is no X
        display (DISPLAY), the plug-in has no editor, or it refuses to open. */
    static std::unique_ptr<EditorWindow> open (Plugin& plugin, const Options& options, std::string* errorMessage = nullptr);
    static std::unique_ptr<EditorWindow> open (Plugin& plugin, std::string* errorMessage = nullptr) { return open (plugin, Options{}, errorMessage); }

    ~EditorWindow();

    EditorWindow (const EditorWindow&) = delete;
    EditorWindow& operator= (const EditorWindow&) = delete;

    /** Sends effEditClose and destroys the window; later calls do nothing. */
    void close();
    bool isOpen() const noexcept { return window != 0; }

    /** The X window id passed to effEditOpen. */
    unsigned long getWindowId() const noexcept { return window; }

    /** The size effEditGetRect gave when the window opened. */
    Rectangle getInitialEditorRect() const noexcept { return initialRect; }

    /** Where the window is on the screen and its current size. */
    Rectangle getScreenBounds() const;

    /** Sizes the window took on the plug-in's audioMasterSizeWindow requests, in order. */
    const std::vector<Rectangle>& getResizes() const noexcept { return resizes; }

    /** One round of host housekeeping: effEditIdle, then any new size request
        of the plug-in's applied to the window. */
    void idle();

    /** Calls idle() every `interval` for `duration`. */
    void pump (std::chrono::milliseconds duration, std::chrono::milliseconds interval = std::chrono::milliseconds (20));

    /** Sends an Expose for the whole of the window and of every window inside
        it (the plug-in's), as an X server does when something that covered
        them goes away. */
    void exposeAll();

    /** The window as it appears on the screen, the plug-in's child windows and
        anything lying over it (a popup menu) included. Empty if the window is
        closed. */
    Image screenshot();

    /** Any area of the screen, clipped to it (a popup that reaches beyond the
        window). */
    Image screenshotOfScreen (const Rectangle& area);

    /** Pumps until the window shows more than one colour (the editor has
        painted), or until `timeout`; returns whether it did. */
    bool waitForPaint (std::chrono::milliseconds timeout = std::chrono::milliseconds (5000));

    /** Pumps until the window shows more than one colour and two shots taken
        `interval` apart are identical, or until `timeout`; returns the last
        shot. An editor paints asynchronously, a while after it opens or
        changes. */
    Image screenshotWhenSettled (std::chrono::milliseconds timeout = std::chrono::milliseconds (5000),
                                 std::chrono::milliseconds interval = std::chrono::milliseconds (100));

private:
    EditorWindow (Plugin& plugin, void* display, unsigned long window, Rectangle rect);
    void followSizeRequests();

    Plugin& plugin;
    void* display = nullptr; // Display*
    unsigned long window = 0;
    Rectangle initialRect;
    std::vector<Rectangle> resizes;
    int numSizeRequestsSeen = 0;
};

} // namespace vsthost
