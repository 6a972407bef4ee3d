// vsthost: describe a VST 2 plug-in, render a WAV file through it, validate it,
// or open its editor in an X window and take a screenshot.

#include "vsthost/AudioThread.h"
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

const char* categoryName (int category)
{
    static const char* names[] = {"unknown", "effect", "synth", "analysis", "mastering", "spatialiser",
                                  "room fx", "surround fx", "restoration", "offline process", "shell", "generator"};
    return category >= 0 && category < (int) (sizeof (names) / sizeof (names[0])) ? names[category] : "?";
}

std::string flagNames (const vsthost::Plugin& plugin)
{
    std::string text;
    auto add = [&text] (bool on, const char* name)
    {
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

int describe (const std::string& path)
{
    std::string error;
    auto plugin = vsthost::Plugin::load (path, &error);

    if (plugin == nullptr)
    {
        std::fprintf (stderr, "vsthost: %s\n", error.c_str());
        return 1;
    }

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
    for (const char* capability : {"sendVstEvents", "sendVstMidiEvent", "receiveVstEvents", "receiveVstMidiEvent",
                                   "receiveVstTimeInfo", "offline", "midiProgramNames", "bypass"})
        std::printf ("  %-20s %d\n", capability, plugin->canDo (capability));

    std::printf ("pins:\n");
    printPins (*plugin, true);
    printPins (*plugin, false);

    std::printf ("parameters: %d\n", plugin->getNumParameters());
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
struct RenderOptions
{
    std::string pluginPath, inputPath, outputPath;
    double rate = 0.0;
    int block = 512;
    bool useDouble = false;
    int program = -1;
    std::vector<std::pair<std::string, float>> parameters;
};

bool parseNumber (const std::string& text, double& result)
{
    char* end = nullptr;
    result = std::strtod (text.c_str(), &end);
    return !text.empty() && end != nullptr && *end == 0;
}

bool parseParameterAssignment (const std::string& assignment, std::vector<std::pair<std::string, float>>& parameters, std::string& error)
{
    const auto equals = assignment.rfind ('=');
    double number = 0.0;

    if (equals == std::string::npos || equals == 0 || !parseNumber (assignment.substr (equals + 1), number))
    {
        error = "--param wants ID=VALUE, got \"" + assignment + "\"";
        return false;
    }

    parameters.emplace_back (assignment.substr (0, equals), (float) number);
    return true;
}

bool parseRenderOptions (int argc, char** argv, RenderOptions& options, std::string& error)
{
    if (argc < 5)
    {
        error = "render needs PLUGIN IN.wav OUT.wav";
        return false;
    }

    options.pluginPath = argv[2];
    options.inputPath = argv[3];
    options.outputPath = argv[4];

    for (int i = 5; i < argc; ++i)
    {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        double number = 0.0;

        if (option == "--double")
        {
            options.useDouble = true;
        }
        else if (option == "--rate" && hasValue && parseNumber (argv[i + 1], number) && number > 0.0)
        {
            options.rate = number;
            ++i;
        }
        else if (option == "--block" && hasValue && parseNumber (argv[i + 1], number) && number >= 1.0)
        {
            options.block = (int) number;
            ++i;
        }
        else if (option == "--program" && hasValue && parseNumber (argv[i + 1], number) && number >= 0.0)
        {
            options.program = (int) number;
            ++i;
        }
        else if (option == "--param" && hasValue)
        {
            if (!parseParameterAssignment (argv[++i], options.parameters, error))
                return false;
        }
        else
        {
            error = "bad option or value: " + option;
            return false;
        }
    }

    return true;
}

int findParameter (const vsthost::Plugin& plugin, const std::string& id)
{
    const int byName = plugin.findParameter (id);

    if (byName >= 0)
        return byName;

    double number = 0.0;

    if (parseNumber (id, number) && number >= 0.0 && number < plugin.getNumParameters() && (double) (int) number == number)
        return (int) number;

    return -1;
}

// Some plug-ins ignore a program change that arrives before their first
// processed block, as hosts send one while loading a project; one block of
// silence, discarded, comes first. Parameters follow the program.
bool applySettings (vsthost::Plugin& plugin, int block, int program, const std::vector<std::pair<std::string, float>>& parameters,
                    std::string& error)
{
    if (program >= 0)
    {
        std::vector<std::vector<float>> silence ((size_t) std::max (plugin.getNumInputs(), plugin.getNumOutputs()),
                                                 std::vector<float> ((size_t) block, 0.0f));
        std::vector<float*> pointers;
        for (auto& channel : silence)
            pointers.push_back (channel.data());

        plugin.process (pointers.data(), pointers.data(), block);
        plugin.setProgram (program);
    }

    for (const auto& [id, value] : parameters)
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

template <typename Sample>
vsthost::Channels<Sample> readFrames (SNDFILE* file, const SF_INFO& info)
{
    std::vector<Sample> interleaved ((std::size_t) info.frames * (std::size_t) info.channels);

    if constexpr (std::is_same_v<Sample, float>)
        sf_readf_float (file, interleaved.data(), info.frames);
    else
        sf_readf_double (file, interleaved.data(), info.frames);

    vsthost::Channels<Sample> channels ((std::size_t) info.channels, std::vector<Sample> ((std::size_t) info.frames));

    for (std::size_t f = 0; f < (std::size_t) info.frames; ++f)
        for (std::size_t c = 0; c < (std::size_t) info.channels; ++c)
            channels[c][f] = interleaved[f * (std::size_t) info.channels + c];

    return channels;
}

template <typename Sample>
bool writeFrames (const std::string& path, const vsthost::Channels<Sample>& channels, double rate, std::string& error)
{
    if (channels.empty())
    {
        error = "the plug-in has no outputs";
        return false;
    }

    SF_INFO info{};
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

    sf_close (file);

    if (written != (sf_count_t) frames)
    {
        error = "short write to " + path;
        return false;
    }

    return true;
}

template <typename Sample>
int renderWith (vsthost::Plugin& plugin, SNDFILE* file, const SF_INFO& info, const RenderOptions& options, double rate)
{
    const auto input = readFrames<Sample> (file, info);
    const auto output = vsthost::render (plugin, input, vsthost::BlockPlan::fixed (options.block));
    plugin.suspend();

    std::string error;

    if (!writeFrames (options.outputPath, output, rate, error))
    {
        std::fprintf (stderr, "vsthost: %s\n", error.c_str());
        return 1;
    }

    return 0;
}

int render (const RenderOptions& options)
{
    SF_INFO info{};
    SNDFILE* file = sf_open (options.inputPath.c_str(), SFM_READ, &info);

    if (file == nullptr)
    {
        std::fprintf (stderr, "vsthost: can't read %s: %s\n", options.inputPath.c_str(), sf_strerror (nullptr));
        return 1;
    }

    std::string error;
    auto plugin = vsthost::Plugin::load (options.pluginPath, &error);

    if (plugin == nullptr)
    {
        sf_close (file);
        std::fprintf (stderr, "vsthost: %s\n", error.c_str());
        return 1;
    }

    if (options.program >= plugin->getNumPrograms())
    {
        sf_close (file);
        std::fprintf (stderr, "vsthost: program %d out of range (the plug-in has %d)\n", options.program, plugin->getNumPrograms());
        return 1;
    }

    const double rate = options.rate > 0.0 ? options.rate : (double) info.samplerate;
    const auto precision = options.useDouble ? vsthost::Precision::doublePrecision : vsthost::Precision::single;

    if (!plugin->prepare (rate, options.block, precision))
    {
        sf_close (file);
        std::fprintf (stderr, "vsthost: the plug-in doesn't process in %s precision\n", options.useDouble ? "double" : "single");
        return 1;
    }

    if (!applySettings (*plugin, options.block, options.program, options.parameters, error))
    {
        sf_close (file);
        std::fprintf (stderr, "vsthost: %s\n", error.c_str());
        return 1;
    }

    const int result = options.useDouble ? renderWith<double> (*plugin, file, info, options, rate)
                                         : renderWith<float> (*plugin, file, info, options, rate);
    sf_close (file);
    return result;
}

//==============================================================================
struct EditorOptions
{
    std::string pluginPath, screenshotPath;
    double seconds = 1.0;
    bool tone = false;
    double toneDbfs = -6.0;
    int program = -1;
    bool ownDisplay = false;
    std::vector<std::pair<std::string, float>> parameters;
};

bool parseEditorOptions (int argc, char** argv, EditorOptions& options, std::string& error)
{
    if (argc < 3)
    {
        error = "editor needs PLUGIN";
        return false;
    }

    options.pluginPath = argv[2];

    for (int i = 3; i < argc; ++i)
    {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        double number = 0.0;

        if (option == "--screenshot" && hasValue)
        {
            options.screenshotPath = argv[++i];
        }
        else if (option == "--seconds" && hasValue && parseNumber (argv[i + 1], number) && number >= 0.0 && number <= 3600.0)
        {
            options.seconds = number;
            ++i;
        }
        else if (option == "--tone" && hasValue && parseNumber (argv[i + 1], number) && number <= 0.0)
        {
            options.tone = true;
            options.toneDbfs = number;
            ++i;
        }
        else if (option == "--program" && hasValue && parseNumber (argv[i + 1], number) && number >= 0.0)
        {
            options.program = (int) number;
            ++i;
        }
        else if (option == "--own-display")
        {
            options.ownDisplay = true;
        }
        else if (option == "--param" && hasValue)
        {
            if (!parseParameterAssignment (argv[++i], options.parameters, error))
                return false;
        }
        else
        {
            error = "bad option or value: " + option;
            return false;
        }
    }

    return true;
}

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
        {
            std::fprintf (stderr, "vsthost: %s\n", error.c_str());
            return 1;
        }

        server->makeCurrent();
    }

    vsthost::installXErrorHandler();

    auto plugin = vsthost::Plugin::load (options.pluginPath, &error);

    if (plugin == nullptr)
    {
        std::fprintf (stderr, "vsthost: %s\n", error.c_str());
        return 1;
    }

    if (options.program >= plugin->getNumPrograms())
    {
        std::fprintf (stderr, "vsthost: program %d out of range (the plug-in has %d)\n", options.program, plugin->getNumPrograms());
        return 1;
    }

    plugin->prepare (sampleRate, blockSize);

    if (!applySettings (*plugin, blockSize, options.program, options.parameters, error))
    {
        std::fprintf (stderr, "vsthost: %s\n", error.c_str());
        return 1;
    }

    vsthost::AudioThread audio (*plugin);
    vsthost::AudioThread::Options audioOptions;
    audioOptions.blockSize = blockSize;
    audioOptions.input = options.tone ? vsthost::AudioInput::sine (options.toneDbfs) : vsthost::AudioInput::silent();
    audio.start (audioOptions);

    auto window = vsthost::EditorWindow::open (*plugin, &error);

    if (window == nullptr)
    {
        std::fprintf (stderr, "vsthost: %s\n", error.c_str());
        return 1;
    }

    const auto rect = window->getInitialEditorRect();
    std::printf ("editor %dx%d on display %s\n", rect.width, rect.height, std::getenv ("DISPLAY") != nullptr ? std::getenv ("DISPLAY") : "(none)");

    window->pump (std::chrono::milliseconds ((long) (options.seconds * 1000.0)));
    int result = 0;

    if (!options.screenshotPath.empty())
    {
        const auto shot = window->screenshotWhenSettled();

        if (!vsthost::writeImage (shot, options.screenshotPath, &error))
        {
            std::fprintf (stderr, "vsthost: %s\n", error.c_str());
            result = 1;
        }
        else
        {
            std::printf ("screenshot %dx%d (%d colours) in %s\n", shot.width, shot.height, shot.countColours (100000),
                         options.screenshotPath.c_str());
        }
    }

    for (const auto& size : window->getResizes())
        std::printf ("resized to %dx%d\n", size.width, size.height);

    window->close();
    audio.stop();
    std::printf ("%ld blocks processed (%ld late), last output peak %.4f\n", audio.getNumBlocks(), audio.getNumLateBlocks(),
                 (double) audio.getLastOutputPeak());
    return result;
}

//==============================================================================
bool parseArea (const std::string& text, vsthost::Rectangle& area)
{
    return std::sscanf (text.c_str(), "%d,%d,%d,%d", &area.x, &area.y, &area.width, &area.height) == 4 && !area.isEmpty();
}

// Compares two screenshots, or an area of the first with the whole second:
// prints the difference and fails when the sizes differ or a tolerance given
// is exceeded.
int compareImages (int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf (stderr, "vsthost: compare needs A B\n\n%s", usage);
        return 2;
    }

    std::optional<vsthost::Rectangle> area;
    double meanTolerance = 255.0;
    int maxTolerance = 255;

    for (int i = 4; i < argc; ++i)
    {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        double number = 0.0;
        vsthost::Rectangle parsed;

        if (option == "--area" && hasValue && parseArea (argv[i + 1], parsed))
            area = parsed;
        else if (option == "--mean" && hasValue && parseNumber (argv[i + 1], number) && number >= 0.0)
            meanTolerance = number;
        else if (option == "--max" && hasValue && parseNumber (argv[i + 1], number) && number >= 0.0)
            maxTolerance = (int) number;
        else
        {
            std::fprintf (stderr, "vsthost: bad option or value: %s\n\n%s", option.c_str(), usage);
            return 2;
        }

        ++i;
    }

    std::string error;
    const auto a = vsthost::readImage (argv[2], &error);
    const auto b = a ? vsthost::readImage (argv[3], &error) : std::nullopt;

    if (!a || !b)
    {
        std::fprintf (stderr, "vsthost: %s\n", error.c_str());
        return 1;
    }

    const auto difference = area ? vsthost::compareImages (*a, *area, *b) : vsthost::compareImages (*a, *b);

    if (!difference.sameSize)
        std::printf ("sizes differ: %dx%d%s against %dx%d\n", area ? area->width : a->width, area ? area->height : a->height,
                     area ? " (area)" : "", b->width, b->height);
    else
        std::printf ("%s\n", difference.describe().c_str());

    return difference.isWithin (meanTolerance, maxTolerance) ? 0 : 1;
}

// Runs a program with DISPLAY set to an X server of its own, for programs
// that can't start one themselves (a Windows host under Wine).
int withDisplay (int argc, char** argv)
{
    if (argc < 4 || std::string (argv[2]) != "--")
    {
        std::fprintf (stderr, "vsthost: with-display needs -- PROGRAM [ARGS...]\n\n%s", usage);
        return 2;
    }

    std::string error;
    auto server = vsthost::XvfbServer::start (&error);

    if (server == nullptr)
    {
        std::fprintf (stderr, "vsthost: %s\n", error.c_str());
        return 1;
    }

    server->makeCurrent();
    const int result = vsthost::runProcess (std::vector<std::string> (argv + 3, argv + argc), &error);

    if (result < 0)
        std::fprintf (stderr, "vsthost: %s\n", error.c_str());

    return result < 0 ? 1 : result;
}

} // namespace

int main (int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";

    if (command == "describe" && argc == 3)
        return describe (argv[2]);

    if (command == "validate")
    {
        const auto status = validate::runValidateCommand (argc - 2, argv + 2);

        if (status == 2)
            std::fputs (usage, stderr);

        return status;
    }

    if (command == "render")
    {
        RenderOptions options;
        std::string error;

        if (!parseRenderOptions (argc, argv, options, error))
        {
            std::fprintf (stderr, "vsthost: %s\n\n%s", error.c_str(), usage);
            return 2;
        }

        return render (options);
    }

    if (command == "editor")
    {
        EditorOptions options;
        std::string error;

        if (!parseEditorOptions (argc, argv, options, error))
        {
            std::fprintf (stderr, "vsthost: %s\n\n%s", error.c_str(), usage);
            return 2;
        }

        return openEditor (options);
    }

    if (command == "compare")
        return compareImages (argc, argv);

    if (command == "with-display")
        return withDisplay (argc, argv);

    std::fputs (usage, command == "--help" || command == "-h" ? stdout : stderr);
    return command == "--help" || command == "-h" ? 0 : 2;
}
