// The command lines of vsthost, the validator and the benchmarks: what each
// kind of option accepts, and that a refusal names the argument and stops.

#include <vsthost/CommandLine.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// The number starts at -1.0, outside the 0 to 10 that --number accepts, so a value that was never
// stored can't pass for a parsed one.
struct Parsed
{
    bool flag = false;
    std::string text;
    std::vector<std::string> list;
    double number = -1.0;
    long long integer = -1;
    std::vector<std::string> positional;
};

bool parse (const std::vector<std::string>& arguments, Parsed& parsed, std::string& error)
{
    // The options write straight into parsed, so the list is built anew for each call. Both ends
    // of a range belong to it: -5 is accepted for --integer, 6 is not.
    const std::vector<vsthost::CommandOption> options{
        vsthost::flagOption ("--flag", parsed.flag),
        vsthost::textOption ("--text", parsed.text),
        vsthost::listOption ("--item", parsed.list),
        vsthost::numberOption ("--number", 0.0, 10.0, [&parsed] (double x)
                               { parsed.number = x; }),
        vsthost::integerOption ("--integer", -5, 5, [&parsed] (long long n)
                                { parsed.integer = n; })};

    auto takeTwo = [&parsed] (const std::string& argument)
    {
        // Stored before the count is checked: with a, b, c the third is already in the list (size
        // 3) when false is returned and the parser refuses it.
        parsed.positional.push_back (argument);
        return parsed.positional.size() <= 2;
    };

    return vsthost::parseCommandLine (arguments, options, error, takeTwo);
}

} // namespace

TEST (CommandLine, AcceptsEachKindOfOptionInAnyOrder)
{
    Parsed parsed;
    std::string error;
    ASSERT_TRUE (parse ({"a", "--integer", "-5", "--item", "x", "--flag", "--number", "2.5e0", "b", "--item", "--flag", "--text", ""},
                        parsed, error))
        << error;

    EXPECT_TRUE (parsed.flag);
    EXPECT_EQ (parsed.text, "");
    EXPECT_EQ (parsed.list, (std::vector<std::string>{"x", "--flag"})) << "an option's value is taken as it is";
    EXPECT_EQ (parsed.number, 2.5);
    EXPECT_EQ (parsed.integer, -5);
    EXPECT_EQ (parsed.positional, (std::vector<std::string>{"a", "b"}));
}

TEST (CommandLine, RefusesWhatItCannotTake)
{
    struct Case
    {
        std::vector<std::string> arguments;
        const char* error;
    };

    // A lone dash is refused although takeTwo still has room, so it doesn't count as a positional
    // argument. NaN compares false with both bounds, so a check that only asks whether a value is
    // below 0 or above 10 would let it in.
    const Case cases[] = {
        {{"--bogus"}, "unexpected argument: --bogus"},
        {{"-"}, "unexpected argument: -"},
        {{"a", "b", "c"}, "unexpected argument: c"},
        {{"--text"}, "--text needs a value"},
        {{"--number", "10.5"}, "bad value for --number: 10.5"},
        {{"--number", "-0.1"}, "bad value for --number: -0.1"},
        {{"--number", "nan"}, "bad value for --number: nan"},
        {{"--number", "inf"}, "bad value for --number: inf"},
        {{"--number", "1x"}, "bad value for --number: 1x"},
        {{"--number", ""}, "bad value for --number: "},
        {{"--integer", "1.5"}, "bad value for --integer: 1.5"},
        {{"--integer", "6"}, "bad value for --integer: 6"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::PrintToString (c.arguments));
        // New for each case, or positionals from an earlier one would use up the two that takeTwo
        // allows.
        Parsed parsed;
        std::string error;
        EXPECT_FALSE (parse (c.arguments, parsed, error));
        EXPECT_EQ (error, c.error);
    }

    // An option's own explanation comes through, and nothing after the refusal is read.
    Parsed parsed;
    std::string error;
    const std::vector<vsthost::CommandOption> options{
        {"--even", true, [] (const std::string& value, std::string& why)
         {
             // Set for even values too: 4 leaves a text here but is accepted, and parsing goes on.
             // The text matters only when false is returned.
             why = value + " is odd";
             // A digit's character code has the digit's parity: '4' is 52, '7' is 55. The value
             // must not be empty, as back() needs a character.
             return value.back() % 2 == 0;
         }},
        vsthost::flagOption ("--flag", parsed.flag)};

    EXPECT_FALSE (vsthost::parseCommandLine ({"--even", "4", "--even", "7", "--flag"}, options, error));
    EXPECT_EQ (error, "7 is odd");
    EXPECT_FALSE (parsed.flag);
}
