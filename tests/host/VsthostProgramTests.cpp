// The vsthost program end to end: WAV in, plug-in, 32-bit float WAV out.

#ifdef KALVANE_VSTHOST_PROGRAM

#include "ThirdPartyPlugins.h"

#include <sndfile.h>

#include <cstdio>
#include <filesystem>

namespace hosttest
{
namespace
{

// Runs the vsthost command line program as a child process and judges it by its exit code, its
// printed text and the WAV file it writes. The fixture gives each test a temporary folder;
// writeWav puts the input there, runVsthost starts the program and captures its output, and
// readWav loads the rendered file for comparison with the input. Tests are skipped when the
// plug-in they need isn't found. Everything here is compiled only if KALVANE_VSTHOST_PROGRAM is
// defined, and that macro also gives the program to run.
struct CommandResult
{
    // Stays -1 when the pipe can't be opened, so a failed start can't look like success.
    int exitCode = -1;
    std::string output;
};

// Makes one shell word of any text. Nothing is special between single quotes except the quote
// itself, so each one closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'. Spaces, as in "Master Gain=0.25", then stay inside one argument.
std::string quoted (const std::string& text)
{
    std::string result = "'";

    for (char c : text)
        result += c == '\'' ? std::string ("'\\''") : std::string (1, c);

    return result + "'";
}

CommandResult runVsthost (const std::vector<std::string>& arguments)
{
    std::string command = quoted (KALVANE_VSTHOST_PROGRAM);

    for (const auto& argument : arguments)
        command += " " + quoted (argument);

    CommandResult result;
    // popen hands the command to a shell, hence the quoting. Its pipe carries standard output
    // alone, so standard error is merged in to let the tests find error messages too.
    FILE* pipe = ::popen ((command + " 2>&1").c_str(), "r");

    if (pipe == nullptr)
        return result;

    char buffer[4096];

    // Reads until the program closes its end; a line longer than the buffer simply arrives in
    // several pieces.
    while (std::fgets (buffer, sizeof (buffer), pipe) != nullptr)
        result.output += buffer;

    const int status = ::pclose (pipe);
    // pclose returns a wait status, not the exit code, which has to be extracted; an abnormal end
    // gives -1.
    result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    return result;
}

struct WavFile
{
    int sampleRate = 0;
    int format = 0;
    vsthost::Channels<float> channels;
};

// Needs at least one channel, and the others at least as long as the first, because channels[0]
// sets the frame count.
bool writeWav (const std::string& path, const vsthost::Channels<float>& channels, int sampleRate)
{
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = (int) channels.size();
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    SNDFILE* file = sf_open (path.c_str(), SFM_WRITE, &info);

    if (file == nullptr)
        return false;

    std::vector<float> interleaved;

    // Frames outside, channels inside: two channels are stored as L0 R0 L1 R1, the order
    // libsndfile expects.
    for (std::size_t f = 0; f < channels[0].size(); ++f)
        for (const auto& channel : channels)
            interleaved.push_back (channel[f]);

    sf_writef_float (file, interleaved.data(), (sf_count_t) channels[0].size());
    sf_close (file);
    return true;
}

// If the file can't be opened, wav is left untouched and false is returned.
bool readWav (const std::string& path, WavFile& wav)
{
    SF_INFO info{};
    SNDFILE* file = sf_open (path.c_str(), SFM_READ, &info);

    if (file == nullptr)
        return false;

    std::vector<float> interleaved ((std::size_t) (info.frames * info.channels));
    sf_readf_float (file, interleaved.data(), info.frames);
    sf_close (file);

    wav.sampleRate = info.samplerate;
    wav.format = info.format;
    wav.channels.assign ((std::size_t) info.channels, std::vector<float> ((std::size_t) info.frames));

    // Undoes the interleaving: with two channels, frame 3 of channel 1 is at 3 * 2 + 1 = 7.
    for (std::size_t f = 0; f < (std::size_t) info.frames; ++f)
        for (std::size_t c = 0; c < (std::size_t) info.channels; ++c)
            wav.channels[c][f] = interleaved[f * (std::size_t) info.channels + c];

    return true;
}

class VsthostProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and the test name keep tests and simultaneous runs out of each other's
        // files.
        folder = std::filesystem::temp_directory_path() / ("vsthost-test-" + std::to_string (::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories (folder);
    }

    void TearDown() override
    {
        // With an error code argument, remove_all reports a failed deletion there instead of
        // throwing out of TearDown.
        std::error_code ignored;
        std::filesystem::remove_all (folder, ignored);
    }

    std::string pathOf (const std::string& name) const { return (folder / name).string(); }

    std::filesystem::path folder;
};

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the helper and the test would carry on.
#define REQUIRE_PLUGIN(fact)                           \
    if (!fileExists (thirdPartyVstPath ((fact).file))) \
    GTEST_SKIP() << "plug-in not found: " << thirdPartyVstPath ((fact).file) << " -- " << installHint ((fact).package)

TEST_F (VsthostProgram, DescribePrintsIdentityAndParameters)
{
    REQUIRE_PLUGIN (zamComp());
    const auto result = runVsthost ({"describe", thirdPartyVstPath (zamComp().file)});

    EXPECT_EQ (result.exitCode, 0) << result.output;
    EXPECT_NE (result.output.find ("effect name:    ZamComp"), std::string::npos) << result.output;
    EXPECT_NE (result.output.find ("'ZCMP'"), std::string::npos) << result.output;
    EXPECT_NE (result.output.find ("2 in, 1 out"), std::string::npos) << result.output;
    EXPECT_NE (result.output.find ("\"Makeup\""), std::string::npos) << result.output;
}

TEST_F (VsthostProgram, RenderAppliesParametersByNameOrIndexAndWritesFloatWav)
{
    REQUIRE_PLUGIN (zamEq2());
    const vsthost::Channels<float> input{sine<float> (997.0, 44100.0, 44100, 0.1)};
    ASSERT_TRUE (writeWav (pathOf ("in.wav"), input, 44100));

    // "Master Gain" is parameter 10, -12..12 dB: 0.25 is -6 dB, 0.875 is +9 dB.
    struct Case
    {
        std::vector<std::string> options;
        double expectedGainDb;
        int expectedRate;
    };

    for (const auto& [options, expectedGainDb, expectedRate] :
         {Case{{"--param", "Master Gain=0.25"}, -6.0, 44100},
          Case{{"--param", "10=0.875", "--block", "100"}, 9.0, 44100},
          Case{{"--param", "master gain=0.25", "--rate", "96000"}, -6.0, 96000}})
    {
        std::vector<std::string> arguments{"render", thirdPartyVstPath (zamEq2().file), pathOf ("in.wav"), pathOf ("out.wav")};
        arguments.insert (arguments.end(), options.begin(), options.end());
        // options[1] is the text after --param, which differs in every case and so identifies the
        // failing one.
        SCOPED_TRACE (options[1]);

        const auto result = runVsthost (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.output;

        WavFile output;
        ASSERT_TRUE (readWav (pathOf ("out.wav"), output));
        EXPECT_EQ (output.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        EXPECT_EQ (output.sampleRate, expectedRate);
        ASSERT_EQ (output.channels.size(), 1u);
        // The length stays at 44100 samples even in the 96000 Hz case: --rate is expected to
        // change the processing rate and the file's header, not to resample.
        ASSERT_EQ (output.channels[0].size(), input[0].size());
        // The level ratio gives the gain: about 0.501 is -6 dB and about 2.818 is +9 dB.
        EXPECT_NEAR (gainToDecibels (rms (output.channels[0], 22050) / rms (input[0], 22050)), expectedGainDb, 0.01);
    }
}

TEST_F (VsthostProgram, MonoInputFeedsTheFirstInputAndTheRestGetSilence)
{
    // 3 Band EQ has two inputs and passes each to its output at the defaults.
    REQUIRE_PLUGIN (threeBandEq());
    const vsthost::Channels<float> input{sine<float> (440.0, 48000.0, 24000, 0.5)};
    ASSERT_TRUE (writeWav (pathOf ("mono.wav"), input, 48000));

    const auto result = runVsthost ({"render", thirdPartyVstPath (threeBandEq().file), pathOf ("mono.wav"), pathOf ("out.wav"), "--block", "64"});
    ASSERT_EQ (result.exitCode, 0) << result.output;

    WavFile output;
    ASSERT_TRUE (readWav (pathOf ("out.wav"), output));
    ASSERT_EQ (output.channels.size(), 2u);
    EXPECT_LE (maxDifference (output.channels[0], input[0]), 1e-4); // 24-bit input
    // Exactly zero, with no tolerance: a mono signal copied to the second input, or left-over
    // buffer contents, would show up here.
    EXPECT_EQ (rms (output.channels[1]), 0.0);
}

TEST_F (VsthostProgram, BadUseFailsWithAMessage)
{
    REQUIRE_PLUGIN (zamEq2());
    const vsthost::Channels<float> input{std::vector<float> (100)};
    ASSERT_TRUE (writeWav (pathOf ("in.wav"), input, 48000));
    const auto plugin = thirdPartyVstPath (zamEq2().file);

    struct Case
    {
        std::vector<std::string> arguments;
        int exitCode;
        const char* message;
    };

    // Exit code 2 stands for a malformed command line, such as a missing output path or a block
    // size of 0. Exit code 1 stands for a well-formed request that can't be carried out, such as
    // an unknown parameter or an unreadable input file.
    for (const auto& [arguments, exitCode, message] :
         {Case{{}, 2, "usage"},
          Case{{"render", plugin, pathOf ("in.wav")}, 2, "needs"},
          Case{{"render", plugin, pathOf ("in.wav"), pathOf ("out.wav"), "--block", "0"}, 2, "--block"},
          Case{{"render", plugin, pathOf ("in.wav"), pathOf ("out.wav"), "--param", "Nope=0.5"}, 1, "no parameter"},
          Case{{"render", plugin, pathOf ("in.wav"), pathOf ("out.wav"), "--program", "5"}, 1, "out of range"},
          Case{{"render", plugin, pathOf ("in.wav"), pathOf ("out.wav"), "--double"}, 1, "double"},
          Case{{"render", plugin, pathOf ("missing.wav"), pathOf ("out.wav")}, 1, "can't read"},
          Case{{"describe", pathOf ("in.wav")}, 1, ""}})
    {
        // back() on an empty vector is undefined, so the case without arguments needs its own
        // label.
        SCOPED_TRACE (arguments.empty() ? "(none)" : arguments.back());
        const auto result = runVsthost (arguments);
        EXPECT_EQ (result.exitCode, exitCode) << result.output;
        EXPECT_NE (result.output.find (message), std::string::npos) << result.output;
    }
}

} // namespace
} // namespace hosttest

#endif
