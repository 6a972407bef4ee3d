// vsthost: describe a VST 2 plug-in, render a WAV file through it, validate it,
// or open its editor in an X window and take a screenshot.

#include "vsthost/AudioThread.h"
#include "vsthost/CommandLine.h"
#include "vsthost/EditorWindow.h"
#include "vsthost/Image.h"
#include "vsthost/Plugin.h"
#include "vsthost/Process.h"
#include "vsthost/Render.h"

#include "ValidateMain.h"

#include <sndfile.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{

// Shown by usageError(), by main() for help, an unknown command or no command, and after the
// validate command returns 2. It repeats values that are set elsewhere in the code (the 48 kHz
// rate and blocks of 512 in openEditor(), the default of one second in EditorOptions), so a change
// there needs the same change here.
const char* usage =
    "usage:\n"
    "  vsthost describe PLUGIN\n"
    "  vsthost render PLUGIN IN.wav OUT.wav [--rate HZ] [--block N] [--double]\n"
    "                 [--program N] [--param ID=VALUE ...]\n"
    "  vsthost editor PLUGIN [--screenshot OUT.png] [--seconds N] [--tone DBFS]\n"
    "                 [--program N] [--param ID=VALUE ...] [--own-display]\n"
    "  vsthost compare A B [--area X,Y,W,H] [--mean T] [--max T]\n"
    "  vsthost with-display -- PROGRAM [ARGS ...]\n"
    "  vsthost validate PLUGIN [--strictness 1..10] [--seed S]\n"
    "                 [--known-failure CASE ...] [--case CASE ...]\n"
    "\n"
    "render: mono or stereo input feeds the plug-in's first inputs, further inputs\n"
    "(a side-chain) get silence; all outputs are written as 32-bit float WAV.\n"
    "--rate sets the rate the plug-in runs at (default: the input file's rate).\n"
    "--param ID is a parameter name or index, VALUE is normalised (0..1);\n"
    "parameters are set after the program. The program is applied after one\n"
    "discarded block of silence (a plug-in may ignore program changes that\n"
    "arrive before its first processed block).\n"
    "\n"
    "editor: opens the editor in an X window at (0,0) of $DISPLAY (or of an Xvfb\n"
    "server of its own with --own-display) while audio runs in real time at\n"
    "48 kHz in blocks of 512: silence, or with --tone a 1 kHz sine peaking at DBFS\n"
    "(0 or less) into the first two inputs. After --seconds (default 1) it takes\n"
    "a screenshot once the window stops changing, PNG or BMP by the file name.\n"
    "\n"
    "compare: the mean absolute difference per channel and the largest difference\n"
    "(0..255) of two PNG or BMP images, or of an area of A and the whole of B;\n"
    "fails if the sizes differ or --mean / --max is exceeded.\n"
    "\n"
    "with-display: runs PROGRAM with DISPLAY set to an Xvfb server of its own,\n"
    "ended when PROGRAM ends.\n"
    "\n"
    "validate: runs the host-level cases on the plug-in, one line each, and ends\n"
    "with \"N passed, M failed\"; exits 1 if a case failed. Strictness 1..10 sets\n"
    "how long and how often each case runs (default 5); the seed repeats a run.\n"
    "--known-failure: a case (by the start of its name) expected to fail for now;\n"
    "--case: only the cases whose names start so.\n";

/** Prints a failure; returns the exit status 1. */
int fail (const std::string& error)
{
    // The text goes through "%s" because it can hold paths and parameter names from the command
    // line; a percent sign in one of those must not be read as a format.
    std::fprintf (stderr, "vsthost: %s\n", error.c_str());
    return 1;
}

/** Prints what was wrong with the command line and the usage; returns the exit status 2. */
int usageError (const std::string& error)
{
    // Status 2 keeps a wrong command line apart from status 1, which fail() gives when the command
    // line was fine but the work failed.
    std::fprintf (stderr, "vsthost: %s\n\n%s", error.c_str(), usage);
    return 2;
}

