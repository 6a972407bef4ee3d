#pragma once

// The command lines of the test host's programs (vsthost, the validator, the
// benchmarks): options looked up in a table, numbers read whole.

#include <functional>
#include <string>
#include <vector>

namespace vsthost
{

/** The whole of `text` as a finite number; false for anything else. */
bool parseNumber (const std::string& text, double& result);

/** One option of a command line. `apply` receives the option's value (empty
    for a flag) and returns false when it is not acceptable; it may set the
    error text, else a general one is given. */
struct CommandOption
{
    std::string name;
    bool takesValue = false;
    std::function<bool (const std::string& value, std::string& error)> apply;
};

/** A flag: sets `target` when given. */
CommandOption flagOption (std::string name, bool& target);

/** An option with a value of any text. */
CommandOption textOption (std::string name, std::string& target);

/** An option whose values are collected, one each time it is given. */
CommandOption listOption (std::string name, std::vector<std::string>& target);

/** A number in [minimum, maximum]. */
CommandOption numberOption (std::string name, double minimum, double maximum, std::function<void (double)> set);

/** A whole number in [minimum, maximum]. */
CommandOption integerOption (std::string name, double minimum, double maximum, std::function<void (long long)> set);

/** Applies `arguments` in turn: each one that names an option, with the value
    after it where the option takes one. Anything else goes to `positional`
    (when given), which returns false to refuse it. Returns false, with
    `error` set, at the first argument refused, unknown option or missing or
    bad value. */
bool parseCommandLine (const std::vector<std::string>& arguments, const std::vector<CommandOption>& options, std::string& error,
                       const std::function<bool (const std::string&)>& positional = {});

} // namespace vsthost
