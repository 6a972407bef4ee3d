// kalvane_editor_bench: what opening the faceplate costs. The built plug-in is
// loaded through our VST 2 test host and its editor opened in a real X window
// on a private Xvfb server, as a Linux host opens it.
//
// Prints: the time from effEditOpen to the first painted frame, in a fresh
// process and on a reopen; the memory the first editor adds (the decoded film
// strips) and what a second instance's editor adds beside it; and the CPU the
// editor's meter timer and repaints take with the needle moving.

#include "PluginPath.h"

#include <vsthost/AudioThread.h>
#include <vsthost/EditorWindow.h>
#include <vsthost/Plugin.h>
#include <vsthost/Process.h>

#include <sys/resource.h>

#include <ctime>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifndef KALVANE_PLUGIN_PATH
#error "KALVANE_PLUGIN_PATH must name the built plug-in library"
#endif

namespace
{

using Clock = std::chrono::steady_clock;

double residentMegabytes()
{
    std::ifstream status ("/proc/self/status");
    std::string line;

    while (std::getline (status, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::stod (line.substr (6)) / 1024.0;

    return 0.0;
}

double processCpuSeconds()
{
    rusage usage{};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_stime.tv_sec
         + ((double) usage.ru_utime.tv_usec + (double) usage.ru_stime.tv_usec) * 1.0e-6;
}

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

std::unique_ptr<vsthost::Plugin> loadPrepared()
{
    std::string error;
    auto plugin = vsthost::Plugin::load (kalvane::test::kalvanePluginPath(), &error);

    if (plugin == nullptr)
    {
        std::fprintf (stderr, "kalvane_editor_bench: %s\n", error.c_str());
        std::exit (1);
    }

    plugin->prepare (48000.0, 512);
    return plugin;
}

/** Opens the editor and returns the milliseconds until its first paint (and
    in `openCallMs` those until effEditOpen returned). */
double timeOpen (vsthost::Plugin& plugin, std::unique_ptr<vsthost::EditorWindow>& window, double* openCallMs = nullptr)
{
    const auto start = Clock::now();
    std::string error;
    window = vsthost::EditorWindow::open (plugin, &error);

    if (openCallMs != nullptr)
        *openCallMs = millisecondsSince (start);

    if (window == nullptr || !window->waitForPaint())
    {
        std::fprintf (stderr, "kalvane_editor_bench: the editor did not open: %s\n", error.c_str());
        std::exit (1);
    }

    return millisecondsSince (start);
}

/** CPU seconds so far of the process's threads whose name starts with
    `prefix` (JUCE names its threads: "JUCE Plugin Message Thread", where the
    editor's timer, painting and mouse handling run, and "JUCE Timer"). Read
    from each thread's own CPU clock, which Linux makes from its thread id. */
double threadCpuSeconds (const std::string& prefix)
{
    double total = 0.0;

    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
    {
        std::ifstream commFile (task.path() / "comm");
        std::string name;
        std::getline (commFile, name);

        if (name.rfind (prefix, 0) != 0)
            continue;

        const auto tid = (unsigned) std::stoul (task.path().filename().string());
        const auto clock = (clockid_t) ((~tid << 3) | 6); // per-thread, scheduler time
        timespec spent{};

        if (clock_gettime (clock, &spent) == 0)
            total += (double) spent.tv_sec + (double) spent.tv_nsec * 1.0e-9;
    }

    return total;
}

struct CpuShares
{
    double process = 0.0;
    double juceThreads = 0.0;
};

/** CPU over `seconds` as shares of one core: the whole process, and JUCE's threads alone. */
CpuShares coreShareOver (double seconds, vsthost::EditorWindow* window)
{
    const auto cpuStart = processCpuSeconds();
    const auto juceStart = threadCpuSeconds ("JUCE");
    const auto start = Clock::now();

    while (millisecondsSince (start) < seconds * 1000.0)
    {
        if (window != nullptr)
            window->idle();

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    const auto elapsed = millisecondsSince (start) / 1000.0;
    return {(processCpuSeconds() - cpuStart) / elapsed, (threadCpuSeconds ("JUCE") - juceStart) / elapsed};
}

} // namespace

int main()
{
    std::string error;
    auto display = vsthost::XvfbServer::start (&error);

    if (display == nullptr)
    {
        std::fprintf (stderr, "kalvane_editor_bench: %s\n", error.c_str());
        return 1;
    }

    display->makeCurrent();
    vsthost::installXErrorHandler();

    auto first = loadPrepared();
    std::unique_ptr<vsthost::EditorWindow> window;

    const auto memoryBefore = residentMegabytes();
    double firstOpenCall = 0.0, reopenCall = 0.0;
    const auto firstOpen = timeOpen (*first, window, &firstOpenCall);
    window->pump (std::chrono::milliseconds (300));
    const auto memoryWithEditor = residentMegabytes();

    window.reset();
    const auto reopen = timeOpen (*first, window, &reopenCall);

    auto second = loadPrepared();
    std::unique_ptr<vsthost::EditorWindow> secondWindow;
    const auto memoryBeforeSecond = residentMegabytes();
    const auto secondOpen = timeOpen (*second, secondWindow);
    secondWindow->pump (std::chrono::milliseconds (300));
    const auto memoryWithSecond = residentMegabytes();
    secondWindow.reset();
    second.reset();

    // The needle moving: a tone that swells and falls, through the meter on "Output".
    first->setParameter (first->findParameter ("VULevel"), 1.0f);
    vsthost::AudioThread audio (*first);
    audio.start ({512, vsthost::AudioInput::sine (-3.0, 3.0), nullptr});
    // Closed and open in turns, so that both meet the machine in the same
    // states; the editor's share is the median of the rounds' differences.
    std::vector<double> withoutEditor, withEditor, shares, messageThread;

    for (int round = 0; round < 5; ++round)
    {
        window.reset();
        coreShareOver (0.5, nullptr);
        withoutEditor.push_back (coreShareOver (2.0, nullptr).process);
        timeOpen (*first, window);
        coreShareOver (0.5, window.get());
        const auto open = coreShareOver (2.0, window.get());
        withEditor.push_back (open.process);
        messageThread.push_back (open.juceThreads);
        shares.push_back (withEditor.back() - withoutEditor.back());
    }

    audio.stop();
    window.reset();

    auto median = [] (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    };

    std::printf ("editor open, fresh process:   %8.1f ms to the first paint (effEditGetRect + effEditOpen: %.1f ms)\n", firstOpen, firstOpenCall);
    std::printf ("editor reopen:                %8.1f ms to the first paint (effEditGetRect + effEditOpen: %.1f ms)\n", reopen, reopenCall);
    std::printf ("second instance's editor:     %8.1f ms\n", secondOpen);
    std::printf ("memory of the first editor:   %8.1f MB resident\n", memoryWithEditor - memoryBefore);
    std::printf ("memory of a second editor:    %8.1f MB resident (the film strips are shared)\n", memoryWithSecond - memoryBeforeSecond);
    std::printf ("process CPU, editor closed:   %8.2f %% of a core (audio thread, 48 kHz stereo; median of 5)\n", median (withoutEditor) * 100.0);
    std::printf ("process CPU, editor open:     %8.2f %% of a core (needle moving; median of 5)\n", median (withEditor) * 100.0);
    std::printf ("difference:                   %8.2f %% of a core (median of 5 rounds; range %.2f to %.2f)\n", median (shares) * 100.0,
                 *std::min_element (shares.begin(), shares.end()) * 100.0, *std::max_element (shares.begin(), shares.end()) * 100.0);
    std::printf ("JUCE's threads, editor open:  %8.2f %% of a core (timer, repaints; median of 5; range %.2f to %.2f)\n",
                 median (messageThread) * 100.0, *std::min_element (messageThread.begin(), messageThread.end()) * 100.0,
                 *std::max_element (messageThread.begin(), messageThread.end()) * 100.0);
    return 0;
}