// Names a VST 2 plug-in category. The position in the table is the category's number, so the order
// must stay as it is: 2 gives "synth", 11 gives "generator", and 12 or a negative number gives
// "?".
const char* categoryName (int category)
{
    static const char* names[] = {"unknown", "effect", "synth", "analysis", "mastering", "spatialiser",
                                  "room fx", "surround fx", "restoration", "offline process", "shell", "generator"};
    return category >= 0 && category < (int) (sizeof (names) / sizeof (names[0])) ? names[category] : "?";
}

// Joins the names of the flags that are set with single spaces: an effect with an editor that
// processes single precision only gives "editor replacing". The result is empty if none is set.
std::string flagNames (const vsthost::Plugin& plugin)
{
    std::string text;
    auto add = [&text] (bool on, const char* name)
    {
        // The separator is written before a name, and only when something is already there, so the
        // text has no space at either end.
        if (on)
            text += (text.empty() ? "" : " ") + std::string (name);
    };

    add (plugin.hasEditor(), "editor");
    add (plugin.canReplacing(), "replacing");
    add (plugin.canDoubleReplacing(), "double-replacing");
    add (plugin.programsAreChunks(), "program-chunks");
    add (plugin.isSynth(), "synth");
    add (plugin.noSoundInStop(), "no-sound-in-stop");
    return text;
}

// Prints one line for each input or output pin. The count comes from the effect record, but a
// plug-in may refuse to describe a pin; that pin is left out and the others keep their own index.
void printPins (const vsthost::Plugin& plugin, bool inputs)
{
    const int count = inputs ? plugin.getNumInputs() : plugin.getNumOutputs();

    for (int i = 0; i < count; ++i)
    {
        const auto pin = inputs ? plugin.getInputProperties (i) : plugin.getOutputProperties (i);

        if (!pin)
            continue;

        std::printf ("  %s %d: \"%s\" (\"%s\") flags 0x%x arrangement %d\n", inputs ? "input " : "output", i,
                     pin->label.c_str(), pin->shortLabel.c_str(), (unsigned) pin->flags, pin->arrangementType);
    }
}

// Prints what the plug-in says about itself straight after loading. It is neither prepared nor
// resumed here, so the values are those it has before a sample rate or block size has been set.
int describe (const std::string& path)
{
    std::string error;
    auto plugin = vsthost::Plugin::load (path, &error);

    if (plugin == nullptr)
        return fail (error);

    const auto id = plugin->getUniqueId();
    std::printf ("effect name:    %s\n", plugin->getEffectName().c_str());
    std::printf ("vendor:         %s\n", plugin->getVendorString().c_str());
    std::printf ("product:        %s\n", plugin->getProductString().c_str());
    std::printf ("vendor version: %d (0x%x)\n", plugin->getVendorVersion(), (unsigned) plugin->getVendorVersion());
    std::printf ("VST version:    %d\n", plugin->getVstVersion());
    std::printf ("unique ID:      '%s' (0x%08x)\n", vsthost::Plugin::fourCharCode (id).c_str(), (unsigned) id);
    std::printf ("version:        %d (0x%x)\n", plugin->getVersion(), (unsigned) plugin->getVersion());
    std::printf ("category:       %d (%s)\n", plugin->getCategory(), categoryName (plugin->getCategory()));
    std::printf ("flags:          0x%x (%s)\n", (unsigned) plugin->getFlags(), flagNames (*plugin).c_str());
    std::printf ("channels:       %d in, %d out\n", plugin->getNumInputs(), plugin->getNumOutputs());
    std::printf ("initial delay:  %d\n", plugin->getInitialDelay());
    std::printf ("tail size:      %d\n", plugin->getTailSize());
    std::printf ("keys required:  %d\n", plugin->keysRequired() ? 1 : 0);

    std::printf ("can do:\n");
    // The answers are printed as the plug-in gives them: 1 yes, -1 no, 0 don't know.
    for (const char* capability : {"sendVstEvents", "sendVstMidiEvent", "receiveVstEvents", "receiveVstMidiEvent",
                                   "receiveVstTimeInfo", "offline", "midiProgramNames", "bypass"})
        std::printf ("  %-20s %d\n", capability, plugin->canDo (capability));

    std::printf ("pins:\n");
    printPins (*plugin, true);
    printPins (*plugin, false);

    std::printf ("parameters: %d\n", plugin->getNumParameters());
    // Parameter names are quoted before they are padded to the column, so spaces at the end of a
    // name stay visible. The index in the first column can be given to --param in place of the
    // name.
    for (int i = 0; i < plugin->getNumParameters(); ++i)
        std::printf ("  %3d  %-24s %-16s %-8s value %.6f%s\n", i, ("\"" + plugin->getParameterName (i) + "\"").c_str(),
                     plugin->getParameterDisplay (i).c_str(), plugin->getParameterLabel (i).c_str(),
                     (double) plugin->getParameter (i), plugin->canBeAutomated (i) ? "" : "  (not automatable)");

    const int current = plugin->getProgram();
    std::printf ("programs: %d (current %d)\n", plugin->getNumPrograms(), current);
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        std::printf ("  %3d  %s%s\n", i, plugin->getProgramName (i).c_str(), i == current ? "  *" : "");

    return 0;
}

