/*
 * Shows a plug-in's editor in a plain X11 window and reads back what is on screen as images.
 * open() creates the window, passes its id to the plug-in with effEditOpen and returns an object
 * that owns both the display connection and the window. From then on idle(), called directly or
 * through pump(), gives the plug-in its idle time, applies its resize requests and drains the
 * event queue. The screenshot methods read the root window at the editor's position. A window id
 * of 0 marks a closed editor, which idle(), close() and screenshot() check first.
 */
#include "vsthost/EditorWindow.h"

#include "vsthost/Vst2.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace vsthost
{

namespace
{
// Atomic because the handler can run on several threads at once. The count covers the whole
// process, not one editor.
std::atomic<long> numXErrors{0};
constexpr long maxLoggedXErrors = 20;

// Runs on whichever thread made the failing request (the plug-in's message
// thread, usually), inside Xlib: no Xlib calls, no allocation.
int logXError (::Display*, XErrorEvent* event)
{
    const auto count = ++numXErrors;

    if (count <= maxLoggedXErrors)
        std::fprintf (stderr, "vsthost: X error %d (request %d.%d, resource 0x%lx) ignored%s\n",
                      (int) event->error_code, (int) event->request_code, (int) event->minor_code,
                      (unsigned long) event->resourceid, count == maxLoggedXErrors ? "; further errors are counted only" : "");

    // Xlib ignores the value; what matters is returning at all, since its default handler ends the
    // process. Failed requests then show up as null or zero results at the call.
    return 0;
}

::Display* asDisplay (void* display) { return static_cast<::Display*> (display); }

// Converts one pixel value by the visual's channel masks.
struct ChannelShift
{
    int shift = 0;
    int bits = 0;

    // Finds the position and width of the mask's run of set bits: 0xf800 gives shift 11 and bits
    // 5.
    explicit ChannelShift (unsigned long mask)
    {
        // Without this return the first loop would never end, as a zero mask has no set bit to
        // stop at.
        if (mask == 0)
            return;

        while ((mask & 1) == 0)
        {
            mask >>= 1;
            ++shift;
        }

        while ((mask & 1) != 0)
        {
            mask >>= 1;
            ++bits;
        }
    }

    std::uint8_t extract (unsigned long pixel) const noexcept
    {
        if (bits == 0)
            return 0;

        const auto value = (pixel >> shift) & ((1ul << bits) - 1);
        // Scales to 8 bits. Wide channels drop their low bits (10-bit 1023 >> 2 = 255); narrow
        // ones are stretched so that full stays full (5-bit 31 gives 255, 16 gives 131).
        return bits >= 8 ? (std::uint8_t) (value >> (bits - 8)) : (std::uint8_t) (value * 255 / ((1ul << bits) - 1));
    }
};

Image grab (::Display* display, ::Window source, const Rectangle& area)
{
    if (area.isEmpty())
        return {};

    XImage* shot = XGetImage (display, source, area.x, area.y, (unsigned) area.width, (unsigned) area.height, AllPlanes, ZPixmap);

    if (shot == nullptr)
        return {};

    Image image (area.width, area.height);
    const ChannelShift red (shot->red_mask), green (shot->green_mask), blue (shot->blue_mask);
    // Lets the loop read whole 32-bit words on a little-endian host; other layouts take the slower
    // XGetPixel.
    const bool plain32 = shot->bits_per_pixel == 32 && shot->byte_order == LSBFirst;

    for (int y = 0; y < area.height; ++y)
    {
        // Rows are bytes_per_line apart, which may include padding beyond the pixels.
        const auto* row = reinterpret_cast<const std::uint32_t*> (shot->data + (std::ptrdiff_t) y * shot->bytes_per_line);

        for (int x = 0; x < area.width; ++x)
        {
            const unsigned long pixel = plain32 ? row[x] : XGetPixel (shot, x, y);
            image.setPixel (x, y, {red.extract (pixel), green.extract (pixel), blue.extract (pixel)});
        }
    }

    XDestroyImage (shot);
    return image;
}
} // namespace

// The handler is one per process, and call_once sets it a single time: if other code replaces it
// later, calling this again does not bring it back.
void installXErrorHandler()
{
    static std::once_flag once;
    std::call_once (once, []
                    {
                        // Harmless where libX11 already does it on its own;
                        // the plug-in talks to X from its own threads.
                        XInitThreads();
                        XSetErrorHandler (logXError); });
}

long getNumXErrors() noexcept
{
    return numXErrors;
}

//==============================================================================
std::unique_ptr<EditorWindow> EditorWindow::open (Plugin& plugin, const Options& options, std::string* errorMessage)
{
    auto fail = [errorMessage] (std::string text) -> std::unique_ptr<EditorWindow>
    {
        if (errorMessage != nullptr)
            *errorMessage = std::move (text);

        return nullptr;
    };

    // Must come before XOpenDisplay, because XInitThreads has to precede other Xlib calls.
    installXErrorHandler();

    if (!plugin.hasEditor())
        return fail ("the plug-in has no editor");

    ::Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return fail ("can't open the X display (DISPLAY is \"" + std::string (XDisplayName (nullptr)) + "\")");

    const auto rect = getEditorRect (plugin);

    if (!rect)
    {
        // No EditorWindow owns the connection yet, so it is closed by hand here.
        XCloseDisplay (display);
        return fail ("the plug-in gives no editor size (effEditGetRect)");
    }

    const int screen = DefaultScreen (display);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel (display, screen);
    attributes.event_mask = StructureNotifyMask;

    const ::Window window = XCreateWindow (display, RootWindow (display, screen), options.x, options.y,
                                           (unsigned) rect->width, (unsigned) rect->height, 0, CopyFromParent,
                                           InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);

    // A window manager, where there is one, is asked to keep the position.
    XSizeHints hints{};
    hints.flags = USPosition | PPosition | PSize;
    hints.x = options.x;
    hints.y = options.y;
    hints.width = rect->width;
    hints.height = rect->height;
    XSetWMNormalHints (display, window, &hints);
    XStoreName (display, window, options.title.c_str());
    // A plug-in with its own X connection can use the window id only once the server has created
    // the window, so the request must not linger in this connection's buffer.
    XSync (display, False);

    std::unique_ptr<EditorWindow> editor (new EditorWindow (plugin, display, window, *rect));

    if (plugin.dispatch (Vst2::effEditOpen, 0, 0, reinterpret_cast<void*> (window)) == 0)
    {
        // Keeps the destructor's close() from sending effEditClose to an editor that never opened
        // and from destroying the window twice. The destructor still closes the display.
        editor->window = 0;
        XDestroyWindow (display, window);
        return fail ("the plug-in refused to open its editor (effEditOpen)");
    }

    XMapRaised (display, window);
    XSync (display, False);
    editor->idle();
    return editor;
}

EditorWindow::EditorWindow (Plugin& pluginToShow, void* displayToUse, unsigned long windowToUse, Rectangle rect)
    : plugin (pluginToShow),
      display (displayToUse),
      window (windowToUse),
      initialRect (rect),
      numSizeRequestsSeen (pluginToShow.host().getNumSizeWindowRequests())
{
}

EditorWindow::~EditorWindow()
{
    close();

    if (display != nullptr)
        XCloseDisplay (asDisplay (display));
}

void EditorWindow::close()
{
    if (window == 0)
        return;

    // The plug-in closes its editor while the parent window still exists; destroying the window
    // first would take the plug-in's child windows with it.
    plugin.dispatch (Vst2::effEditClose);
    XDestroyWindow (asDisplay (display), window);
    XSync (asDisplay (display), False);
    window = 0;
}

Rectangle EditorWindow::getScreenBounds() const
{
    if (window == 0)
        return {};

    ::Window root = 0, child = 0;
    int x = 0, y = 0, screenX = 0, screenY = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;

    XGetGeometry (asDisplay (display), window, &root, &x, &y, &width, &height, &border, &depth);
    // XGetGeometry gives a position relative to the parent, which may be a window manager's frame,
    // so the window's origin is translated to root coordinates instead.
    XTranslateCoordinates (asDisplay (display), window, root, 0, 0, &screenX, &screenY, &child);
    return {screenX, screenY, (int) width, (int) height};
}

void EditorWindow::idle()
{
    if (window == 0)
        return;

    plugin.dispatch (Vst2::effEditIdle);
    followSizeRequests();

    // Nothing here waits for events of this window; the queue is only drained.
    while (XPending (asDisplay (display)) > 0)
    {
        XEvent event;
        XNextEvent (asDisplay (display), &event);
    }
}

void EditorWindow::followSizeRequests()
{
    const int count = plugin.host().getNumSizeWindowRequests();

    if (count == numSizeRequestsSeen)
        return;

    // Several requests between two calls collapse into one: with 3 seen and a count of 5, only the
    // last is applied and recorded.
    numSizeRequestsSeen = count;
    const auto request = plugin.host().getLastSizeWindowRequest();

    if (request.width <= 0 || request.height <= 0)
        return;

    XResizeWindow (asDisplay (display), window, (unsigned) request.width, (unsigned) request.height);
    XSync (asDisplay (display), False);
    auto bounds = getScreenBounds();
    // The position comes from the server but the size from the request, so the record holds what
    // was asked for.
    bounds.width = request.width;
    bounds.height = request.height;
    resizes.push_back (bounds);
}

void EditorWindow::pump (std::chrono::milliseconds duration, std::chrono::milliseconds interval)
{
    const auto end = std::chrono::steady_clock::now() + duration;

    for (;;)
    {
        idle();
        const auto now = std::chrono::steady_clock::now();

        if (now >= end)
            return;

        // The last sleep is cut to the time left: 10 ms at an interval of 4 sleeps about 4, 4 and
        // 2, then idles once more. A zero duration still idles once.
        std::this_thread::sleep_for (std::min<std::chrono::steady_clock::duration> (interval, end - now));
    }
}

void EditorWindow::exposeAll()
{
    if (window == 0)
        return;

    auto* x = asDisplay (display);
    std::vector<::Window> pending{window};

    while (!pending.empty())
    {
        const ::Window w = pending.back();
        pending.pop_back();
        // Zero width and height reach to the window's edges, and True asks for Expose events. The
        // stack carries this to every descendant found.
        XClearArea (x, w, 0, 0, 0, 0, True);

        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned int numChildren = 0;

        if (XQueryTree (x, w, &root, &parent, &children, &numChildren) != 0 && children != nullptr)
        {
            pending.insert (pending.end(), children, children + numChildren);
            XFree (children);
        }
    }

    XSync (x, False);
}

Image EditorWindow::screenshotOfScreen (const Rectangle& area)
{
    auto* x = asDisplay (display);
    const int screen = DefaultScreen (x);
    const Rectangle screenArea{0, 0, DisplayWidth (x, screen), DisplayHeight (x, screen)};
    XSync (x, False);
    // XGetImage fails for an area reaching outside the root window, hence the clipping. On a 1280
    // wide screen, a 200 wide area at x 1200 yields an image 80 wide.
    return grab (x, RootWindow (x, screen), area.intersection (screenArea));
}

Image EditorWindow::screenshot()
{
    if (window == 0)
        return {};

    return screenshotOfScreen (getScreenBounds());
}

bool EditorWindow::waitForPaint (std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;

    for (;;)
    {
        // A window showing only its background has one colour, so a second one counts as paint.
        // The check precedes the deadline, so a zero timeout still looks once.
        if (screenshot().countColours (2) > 1)
            return true;

        if (std::chrono::steady_clock::now() >= deadline)
            return false;

        pump (std::chrono::milliseconds (2), std::chrono::milliseconds (2));
    }
}

Image EditorWindow::screenshotWhenSettled (std::chrono::milliseconds timeout, std::chrono::milliseconds interval)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    Image previous = screenshot();

    while (std::chrono::steady_clock::now() < deadline)
    {
        pump (interval);
        Image current = screenshot();

        // Settled means two successive shots are equal and not a single colour, so an unpainted
        // window doesn't pass for a finished one.
        if (current.countColours (2) > 1 && current.width == previous.width && current.height == previous.height && current.pixels == previous.pixels)
            return current;

        previous = std::move (current);
    }

    // On timeout the latest shot is returned, settled or not; the caller can't tell which from the
    // result.
    return previous;
}

} // namespace vsthost
