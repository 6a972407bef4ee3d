#include "vsthost/Process.h"

#include "ErrorMessage.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace vsthost
{

namespace
{
std::vector<char*> argumentPointers (const std::vector<std::string>& arguments)
{
    std::vector<char*> pointers;

    for (const auto& argument : arguments)
        pointers.push_back (const_cast<char*> (argument.c_str()));

    pointers.push_back (nullptr);
    return pointers;
}

int exitCodeOf (int status)
{
    if (WIFEXITED (status))
        return WEXITSTATUS (status);

    if (WIFSIGNALED (status))
        return 128 + WTERMSIG (status);

    return -1;
}
} // namespace

int runProcess (const std::vector<std::string>& arguments, std::string* errorMessage)
{
    if (arguments.empty())
    {
        setError (errorMessage, "no program to run");
        return -1;
    }

    auto pointers = argumentPointers (arguments);
    pid_t pid = -1;

    if (const int error = posix_spawnp (&pid, arguments.front().c_str(), nullptr, nullptr, pointers.data(), environ); error != 0)
    {
        setError (errorMessage, "can't run " + arguments.front() + ": " + std::strerror (error));
        return -1;
    }

    int status = 0;

    while (waitpid (pid, &status, 0) < 0)
    {
        if (errno != EINTR)
        {
            setError (errorMessage, "lost " + arguments.front() + ": " + std::strerror (errno));
            return -1;
        }
    }

    return exitCodeOf (status);
}

//==============================================================================
namespace
{
// One Xvfb on display `number`. Returns its pid once it accepts connections,
// or -1 if it ended first (the display is taken) or did not answer in time.
pid_t launchXvfb (int number, const XvfbServer::Options& options, std::string& failure)
{
    int fds[2];

    if (pipe2 (fds, O_CLOEXEC) != 0)
    {
        failure = std::string ("pipe: ") + std::strerror (errno);
        return -1;
    }

    // The child gets the write end as descriptor 3, without close-on-exec;
    // the server writes its display number there when it is ready.
    const std::string screen = std::to_string (options.width) + "x" + std::to_string (options.height) + "x" + std::to_string (options.depth);
    const std::vector<std::string> arguments = {"Xvfb", ":" + std::to_string (number), "-displayfd", "3", "-screen", "0", screen,
                                                "-nolisten", "tcp", "-noreset"};
    auto pointers = argumentPointers (arguments);
    const auto logPath = options.logPath.empty() ? std::string ("/dev/null") : options.logPath;
    const pid_t parent = getpid();

    // fork and exec rather than posix_spawn: the child asks to be ended with
    // its parent before it becomes Xvfb. Only async-signal-safe calls follow.
    const pid_t pid = fork();

    if (pid < 0)
    {
        close (fds[0]);
        close (fds[1]);
        failure = std::string ("fork: ") + std::strerror (errno);
        return -1;
    }

    if (pid == 0)
    {
        prctl (PR_SET_PDEATHSIG, SIGTERM);

        if (getppid() != parent)
            _exit (127);

        const int log = open (logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);

        if (log >= 0)
        {
            dup2 (log, 1);
            dup2 (log, 2);
        }

        const int devNull = open ("/dev/null", O_RDONLY);

        if (devNull >= 0)
            dup2 (devNull, 0);

        if (fds[1] == 3)
            fcntl (3, F_SETFD, 0);
        else
            dup2 (fds[1], 3); // the copy has close-on-exec cleared

        execvp ("Xvfb", pointers.data());
        _exit (127);
    }

    close (fds[1]);

    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + options.startTimeout;

    while (received.find ('\n') == std::string::npos)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();
        pollfd p{fds[0], POLLIN, 0};

        if (left <= 0 || poll (&p, 1, (int) left) <= 0)
            break;

        char buffer[32];
        const auto n = read (fds[0], buffer, sizeof (buffer));

        if (n <= 0)
            break;

        received.append (buffer, (std::size_t) n);
    }

    close (fds[0]);

    if (received == std::to_string (number) + "\n")
        return pid;

    kill (pid, SIGKILL);
    int status = 0;
    waitpid (pid, &status, 0);
    failure = "Xvfb :" + std::to_string (number) + " did not start (exit code " + std::to_string (exitCodeOf (status)) + ")";
    return -1;
}
} // namespace

std::unique_ptr<XvfbServer> XvfbServer::start (const Options& options, std::string* errorMessage)
{
    // Not the low numbers: a program started without DISPLAY (JUCE's message
    // thread, for one) tries :0 by itself, and must not find a test's server
    // there that goes away under it. Each process starts at a place of its
    // own among the high numbers; a number in use makes Xvfb exit at once
    // (its lock file decides, without races), and the next one is tried.
    constexpr int firstDisplay = 100, numDisplays = 4000, maxAttempts = 40;
    const int offset = (int) ((unsigned) getpid() * 2654435761u % (unsigned) numDisplays);
    std::string failure;

    for (int attempt = 0; attempt < maxAttempts; ++attempt)
    {
        const int number = firstDisplay + (offset + attempt) % numDisplays;

        if (const auto pid = launchXvfb (number, options, failure); pid > 0)
            return std::unique_ptr<XvfbServer> (new XvfbServer (pid, ":" + std::to_string (number)));

        // Xvfb itself is missing: no other number will do better.
        if (failure.find ("exit code 127") != std::string::npos)
            break;
    }

    setError (errorMessage, failure + "; is the xvfb package installed?");
    return nullptr;
}

XvfbServer::XvfbServer (int serverPid, std::string name)
    : pid (serverPid),
      displayName (std::move (name))
{
}

XvfbServer::~XvfbServer()
{
    if (pid <= 0)
        return;

    kill (pid, SIGTERM);
    int status = 0;
    waitpid (pid, &status, 0);
}

void XvfbServer::makeCurrent() const
{
    setenv ("DISPLAY", displayName.c_str(), 1);
}

} // namespace vsthost