//==============================================================================
/** What render and editor set up before they start: a program (-1: none) and
    parameters by name or index, normalised values. */
struct Settings
{
    int program = -1;
    std::vector<std::pair<std::string, float>> parameters;
};

// Builds the options that render and editor have in common. The handlers keep a reference to
// `settings`, so it must still exist when the command line is parsed.
std::vector<vsthost::CommandOption> settingsOptions (Settings& settings)
{
    return {vsthost::integerOption ("--program", 0, 1.0e6, [&settings] (long long n)
                                    { settings.program = (int) n; }),
            {"--param", true, [&settings] (const std::string& assignment, std::string& error)
             {
                 // The last '=' splits the text, so a parameter name may contain one itself:
                 // "A=B=0.5" sets "A=B" to 0.5. With '=' in first place there is no name, and the
                 // argument is refused.
                 const auto equals = assignment.rfind ('=');
                 double number = 0.0;

                 if (equals == std::string::npos || equals == 0 || !vsthost::parseNumber (assignment.substr (equals + 1), number))
                 {
                     error = "--param wants ID=VALUE, got \"" + assignment + "\"";
                     return false;
                 }

                 settings.parameters.emplace_back (assignment.substr (0, equals), (float) number);
                 return true;
             }}};
}

/** Parses the arguments after the command's fixed ones: `options` and the settings' options. */
bool parseOptions (int argc, char** argv, int first, std::vector<vsthost::CommandOption> options, Settings& settings, std::string& error)
{
    // `options` is taken by value so that the shared options can be added to the command's own
    // before parsing. `first` must not exceed argc; both callers check the number of arguments
    // before they get here.
    for (auto& option : settingsOptions (settings))
        options.push_back (std::move (option));

    return vsthost::parseCommandLine (std::vector<std::string> (argv + first, argv + argc), options, error);
}

// What the render command was asked to do. A `rate` of 0 means that none was given, and render()
// then takes the input file's rate. `block` is used three times: for prepare(), for the discarded
// block before a program change and for the render itself.
struct RenderOptions
{
    std::string pluginPath, inputPath, outputPath;
    double rate = 0.0;
    int block = 512;
    bool useDouble = false;
    Settings settings;
};

bool parseRenderOptions (int argc, char** argv, RenderOptions& options, std::string& error)
{
    // The program name, the command and three paths make five arguments; the options start at
    // index 5.
    if (argc < 5)
    {
        error = "render needs PLUGIN IN.wav OUT.wav";
        return false;
    }

    options.pluginPath = argv[2];
    options.inputPath = argv[3];
    options.outputPath = argv[4];

    return parseOptions (argc, argv, 5,
                         {vsthost::flagOption ("--double", options.useDouble),
                          vsthost::numberOption ("--rate", 1.0, 1.0e7, [&options] (double rate)
                                                 { options.rate = rate; }),
                          vsthost::integerOption ("--block", 1, 1 << 20, [&options] (long long n)
                                                  { options.block = (int) n; })},
                         options.settings, error);
}

