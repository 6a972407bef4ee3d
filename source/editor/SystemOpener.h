#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace ORV
{

/** Opens files and web addresses with the system's default application.

    On Linux the target reaches `xdg-open` as one argument of an argument list,
    never through a shell, so no character of a path or address can change
    what runs; elsewhere JUCE's own shell-open of a document is used.
    Message thread. */
namespace SystemOpener
{
/** Opens a web address in the default browser. */
void openUrl (const juce::URL& url);

/** Opens a document or folder with its default application. A file that
        is executable is never opened: opening it would run it. Returns false
        when nothing was started. */
bool openDocument (const juce::File& file);

/** Replaces what opens a target (a web address, or a file's full path)
        for the whole process, e.g. to record the targets in a test; an empty
        function restores the system's opener. */
void setOpener (std::function<bool (const juce::String& target)> opener);
} // namespace SystemOpener

} // namespace ORV
