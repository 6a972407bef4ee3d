/*
 * Walks the arguments in order, matches them against a table of options and hands each option's
 * value to its apply function. The factory functions build the table entries; those given a target
 * keep a reference to it, so the variable must outlive them. parseCommandLine() stops at the first
 * failure, and options applied before it keep their effect.
 */
#include "vsthost/CommandLine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vsthost
{

// Succeeds only if strtod consumes the whole text and the number is finite: "2.5" passes, while
// "2.5x", "inf" and "" do not. result is overwritten even on failure.
bool parseNumber (const std::string& text, double& result)
{
    char* end = nullptr;
    result = std::strtod (text.c_str(), &end);
    return !text.empty() && end != nullptr && *end == 0 && std::isfinite (result);
}

CommandOption flagOption (std::string name, bool& target)
{
    return {std::move (name), false, [&target] (const std::string&, std::string&)
            {
                target = true;
                return true;
            }};
}

CommandOption textOption (std::string name, std::string& target)
{
    return {std::move (name), true, [&target] (const std::string& value, std::string&)
            {
                target = value;
                return true;
            }};
}

CommandOption listOption (std::string name, std::vector<std::string>& target)
{
    return {std::move (name), true, [&target] (const std::string& value, std::string&)
            {
                target.push_back (value);
                return true;
            }};
}

namespace
{
// Both limits are allowed. With 1 to 8 and wholeOnly, "8" passes, while "9" and "2.5" are refused
// before set is called.
CommandOption numericOption (std::string name, double minimum, double maximum, bool wholeOnly, std::function<void (double)> set)
{
    return {std::move (name), true, [minimum, maximum, wholeOnly, set = std::move (set)] (const std::string& value, std::string&)
            {
                double number = 0.0;

                if (!parseNumber (value, number) || number < minimum || number > maximum || (wholeOnly && number != std::floor (number)))
                    return false;

                set (number);
                return true;
            }};
}
} // namespace

CommandOption numberOption (std::string name, double minimum, double maximum, std::function<void (double)> set)
{
    return numericOption (std::move (name), minimum, maximum, false, std::move (set));
}

CommandOption integerOption (std::string name, double minimum, double maximum, std::function<void (long long)> set)
{
    // The whole-number test has already passed, so the cast drops no fraction; the limits must fit
    // in a long long.
    return numericOption (std::move (name), minimum, maximum, true, [set = std::move (set)] (double number)
                          { set ((long long) number); });
}

bool parseCommandLine (const std::vector<std::string>& arguments, const std::vector<CommandOption>& options, std::string& error,
                       const std::function<bool (const std::string&)>& positional)
{
    for (std::size_t i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];
        const auto option = std::find_if (options.begin(), options.end(),
                                          [&argument] (const CommandOption& o)
                                          { return o.name == argument; });

        if (option == options.end())
        {
            // Text starting with a dash never reaches positional, so a mistyped option is reported
            // instead of being taken as a file name or the like.
            if (argument.empty() || argument[0] == '-' || !positional || !positional (argument))
            {
                error = "unexpected argument: " + argument;
                return false;
            }

            continue;
        }

        if (option->takesValue && i + 1 == arguments.size())
        {
            error = argument + " needs a value";
            return false;
        }

        // Advancing i consumes the value, so it is not looked up as an option even if it starts
        // with a dash.
        const std::string value = option->takesValue ? arguments[++i] : std::string();

        if (std::string why; !option->apply (value, why))
        {
            error = why.empty() ? "bad value for " + argument + ": " + value : why;
            return false;
        }
    }

    return true;
}

} // namespace vsthost