// Finds a parameter by name first and by index second, so a parameter that is really called "2"
// wins over the one at index 2. Returns -1 if neither fits.
int findParameter (const vsthost::Plugin& plugin, const std::string& id)
{
    const int byName = plugin.findParameter (id);

    if (byName >= 0)
        return byName;

    double number = 0.0;

    // The range is tested before the cast, so a huge number is never converted to int. The last
    // test refuses fractions: 2.5 becomes 2, which no longer equals 2.5. With three parameters, 2
    // is the highest index accepted.
    if (vsthost::parseNumber (id, number) && number >= 0.0 && number < plugin.getNumParameters() && (double) (int) number == number)
        return (int) number;

    return -1;
}

// Some plug-ins ignore a program change that arrives before their first
// processed block, as hosts send one while loading a project; one block of
// silence, discarded, comes first. Parameters follow the program.
bool applySettings (vsthost::Plugin& plugin, int block, const Settings& settings, std::string& error)
{
    // Programs count from 0, so with 3 programs the highest is 2. The value -1 (no program wanted)
    // passes this test even for a plug-in without programs. It comes before any processing, so a
    // wrong number leaves the plug-in as it was.
    if (settings.program >= plugin.getNumPrograms())
    {
        error = "program " + std::to_string (settings.program) + " out of range (the plug-in has " + std::to_string (plugin.getNumPrograms()) + ")";
        return false;
    }

    if (settings.program >= 0)
    {
        // The same buffers serve as inputs and outputs, so there must be enough for the larger
        // count: with 4 inputs and 2 outputs, 4 are made. What the plug-in writes into them is
        // dropped at the end of this block.
        std::vector<std::vector<float>> silence ((size_t) std::max (plugin.getNumInputs(), plugin.getNumOutputs()),
                                                 std::vector<float> ((size_t) block, 0.0f));
        std::vector<float*> pointers;
        for (auto& channel : silence)
            pointers.push_back (channel.data());

        plugin.process (pointers.data(), pointers.data(), block);
        plugin.setProgram (settings.program);
    }

    // Applied in the order given, so of two values for one parameter the later stays. An unknown
    // name ends the loop with the earlier values already set; both callers then give up on the
    // plug-in.
    for (const auto& [id, value] : settings.parameters)
    {
        const int index = findParameter (plugin, id);

        if (index < 0)
        {
            error = "no parameter \"" + id + "\"";
            return false;
        }

        plugin.setParameter (index, value);
    }

    return true;
}

// Reads the whole file into memory and splits it into one vector per channel. libsndfile converts
// the file's sample format to Sample, so integer and float files both work.
template <typename Sample>
vsthost::Channels<Sample> readFrames (SNDFILE* file, const SF_INFO& info)
{
    // The sf_readf_ functions count in frames, not samples, so the buffer needs frames times
    // channels: 1000 stereo frames take 2000 samples.
    std::vector<Sample> interleaved ((std::size_t) info.frames * (std::size_t) info.channels);

    if constexpr (std::is_same_v<Sample, float>)
        sf_readf_float (file, interleaved.data(), info.frames);
    else
        sf_readf_double (file, interleaved.data(), info.frames);

    vsthost::Channels<Sample> channels ((std::size_t) info.channels, std::vector<Sample> ((std::size_t) info.frames));

    // A file stores the samples of one frame side by side: in stereo, channel 1 of frame 3 is at 3
    // * 2 + 1 = 7.
    for (std::size_t f = 0; f < (std::size_t) info.frames; ++f)
        for (std::size_t c = 0; c < (std::size_t) info.channels; ++c)
            channels[c][f] = interleaved[f * (std::size_t) info.channels + c];

    return channels;
}

