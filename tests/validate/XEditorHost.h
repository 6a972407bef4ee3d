#pragma once

// The validator's editor cases on Linux: the plug-in's editor in an X window
// of the test host, on the display in DISPLAY or, without one, on an Xvfb
// server of the process's own.

#include "Validator.h"

#if defined(__linux__)

#include <vsthost/EditorWindow.h>
#include <vsthost/Process.h>

#include <cstdlib>
#include <memory>

namespace validate
{

class XEditorHost : public EditorHost
{
public:
    /** Call before any plug-in is loaded: a plug-in's toolkit connects to the
        display it finds then. Null when no display can be had (no Xvfb). */
    static std::unique_ptr<XEditorHost> create()
    {
        const char* display = std::getenv ("DISPLAY");

        if (display == nullptr || *display == 0)
        {
            // Never stopped: a plug-in's message thread may hold a connection
            // to it until the process ends, and the server ends with the process.
            static const vsthost::XvfbServer* server = vsthost::XvfbServer::start().release();

            if (server == nullptr)
                return nullptr;

            server->makeCurrent();
        }

        vsthost::installXErrorHandler();
        return std::unique_ptr<XEditorHost> (new XEditorHost());
    }

    bool open (vsthost::Plugin& plugin) override
    {
        window = vsthost::EditorWindow::open (plugin);
        return window != nullptr && window->waitForPaint();
    }

    void idle (vsthost::Plugin&) override
    {
        if (window != nullptr)
            window->pump (std::chrono::milliseconds (20));
    }

    void close (vsthost::Plugin&) override
    {
        window.reset();
    }

private:
    XEditorHost() = default;

    std::unique_ptr<vsthost::EditorWindow> window;
};

} // namespace validate

#endif
