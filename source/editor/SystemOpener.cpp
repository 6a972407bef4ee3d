/*
 * Hands web addresses and files to the system's default application, with one replaceable
 * function, shared by the whole process, that is asked first when it is set. Without a
 * replacement, Linux and BSD start a child process, while other platforms use JUCE's own launch
 * calls.
 */
#include "editor/SystemOpener.h"

#if JUCE_LINUX || JUCE_BSD
#include <sys/stat.h>
#endif

#include <memory>
#include <vector>

namespace ORV
{
namespace SystemOpener
{

namespace
{
std::function<bool (const juce::String&)>& replacementOpener()
{
    // Built on the first call, so setOpener() can be used before anything has been opened.
    static std::function<bool (const juce::String&)> opener;
    return opener;
}
} // namespace

void setOpener (std::function<bool (const juce::String& target)> opener)
{
    replacementOpener() = std::move (opener);
}

#if JUCE_LINUX || JUCE_BSD
namespace
{
bool startOpener (const juce::String& target)
{
    // Finished openers are reaped here, so no zombie outlives the next call.
    static std::vector<std::unique_ptr<juce::ChildProcess>> running;

    running.erase (std::remove_if (running.begin(), running.end(),
                                   [] (const std::unique_ptr<juce::ChildProcess>& p)
                                   { return !p->isRunning(); }),
                   running.end());

    auto process = std::make_unique<juce::ChildProcess>();

    // With 0 as stream flags no output is captured, so the child cannot stall on a pipe that
    // nobody reads.
    if (!process->start (juce::StringArray{"xdg-open", target}, 0))
        return false;

    running.push_back (std::move (process));
    return true;
}

bool isExecutableFile (const juce::File& file)
{
    struct stat info
    {
    };

    // stat() follows symbolic links, so a link is judged by its target. A path that cannot be
    // queried counts as not executable.
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return false;

    // Folders usually carry execute bits too, so only regular files count: a folder with mode 0755
    // may open, a file with 0755 may not.
    return S_ISREG (info.st_mode) && (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}
} // namespace

void openUrl (const juce::URL& url)
{
    if (replacementOpener())
        replacementOpener() (url.toString (true));
    else
        startOpener (url.toString (true));
}

bool openDocument (const juce::File& file)
{
    // Tested before the replacement is asked, so a replacement is not handed an executable either.
    if (isExecutableFile (file))
        return false;

    if (replacementOpener())
        return replacementOpener() (file.getFullPathName());

    return startOpener (file.getFullPathName());
}
#else
void openUrl (const juce::URL& url)
{
    if (replacementOpener())
        replacementOpener() (url.toString (true));
    else
        url.launchInDefaultBrowser();
}

bool openDocument (const juce::File& file)
{
    if (replacementOpener())
        return replacementOpener() (file.getFullPathName());

    return file.startAsProcess();
}
#endif

} // namespace SystemOpener
} // namespace ORV