// Writes the channels as one interleaved 32-bit float WAV; samples of a double precision render
// are converted by libsndfile as they are written. The channels must all have the same length, as
// those from vsthost::render do, because the first one's length is used for all.
template <typename Sample>
bool writeFrames (const std::string& path, const vsthost::Channels<Sample>& channels, double rate, std::string& error)
{
    // This must come first: channels.front() below needs at least one channel.
    if (channels.empty())
    {
        error = "the plug-in has no outputs";
        return false;
    }

    SF_INFO info{};
    // The header holds a whole number, so the rate is rounded to the nearest: 47999.6 becomes
    // 48000, where a plain cast would give 47999.
    info.samplerate = (int) (rate + 0.5);
    info.channels = (int) channels.size();
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

    SNDFILE* file = sf_open (path.c_str(), SFM_WRITE, &info);

    if (file == nullptr)
    {
        error = "can't write " + path + ": " + sf_strerror (nullptr);
        return false;
    }

    const auto frames = channels.front().size();
    std::vector<Sample> interleaved (frames * channels.size());

    for (std::size_t f = 0; f < frames; ++f)
        for (std::size_t c = 0; c < channels.size(); ++c)
            interleaved[f * channels.size() + c] = channels[c][f];

    sf_count_t written = 0;

    if constexpr (std::is_same_v<Sample, float>)
        written = sf_writef_float (file, interleaved.data(), (sf_count_t) frames);
    else
        written = sf_writef_double (file, interleaved.data(), (sf_count_t) frames);

    // Closed before the count is checked, so that the file is released on the failing path too.
    sf_close (file);

    if (written != (sf_count_t) frames)
    {
        error = "short write to " + path;
        return false;
    }

    return true;
}

// Does the render in one sample type from reading to writing. The type of the channels selects the
// plug-in's process call, so Sample has to match the precision that render() set with prepare().
// `file` stays owned by the caller.
template <typename Sample>
int renderWith (vsthost::Plugin& plugin, SNDFILE* file, const SF_INFO& info, const RenderOptions& options, double rate)
{
    const auto input = readFrames<Sample> (file, info);
    const auto output = vsthost::render (plugin, input, vsthost::BlockPlan::fixed (options.block));
    // All audio has been rendered by now, so the plug-in is suspended before the slower work on
    // the file begins.
    plugin.suspend();

    std::string error;
    return writeFrames (options.outputPath, output, rate, error) ? 0 : fail (error);
}

int render (const RenderOptions& options)
{
    SF_INFO info{};
    // libsndfile wants `info` zeroed when it opens a file for reading and fills it in. The deleter
    // closes the file on every return below, and isn't called if opening failed. The input is
    // opened before the plug-in is loaded, so a wrong path is reported without running any plug-in
    // code.
    const std::unique_ptr<SNDFILE, int (*) (SNDFILE*)> file (sf_open (options.inputPath.c_str(), SFM_READ, &info), sf_close);

    if (file == nullptr)
        return fail ("can't read " + options.inputPath + ": " + sf_strerror (nullptr));

    std::string error;
    auto plugin = vsthost::Plugin::load (options.pluginPath, &error);

    if (plugin == nullptr)
        return fail (error);

    // The signal is not resampled. One second of 44.1 kHz input with --rate 48000 is still 44100
    // samples, which the output file, marked 48 kHz, plays in about 0.92 seconds.
    const double rate = options.rate > 0.0 ? options.rate : (double) info.samplerate;
    const auto precision = options.useDouble ? vsthost::Precision::doublePrecision : vsthost::Precision::single;

    if (!plugin->prepare (rate, options.block, precision))
        return fail (std::string ("the plug-in doesn't process in ") + (options.useDouble ? "double" : "single") + " precision");

    // After prepare(), since a program change needs a processed block first and the plug-in must
    // be resumed for that.
    if (!applySettings (*plugin, options.block, options.settings, error))
        return fail (error);

    return options.useDouble ? renderWith<double> (*plugin, file.get(), info, options, rate)
                             : renderWith<float> (*plugin, file.get(), info, options, rate);
}

//==============================================================================
struct EditorOptions
{
    std::string pluginPath, screenshotPath;
    double seconds = 1.0;
    bool tone = false;
    double toneDbfs = -6.0;
    bool ownDisplay = false;
    Settings settings;
};

bool parseEditorOptions (int argc, char** argv, EditorOptions& options, std::string& error)
{
    if (argc < 3)
    {
        error = "editor needs PLUGIN";
        return false;
    }

    options.pluginPath = argv[2];

    return parseOptions (argc, argv, 3,
                         {vsthost::textOption ("--screenshot", options.screenshotPath),
                          vsthost::numberOption ("--seconds", 0.0, 3600.0, [&options] (double seconds)
                                                 { options.seconds = seconds; }),
                          vsthost::numberOption ("--tone", -1000.0, 0.0, [&options] (double dbfs)
                                                 {
                                                     options.tone = true;
                                                     options.toneDbfs = dbfs; }),
                          vsthost::flagOption ("--own-display", options.ownDisplay)},
                         options.settings, error);
}

