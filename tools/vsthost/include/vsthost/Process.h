#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace vsthost
{

/** Runs a program with an argument vector (posix_spawnp, PATH searched, no
    shell) in the current environment and waits for it. Returns its exit code,
    128 + the signal if a signal ended it, or -1 (with `errorMessage` filled
    when given) if it could not be started. POSIX only. */
int runProcess (const std::vector<std::string>& arguments, std::string* errorMessage = nullptr);

/** A private X server (Xvfb) for one process: tests that open editor windows
    run many at a time, each on a display of its own.

    Each server takes a free display number of 100 or more (never :0, which
    programs without DISPLAY try); Xvfb's own lock files settle parallel
    starts. The server is ended when this object is destroyed, and
    by the kernel when the thread that started it ends (PR_SET_PDEATHSIG), so
    a crashed test leaves no server behind. Connections to a server that has
    gone end the connecting process (Xlib's I/O error handler), so keep the
    server for as long as anything, a plug-in's message thread included, may
    still talk to it. Linux only.
*/
class XvfbServer
{
public:
    struct Options
    {
        int width = 2200;
        int height = 1300;
        int depth = 24;
        /** Where the server's own messages go; empty: discarded. */
        std::string logPath;
        std::chrono::milliseconds startTimeout{10000};
    };

    /** Starts Xvfb and waits until it accepts connections. Returns null and
        fills `errorMessage` (when given) if Xvfb is missing or fails. */
    static std::unique_ptr<XvfbServer> start (const Options& options, std::string* errorMessage = nullptr);
    static std::unique_ptr<XvfbServer> start (std::string* errorMessage = nullptr) { return start (Options{}, errorMessage); }

    ~XvfbServer();

    XvfbServer (const XvfbServer&) = delete;
    XvfbServer& operator= (const XvfbServer&) = delete;

    /** ":N", the value for DISPLAY. */
    const std::string& getDisplayName() const noexcept { return displayName; }

    /** Sets DISPLAY for this process (and the programs it starts from now on). */
    void makeCurrent() const;

private:
    XvfbServer (int pid, std::string displayName);

    int pid = -1;
    std::string displayName;
};

} // namespace vsthost
