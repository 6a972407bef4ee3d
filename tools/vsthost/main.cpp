// vsthost: describe a VST 2 plug-in, render a WAV file through it, or validate it.

#include "vsthost/Plugin.h"
#include "vsthost/Render.h"

#include "Validator.h"

#if KALVANE_VALIDATE_COUNTS_ALLOCATIONS
 #include "AllocationMeterLinux.h"
#endif

#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace
{

const char* usage =
    "usage:\n"
    "  vsthost describe PLUGIN\n"
    "  vsthost render PLUGIN IN.wav OUT.wav [--rate HZ] [--block N] [--double]\n"
    "                 [--program N] [--param ID=VALUE ...]\n"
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
            const std::string assignment = argv[++i];
            const auto equals = assignment.rfind ('=');

            if (equals == std::string::npos || equals == 0 || !parseNumber (assignment.substr (equals + 1), number))
            {
                error = "--param wants ID=VALUE, got \"" + assignment + "\"";
                return false;
            }

            options.parameters.emplace_back (assignment.substr (0, equals), (float) number);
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

    // Some plug-ins ignore a program change that arrives before their first
    // processed block, as hosts send one while loading a project; one block of
    // silence, discarded, comes first.
    if (options.program >= 0)
    {
        std::vector<std::vector<float>> silence ((size_t) std::max (plugin->getNumInputs(), plugin->getNumOutputs()),
                                                 std::vector<float> ((size_t) options.block, 0.0f));
        std::vector<float*> pointers;
        for (auto& channel : silence)
            pointers.push_back (channel.data());

        plugin->process (pointers.data(), pointers.data(), options.block);
        plugin->setProgram (options.program);
    }

    for (const auto& [id, value] : options.parameters)
    {
        const int index = findParameter (*plugin, id);

        if (index < 0)
        {
            sf_close (file);
            std::fprintf (stderr, "vsthost: no parameter \"%s\"\n", id.c_str());
            return 1;
        }

        plugin->setParameter (index, value);
    }

    const int result = options.useDouble ? renderWith<double> (*plugin, file, info, options, rate)
                                         : renderWith<float> (*plugin, file, info, options, rate);
    sf_close (file);
    return result;
}

} // namespace

int main (int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";

    if (command == "describe" && argc == 3)
        return describe (argv[2]);

    if (command == "validate")
    {
#if KALVANE_VALIDATE_COUNTS_ALLOCATIONS
        validate::CountingAllocationMeter meter;
        auto* allocationMeter = &meter;
#else
        validate::AllocationMeter* allocationMeter = nullptr;
#endif
        const auto status = validate::validateCommand (argc - 2, argv + 2, allocationMeter, nullptr);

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

    std::fputs (usage, command == "--help" || command == "-h" ? stdout : stderr);
    return command == "--help" || command == "-h" ? 0 : 2;
}