// Runs the editor on this thread, which plays the host's user-interface thread, while AudioThread
// drives the plug-in's processing. Objects go in the reverse order of their declaration: the
// window first, then the audio thread, the plug-in and last the server. An early return relies on
// this order too.
int openEditor (const EditorOptions& options)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    // The server, when there is one of our own, and the error handler both
    // come before the plug-in: its toolkit may talk to X as it loads.
    std::unique_ptr<vsthost::XvfbServer> server;
    std::string error;

    if (options.ownDisplay)
    {
        server = vsthost::XvfbServer::start (&error);

        if (server == nullptr)
            return fail (error);

        // Changes DISPLAY for the whole process, so that the plug-in's toolkit and EditorWindow
        // both reach the new server.
        server->makeCurrent();
    }

    vsthost::installXErrorHandler();

    auto plugin = vsthost::Plugin::load (options.pluginPath, &error);

    if (plugin == nullptr)
        return fail (error);

    plugin->prepare (sampleRate, blockSize);

    // Must come before audio.start(): setting a program processes a block on this thread, and the
    // plug-in would otherwise be in two process calls at once.
    if (!applySettings (*plugin, blockSize, options.settings, error))
        return fail (error);

    vsthost::AudioThread audio (*plugin);
    vsthost::AudioThread::Options audioOptions;
    audioOptions.blockSize = blockSize;
    audioOptions.input = options.tone ? vsthost::AudioInput::sine (options.toneDbfs) : vsthost::AudioInput::silent();
    audio.start (audioOptions);

    auto window = vsthost::EditorWindow::open (*plugin, &error);

    if (window == nullptr)
        return fail (error);

    const auto rect = window->getInitialEditorRect();
    std::printf ("editor %dx%d on display %s\n", rect.width, rect.height, std::getenv ("DISPLAY") != nullptr ? std::getenv ("DISPLAY") : "(none)");

    // Converted to whole milliseconds, the rest cut off: 1.5 seconds pumps for 1500 ms. With 0 the
    // command goes on at once, and a screenshot still waits for the editor to paint.
    window->pump (std::chrono::milliseconds ((long) (options.seconds * 1000.0)));
    int result = 0;

    if (!options.screenshotPath.empty())
    {
        // Waits until two shots in a row are identical, but not for ever: an editor that keeps
        // moving, such as a meter with --tone, is taken as it looks at the timeout.
        const auto shot = window->screenshotWhenSettled();

        if (!vsthost::writeImage (shot, options.screenshotPath, &error))
        {
            // Only noted, not returned, so that the resizes and block counts are still printed and
            // the window is closed before the audio stops.
            result = fail (error);
        }
        else
        {
            // Counting stops at 100000, so an image with more colours than that is reported with
            // this number.
            std::printf ("screenshot %dx%d (%d colours) in %s\n", shot.width, shot.height, shot.countColours (100000),
                         options.screenshotPath.c_str());
        }
    }

    for (const auto& size : window->getResizes())
        std::printf ("resized to %dx%d\n", size.width, size.height);

    // The editor is closed while blocks are still being processed, as when a user closes it during
    // playback. The audio stops after that, and its figures are read last.
    window->close();
    audio.stop();
    std::printf ("%ld blocks processed (%ld late), last output peak %.4f\n", audio.getNumBlocks(), audio.getNumLateBlocks(),
                 (double) audio.getLastOutputPeak());
    return result;
}

//==============================================================================
// Compares two screenshots, or an area of the first with the whole second:
// prints the difference and fails when the sizes differ or a tolerance given
// is exceeded.
int compareImages (int argc, char** argv)
{
    if (argc < 4)
        return usageError ("compare needs A B");

    std::optional<vsthost::Rectangle> area;
    // The largest difference two 8-bit channels can have, so without --mean and --max any two
    // images of equal size pass and the command only reports.
    double meanTolerance = 255.0;
    int maxTolerance = 255;
    std::string error;

    const std::vector<vsthost::CommandOption> options{
        {"--area", true, [&area] (const std::string& value, std::string&)
         {
             vsthost::Rectangle parsed;

             // All four numbers must be there, and width and height must be above 0:
             // "10,20,300,200" is taken, "10,20,300" and "10,20,0,200" are refused.
             if (std::sscanf (value.c_str(), "%d,%d,%d,%d", &parsed.x, &parsed.y, &parsed.width, &parsed.height) != 4 || parsed.isEmpty())
                 return false;

             area = parsed;
             return true;
         }},
        vsthost::numberOption ("--mean", 0.0, 1.0e9, [&meanTolerance] (double t)
                               { meanTolerance = t; }),
        vsthost::integerOption ("--max", 0, 1.0e9, [&maxTolerance] (long long t)
                                { maxTolerance = (int) t; })};

    if (!vsthost::parseCommandLine (std::vector<std::string> (argv + 4, argv + argc), options, error))
        return usageError (error);

    const auto a = vsthost::readImage (argv[2], &error);
    // B is read only if A could be, so that `error` still holds the message about A when A is the
    // one that failed.
    const auto b = a ? vsthost::readImage (argv[3], &error) : std::nullopt;

    if (!a || !b)
        return fail (error);

    const auto difference = area ? vsthost::compareImages (*a, *area, *b) : vsthost::compareImages (*a, *b);

    if (!difference.sameSize)
        std::printf ("sizes differ: %dx%d%s against %dx%d\n", area ? area->width : a->width, area ? area->height : a->height,
                     area ? " (area)" : "", b->width, b->height);
    else
        std::printf ("%s\n", difference.describe().c_str());

    // isWithin() is also false when the sizes don't match, so that case exits with 1 however wide
    // the tolerances are.
    return difference.isWithin (meanTolerance, maxTolerance) ? 0 : 1;
}

// Runs a program with DISPLAY set to an X server of its own, for programs
// that can't start one themselves (a Windows host under Wine).
int withDisplay (int argc, char** argv)
{
    // The count is tested first, so argv[2] exists when it is compared. The "--" is required, and
    // everything after it goes to the program untouched, its own options included.
    if (argc < 4 || std::string (argv[2]) != "--")
        return usageError ("with-display needs -- PROGRAM [ARGS...]");

    std::string error;
    auto server = vsthost::XvfbServer::start (&error);

    if (server == nullptr)
        return fail (error);

    server->makeCurrent();
    const int result = vsthost::runProcess (std::vector<std::string> (argv + 3, argv + argc), &error);
    // The program's exit code becomes this command's own; a program ended by signal 15 gives 128 +
    // 15 = 143. Only a negative result, a program that could not be started, is reported as a
    // failure here. The server is still held at this point and ends on return.
    return result < 0 ? fail (error) : result;
}

} // namespace

// Picks the command from the first argument. The exit status is 0 for success, 1 for a failure and
// 2 for a wrong command line, except that with-display passes on its program's status. A describe
// with the wrong number of arguments matches nothing below and ends with the usage.
int main (int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";

    if (command == "describe" && argc == 3)
        return describe (argv[2]);

    if (command == "validate")
    {
        // The program name and the command are taken off, so the validator sees only its own
        // arguments.
        const auto status = validate::runValidateCommand (argc - 2, argv + 2);

        if (status == 2)
            std::fputs (usage, stderr);

        return status;
    }

    std::string error;

    if (command == "render")
    {
        RenderOptions options;
        return parseRenderOptions (argc, argv, options, error) ? render (options) : usageError (error);
    }

    if (command == "editor")
    {
        EditorOptions options;
        return parseEditorOptions (argc, argv, options, error) ? openEditor (options) : usageError (error);
    }

    if (command == "compare")
        return compareImages (argc, argv);

    if (command == "with-display")
        return withDisplay (argc, argv);

    // Help that was asked for goes to stdout with status 0, so it can be piped; otherwise the same
    // text goes to stderr with status 2.
    std::fputs (usage, command == "--help" || command == "-h" ? stdout : stderr);
    return command == "--help" || command == "-h" ? 0 : 2;
}
