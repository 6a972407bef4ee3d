// kalvane_bench: the cost of Kalvane beside peer plug-ins, all run by our VST 2
// test host on the same program material in one process.

#include "PluginPath.h"
#include "TestSignals.h"

#include <vsthost/CommandLine.h>
#include <vsthost/Plugin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#ifndef KALVANE_PLUGIN_PATH
#error "KALVANE_PLUGIN_PATH must name the built plug-in library"
#endif

namespace
{

// Compares plug-ins by CPU time per second of audio. main parses the options and, for each rate,
// turns the list from makeSubjects into TypedRun objects, whose start function loads, prepares,
// sets up and settles a plug-in before any timing. The runs then take turns at timeRepetition,
// each pushing the material through its own Feed, and result condenses the figures into a
// Measurement for the table. The per-round figures of the two subjects flagged for the ratio
// outlive the rate loop and are paired by round for the last line. A subject that cannot be
// started is left out of the table and the others still run.
const char* usage =
    "usage: kalvane_bench [options]\n"
    "\n"
    "Runs Kalvane and peer plug-ins from Debian packages side by side through the\n"
    "test host on the same stereo drum-and-bass program material, in 512-sample\n"
    "blocks. At each rate every plug-in is loaded, set up and prepared, and\n"
    "processes a settling period untimed; then the plug-ins take turns, each\n"
    "processing the material once per round, so that all of them meet the machine\n"
    "in the same states. Each repetition is timed with the thread's CPU clock\n"
    "(CLOCK_THREAD_CPUTIME_ID, so threads of the plug-in's own are not counted)\n"
    "and the wall clock.\n"
    "\n"
    "Columns: CPU s/s is CPU seconds per second of audio (median and best of the\n"
    "repetitions); spread is (slowest - fastest) / median, so one run shows\n"
    "whether the machine was noisy; RT factor is seconds of audio per wall-clock\n"
    "second (best). The last line is Kalvane's CPU cost (single precision, Ext\n"
    "Sidechain off) divided by that of LSP Limiter Stereo with oversampling at\n"
    "Full x4 in the same round, at 48000 Hz (or the first rate when 48000 is not\n"
    "among --rates): the median of the rounds' ratios and their range.\n"
    "\n"
    "Kalvane runs the factory program \"Slight Compression\" so that its side chain\n"
    "works; with Ext Sidechain on, inputs 3 and 4 carry a variant of the material.\n"
    "LSP Limiter Stereo runs at a -6 dB threshold, ZamCompX2 at -18 dB, LSP\n"
    "Compressor Stereo at its defaults (-12 dB attack threshold).\n"
    "\n"
    "options:\n"
    "  --rates LIST     comma-separated sample rates in Hz (default 44100,48000,96000)\n"
    "  --seconds S      seconds of audio per timed repetition (default 4)\n"
    "  --settle S       seconds processed untimed before timing (default 4: Kalvane's\n"
    "                   parameter smoothing reaches its targets within that)\n"
    "  --repeats N      timed repetitions, in rounds (default 7)\n"
    "  --block N        block size (default 512)\n"
    "  --only TEXT      run only the plug-ins whose name contains TEXT\n"
    "  --kalvane PATH   the Kalvane library (default: $KALVANE_PLUGIN_PATH, else the\n"
    "                   one built with this program)\n"
    "  --compare PATH   also time another build of Kalvane (float, Ext SC off) in\n"
    "                   the same turns\n"
    "  --lsp-dir DIR    folder of the LSP VST plug-ins (default /usr/lib/vst/lsp-plugins)\n"
    "  --zam PATH       the ZamCompX2 library (default /usr/lib/vst/ZamCompX2-vst.so)\n"
    "  -h, --help       this text\n"
    "\n"
    "A peer whose library is missing is reported and skipped (Debian packages\n"
    "lsp-plugins-vst and zam-plugins).\n";

// Settings of one invocation. The initial values are the defaults, so parseOptions overwrites just
// what the command line names.
struct Options
{
    std::vector<double> rates{44100.0, 48000.0, 96000.0};
    double seconds = 4.0;
    double settleSeconds = 4.0;
    int repeats = 7;
    int blockSize = 512;
    std::string only;
    std::string kalvanePath = kalvane::test::kalvanePluginPath();
    std::string comparePath;
    std::string lspDirectory = kalvane::test::thirdPartyVstPath ("lsp-plugins");
    std::string zamPath = kalvane::test::thirdPartyVstPath ("ZamCompX2-vst.so");
};

// Fills options through handlers that hold references to it, so the handler table must not outlive
// this call. On failure error carries the reason and options may be partly changed; main then
// prints the usage and stops.
bool parseOptions (int argc, char** argv, Options& options, std::string& error)
{
    const std::vector<vsthost::CommandOption> commandOptions{
        {"--rates", true, [&options] (const std::string& value, std::string& why)
         {
             // The defaults go first, so the given list replaces them instead of adding to them.
             // Order and duplicates are kept: "96000,48000" measures 96000 Hz first, and a rate
             // named twice is measured twice.
             options.rates.clear();
             std::stringstream list (value);
             std::string item;
             double rate = 0.0;

             while (std::getline (list, item, ','))
             {
                 // The first bad item ends the parse with its text in the message. Both bounds are
                 // themselves accepted.
                 if (!vsthost::parseNumber (item, rate) || rate < 8000.0 || rate > 768000.0)
                 {
                     why = "--rates wants rates in Hz between 8000 and 768000, got \"" + item + "\"";
                     return false;
                 }

                 options.rates.push_back (rate);
             }

             // An empty value yields no items, so the loop never runs and the list is still empty
             // here. main relies on at least one rate when it takes rates.front().
             if (options.rates.empty())
                 why = "--rates wants at least one rate";

             return !options.rates.empty();
         }},
        vsthost::numberOption ("--seconds", 1.0e-3, 3600.0, [&options] (double s)
                               { options.seconds = s; }),
        vsthost::numberOption ("--settle", 0.0, 3600.0, [&options] (double s)
                               { options.settleSeconds = s; }),
        vsthost::integerOption ("--repeats", 1, 1000, [&options] (long long n)
                                { options.repeats = (int) n; }),
        vsthost::integerOption ("--block", 1, 1 << 20, [&options] (long long n)
                                { options.blockSize = (int) n; }),
        vsthost::textOption ("--only", options.only),
        vsthost::textOption ("--compare", options.comparePath),
        vsthost::textOption ("--kalvane", options.kalvanePath),
        vsthost::textOption ("--lsp-dir", options.lspDirectory),
        vsthost::textOption ("--zam", options.zamPath)};

    return vsthost::parseCommandLine (std::vector<std::string> (argv + 1, argv + argc), commandOptions, error);
}

//==============================================================================
/** The median of sorted values (the mean of the middle two of an even count). */
double median (const std::vector<double>& sorted)
{
    // The input must already be sorted; nothing here checks it. {1, 2, 4} gives 2, {1, 2, 4, 8}
    // gives 0.5 * (2 + 4) = 3, and an empty vector gives 0 instead of indexing out of range.
    const auto n = sorted.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? sorted[n / 2] : 0.5 * (sorted[n / 2 - 1] + sorted[n / 2]));
}

// Counts the calling thread alone, so both readings of an interval must be taken on the thread
// that calls the plug-in's process. Only differences between readings mean anything.
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

// The monotonic clock has an arbitrary zero but does not jump when the system time is set, so
// differences between readings are usable as durations.
double wallSeconds()
{
    timespec t{};
    clock_gettime (CLOCK_MONOTONIC, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

// Returns a negative index when the name is unknown, after a message on stderr; callers have to
// test for it before they use the index.
int findParameterOrWarn (const vsthost::Plugin& plugin, const std::string& name)
{
    const auto index = plugin.findParameter (name);

    if (index < 0)
        std::fprintf (stderr, "kalvane_bench: %s has no parameter \"%s\"\n", plugin.getEffectName().c_str(), name.c_str());

    return index;
}

/** Sets a parameter whose display text is a number rising with the normalised
    value to the value that displays closest to `target` (bisection). */
void setParameterToDisplayedNumber (vsthost::Plugin& plugin, const std::string& name, double target)
{
    const auto index = findParameterOrWarn (plugin, name);

    if (index < 0)
        return;

    // Each probe really sets the parameter, because the plug-in's own text is the only source for
    // the mapping from normalised value to displayed number. strtod reads the leading number,
    // ignores a unit after it, and gives 0 for text without one.
    auto displayed = [&] (float normalised)
    {
        plugin.setParameter (index, normalised);
        return std::strtod (plugin.getParameterDisplay (index).c_str(), nullptr);
    };

    // Keeps the target between low and high. If the display ran linearly from -48 to 0 and the
    // target were -6, the probes 0.5 (-24) and 0.75 (-12) would raise low, 0.875 (-6) would lower
    // high, and the interval would close in on 0.875. A target outside the displayed range ends at
    // the nearer end of the parameter.
    float low = 0.0f, high = 1.0f;

    // Thirty halvings shrink the interval to about the resolution of a float, so more steps would
    // gain next to nothing.
    for (int step = 0; step < 30; ++step)
    {
        const auto middle = 0.5f * (low + high);
        (displayed (middle) < target ? low : high) = middle;
    }

    // The last probe may have been on either side, so the parameter is set once more to the final
    // midpoint.
    plugin.setParameter (index, 0.5f * (low + high));
}

/** A plug-in configuration to time: how to find the library and set it up. */
struct Subject
{
    std::string name;
    std::string configuration;
    std::string path;
    // Must agree with the sample type of the TypedRun that main chooses, since it also tells
    // prepare which process call will be used.
    vsthost::Precision precision = vsthost::Precision::single;
    int numInputs = 2;
    /** Called after prepare and one processed block; returns a note for the
        table (e.g. the verified oversampling text), or nothing if set-up failed. */
    std::function<std::optional<std::string> (vsthost::Plugin&)> setUp;
    // These two flags pick the rows whose rounds form the cost ratio. makeSubjects sets each of
    // them on one subject; a second one would overwrite the first one's figures in main.
    bool isRatioNumerator = false;
    bool isRatioDenominator = false;
};

// Selects the program by name, not by number, so reordering the programs does not change what is
// measured. An empty result makes start drop the subject.
std::optional<std::string> setUpKalvane (vsthost::Plugin& plugin, bool externalSidechain)
{
    int program = -1;

    // The loop runs on after a match, so of several programs with this name the last is taken.
    for (int p = 0; p < plugin.getNumPrograms(); ++p)
        if (plugin.getProgramName (p) == "Slight Compression")
            program = p;

    if (program < 0)
    {
        std::fprintf (stderr, "kalvane_bench: Kalvane has no program \"Slight Compression\"\n");
        return std::nullopt;
    }

    plugin.setProgram (program);

    const auto sidechain = findParameterOrWarn (plugin, "Ext Sidechain");
    if (sidechain < 0)
        return std::nullopt;

    // Set after the program change, so that a value the program may bring with it cannot replace
    // the requested one.
    plugin.setParameter (sidechain, externalSidechain ? 1.0f : 0.0f);
    return "Peak Rec " + plugin.getParameterDisplay (plugin.findParameter ("Peak Rec"));
}

std::optional<std::string> setUpLspLimiter (vsthost::Plugin& plugin)
{
    const auto ovs = findParameterOrWarn (plugin, "ovs");

    if (ovs < 0)
        return std::nullopt;

    // The value alone does not prove which mode was chosen, so the displayed text is compared
    // below. A library that maps 0.75 to another mode is dropped, which keeps the ratio line from
    // being computed against a different amount of oversampling.
    plugin.setParameter (ovs, 0.75f);
    const auto text = plugin.getParameterDisplay (ovs);

    if (text != "Full x4")
    {
        std::fprintf (stderr, "kalvane_bench: LSP limiter's ovs 0.75 shows \"%s\", not \"Full x4\"\n", text.c_str());
        return std::nullopt;
    }

    setParameterToDisplayedNumber (plugin, "th", -6.0);
    // The note is read back from the plug-in, so the table shows the threshold actually reached
    // and not the one asked for.
    return "ovs " + text + ", th " + plugin.getParameterDisplay (plugin.findParameter ("th")) + " dB";
}

std::optional<std::string> setUpZamCompX2 (vsthost::Plugin& plugin)
{
    setParameterToDisplayedNumber (plugin, "Threshold", -18.0);
    // The display is rounded to a whole number for the note, so a text of -17.98 appears as -18
    // dB.
    return "threshold " + std::to_string ((int) std::lround (std::strtod (plugin.getParameterDisplay (plugin.findParameter ("Threshold")).c_str(), nullptr))) + " dB";
}

// The order here is both the order of turns within a round and the order of table rows. The
// library paths are not checked; a missing file shows up when start tries to load it.
std::vector<Subject> makeSubjects (const Options& options)
{
    std::vector<Subject> subjects;

    // Four variants come from the two loops. Single precision with the side chain off comes first,
    // which the comparison build below depends on.
    for (auto precision : {vsthost::Precision::single, vsthost::Precision::doublePrecision})
    {
        for (bool sidechain : {false, true})
        {
            Subject s;
            s.name = "Kalvane";
            s.configuration = std::string (precision == vsthost::Precision::single ? "float" : "double") + ", Ext SC " + (sidechain ? "on" : "off");
            s.path = options.kalvanePath;
            s.precision = precision;
            s.numInputs = 4;
            s.setUp = [sidechain] (vsthost::Plugin& p)
            { return setUpKalvane (p, sidechain); };
            // True for one of the four variants: float with Ext Sidechain off.
            s.isRatioNumerator = precision == vsthost::Precision::single && !sidechain;
            subjects.push_back (s);
        }
    }

    // Another build of Kalvane, timed in the same turns, for comparing two builds.
    if (!options.comparePath.empty())
    {
        // Copies the float, side chain off variant with its set-up, so both builds run under the
        // same settings. The numerator flag has to be cleared, or this build's figures would
        // replace those of the main one in the ratio.
        Subject other = subjects.front();
        other.name = "Kalvane (compared)";
        other.path = options.comparePath;
        other.isRatioNumerator = false;
        subjects.push_back (other);
    }

    Subject limiter;
    limiter.name = "LSP Limiter Stereo";
    limiter.configuration = "float";
    limiter.path = options.lspDirectory + "/limiter-stereo.so";
    limiter.setUp = setUpLspLimiter;
    limiter.isRatioDenominator = true;
    subjects.push_back (limiter);

    Subject compressor;
    compressor.name = "LSP Compressor Stereo";
    compressor.configuration = "float";
    compressor.path = options.lspDirectory + "/compressor-stereo.so";
    compressor.setUp = [] (vsthost::Plugin&)
    { return std::optional<std::string> ("defaults"); };
    subjects.push_back (compressor);

    Subject zam;
    zam.name = "ZamCompX2";
    zam.configuration = "float";
    zam.path = options.zamPath;
    zam.setUp = setUpZamCompX2;
    subjects.push_back (zam);

    return subjects;
}

//==============================================================================
struct Measurement
{
    double bestCpuPerSecond = 0.0;
    double medianCpuPerSecond = 0.0;
    double spread = 0.0;               // (slowest - fastest) / median of the repetitions
    std::vector<double> perRepetition; // CPU s/s of each repetition, in the order of the rounds
    double bestRealTimeFactor = 0.0;
    std::string note;
};

/** Buffers of one plug-in run: the material loops through input blocks. */
template <typename Sample>
struct Feed
{
    // The pointer arrays refer to the channel vectors of this same object, which are not resized
    // afterwards. A copied Feed would still point at the buffers of its source, so it has to be
    // built in place, as TypedRun does.
    Feed (const kalvane::test::Signal<Sample>& source, std::size_t numInputs, std::size_t numOutputs, int blockSize)
        : material (source),
          inputs (numInputs, std::vector<Sample> ((std::size_t) blockSize)),
          outputs (numOutputs, std::vector<Sample> ((std::size_t) blockSize)),
          inPointers (numInputs),
          outPointers (numOutputs)
    {
        for (std::size_t c = 0; c < numInputs; ++c)
            inPointers[c] = inputs[c].data();

        for (std::size_t c = 0; c < numOutputs; ++c)
            outPointers[c] = outputs[c].data();
    }

    /** Processes numSamples samples in blocks of blockSize (the last one shorter). */
    void process (vsthost::Plugin& plugin, std::size_t numSamples, int blockSize)
    {
        // At 44100 Hz, 176400 samples in blocks of 512 make 344 full blocks and a last one of 272.
        const auto length = material.front().size();

        for (std::size_t done = 0; done < numSamples;)
        {
            const auto n = std::min ((std::size_t) blockSize, numSamples - done);

            // The input is written afresh before each block, so a plug-in that changes its input
            // buffers cannot alter the next block. The modulo wraps inside a block too, so the
            // material's length need not be a multiple of the block size.
            for (std::size_t c = 0; c < inputs.size(); ++c)
                for (std::size_t k = 0; k < n; ++k)
                    inputs[c][k] = material[c][(offset + k) % length];

            plugin.process (inPointers.data(), outPointers.data(), (int) n);

            done += n;
            offset = (offset + n) % length;
        }
    }

    // Looks at what the latest process call left in the output buffers, not at the whole run. A
    // NaN that stays in a plug-in's state will normally still show there.
    bool outputsAreFinite() const
    {
        for (const auto& channel : outputs)
            for (auto x : channel)
                if (!std::isfinite ((double) x))
                    return false;

        return true;
    }

    // A reference, so the material must outlive the Feed.
    const kalvane::test::Signal<Sample>& material;
    std::vector<std::vector<Sample>> inputs, outputs;
    std::vector<Sample*> inPointers, outPointers;
    // Kept between calls, so settling and the repetitions read on through the material as one
    // continuous stream instead of jumping back to its start.
    std::size_t offset = 0;
};

/** A timed run of one subject at one rate: loaded, set up and settled when
    made, then timed a repetition at a time, so that the repetitions of all
    subjects can take turns and each meets the machine in every state it
    passes through (other programs, a busy sibling core, clock changes). */
class TimedRun
{
public:
    // Needed because main destroys the runs through pointers to this base, and the derived class
    // owns the plug-in and its buffers.
    virtual ~TimedRun() = default;
    virtual void timeRepetition() = 0;
    virtual Measurement result() = 0;
};

// Sample is the type of the buffers handed to the plug-in. Hiding it behind TimedRun lets float
// and double runs stand in one list and take turns.
template <typename Sample>
class TypedRun final : public TimedRun
{
public:
    // Returns null with a message on stderr when the plug-in cannot be loaded, prepared or set up;
    // whatever was made so far is released by its owner. The order matters: prepare, one block,
    // set-up, then settling, so that the timed part begins with the new settings already in
    // effect.
    static std::unique_ptr<TimedRun> start (const Subject& subject, double sampleRate, const Options& options)
    {
        std::string error;
        auto plugin = vsthost::Plugin::load (subject.path, &error);

        if (plugin == nullptr)
        {
            std::fprintf (stderr, "kalvane_bench: %s skipped: %s\n", subject.name.c_str(), error.c_str());
            return nullptr;
        }

        if (!plugin->prepare (sampleRate, options.blockSize, subject.precision))
        {
            std::fprintf (stderr, "kalvane_bench: %s has no %s process call\n", subject.name.c_str(), subject.configuration.c_str());
            return nullptr;
        }

        const auto numInputs = (std::size_t) plugin->getNumInputs();
        const auto numOutputs = (std::size_t) plugin->getNumOutputs();

        // Four channels so that a side-chain input gets the variant; a plug-in with
        // more inputs than that is not one of ours.
        if (numInputs > 4 || numOutputs < 1)
        {
            std::fprintf (stderr, "kalvane_bench: %s has %zu inputs and %zu outputs; skipped\n", subject.name.c_str(), numInputs, numOutputs);
            return nullptr;
        }

        // The constructor is private, so make_unique cannot reach it. The buffers follow the
        // channel counts the loaded plug-in reports.
        std::unique_ptr<TypedRun> run (new TypedRun (std::move (plugin), sampleRate, options, numInputs, numOutputs));

        // One block first: Kalvane's processor takes program changes only once it
        // has processed audio (hosts send a program change while loading).
        run->feed.process (*run->plugin, (std::size_t) options.blockSize, options.blockSize);

        const auto note = subject.setUp (*run->plugin);
        if (!note)
            return nullptr;

        run->note = *note;
        run->feed.process (*run->plugin, kalvane::test::samplesFor (sampleRate, options.settleSeconds), options.blockSize);
        return run;
    }

    // One turn. The wall clock readings enclose the CPU readings, and nothing is printed or loaded
    // between them. With 4 seconds of audio, 0.02 s of CPU time is recorded as 0.005 CPU s/s.
    void timeRepetition() override
    {
        const auto wall0 = wallSeconds();
        const auto cpu0 = threadCpuSeconds();
        feed.process (*plugin, timedSamples, blockSize);
        const auto cpu1 = threadCpuSeconds();
        const auto wall1 = wallSeconds();

        cpuPerSecond.push_back ((cpu1 - cpu0) / audioSeconds);
        bestWall = std::min (bestWall, wall1 - wall0);
    }

    // Needs at least one timed repetition, since it reads the first and last sorted values;
    // --repeats accepts nothing below 1. The check for finite output sits here to stay outside the
    // timed span.
    Measurement result() override
    {
        if (!feed.outputsAreFinite())
            std::fprintf (stderr, "kalvane_bench: %s produced a non-finite sample\n", plugin->getEffectName().c_str());

        Measurement m;
        m.perRepetition = cpuPerSecond;
        // Sorts a copy, because perRepetition has to stay in round order for main to pair the
        // rounds of two subjects.
        auto sorted = cpuPerSecond;
        std::sort (sorted.begin(), sorted.end());
        m.bestCpuPerSecond = sorted.front();
        m.medianCpuPerSecond = median (sorted);
        m.spread = m.medianCpuPerSecond > 0.0 ? (sorted.back() - sorted.front()) / m.medianCpuPerSecond : 0.0;
        m.bestRealTimeFactor = bestWall > 0.0 ? audioSeconds / bestWall : 0.0;
        m.note = note;
        return m;
    }

private:
    TypedRun (std::unique_ptr<vsthost::Plugin> loaded, double sampleRate, const Options& options, std::size_t numInputs, std::size_t numOutputs)
        : plugin (std::move (loaded)),
          // The material loops, so a few seconds of it serve any duration.
          material (kalvane::test::programMaterial<Sample> (sampleRate, std::min (options.seconds, 8.0), 4)),
          feed (material, numInputs, numOutputs, options.blockSize),
          timedSamples (kalvane::test::samplesFor (sampleRate, options.seconds)),
          audioSeconds ((double) timedSamples / sampleRate),
          blockSize (options.blockSize)
    {
    }

    // Members are initialised in this order, not in that of the constructor's list: feed refers to
    // material, and audioSeconds is computed from timedSamples. Moving one of them ahead of what
    // it uses would read an unset value.
    std::unique_ptr<vsthost::Plugin> plugin;
    const kalvane::test::Signal<Sample> material;
    Feed<Sample> feed;
    const std::size_t timedSamples;
    // Derived from the whole number of samples really processed, so the cost per second is not
    // skewed by rounding of the requested duration.
    const double audioSeconds;
    const int blockSize;
    std::string note;
    std::vector<double> cpuPerSecond;
    // Larger than any real duration, so the first repetition replaces it.
    double bestWall = 1.0e300;
};

bool wanted (const Subject& subject, const Options& options)
{
    // A case-sensitive search in the name alone, not the configuration: "LSP" keeps both LSP
    // plug-ins, and "Kalvane" keeps all variants and the compared build.
    return options.only.empty() || subject.name.find (options.only) != std::string::npos;
}

} // namespace

int main (int argc, char** argv)
{
    // Help is looked for before anything is parsed, so it is printed even when another argument is
    // invalid.
    for (int i = 1; i < argc; ++i)
    {
        const std::string option = argv[i];
        if (option == "-h" || option == "--help")
        {
            std::fputs (usage, stdout);
            return 0;
        }
    }

    Options options;
    std::string error;

    if (!parseOptions (argc, argv, options, error))
    {
        std::fprintf (stderr, "kalvane_bench: %s\n\n%s", error.c_str(), usage);
        return 2;
    }

    // The comparison with == is sound here and below, because 48000 is exactly representable and
    // the rates are copied without arithmetic.
    const auto ratioRate = std::find (options.rates.begin(), options.rates.end(), 48000.0) != options.rates.end()
                             ? 48000.0
                             : options.rates.front();

    std::printf ("%.3g s of audio per repetition, %d repetitions after %.3g s of settling, block %d\n\n",
                 options.seconds, options.repeats, options.settleSeconds, options.blockSize);
    std::printf ("%-22s %-18s %7s %12s %7s %12s %10s  %s\n", "plug-in", "configuration", "rate", "CPU s/s med", "spread", "CPU s/s best", "RT factor", "settings");

    // Kalvane's and the limiter's CPU s/s round by round at the ratio's rate.
    std::vector<double> numerator, denominator;

    for (auto rate : options.rates)
    {
        struct Entry
        {
            Subject subject;
            std::unique_ptr<TimedRun> run;
        };

        // Lives for one rate, so the plug-ins of this rate are released before those of the next
        // are loaded. All runs of a rate exist at the same time, which taking turns requires.
        std::vector<Entry> entries;

        for (const auto& subject : makeSubjects (options))
        {
            if (!wanted (subject, options))
                continue;

            // The template argument has to match the subject's precision, as start prepares the
            // plug-in for that precision.
            auto run = subject.precision == vsthost::Precision::single ? TypedRun<float>::start (subject, rate, options)
                                                                       : TypedRun<double>::start (subject, rate, options);

            if (run != nullptr)
                entries.push_back ({subject, std::move (run)});
        }

        // The subjects take turns, one repetition each per round.
        for (int r = 0; r < options.repeats; ++r)
            for (auto& entry : entries)
                entry.run->timeRepetition();

        for (auto& entry : entries)
        {
            const auto m = entry.run->result();
            const auto& subject = entry.subject;

            std::printf ("%-22s %-18s %7.0f %12.5f %6.1f%% %12.5f %10.1f  %s\n", subject.name.c_str(), subject.configuration.c_str(),
                         rate, m.medianCpuPerSecond, 100.0 * m.spread, m.bestCpuPerSecond, m.bestRealTimeFactor, m.note.c_str());

            if (rate == ratioRate && subject.isRatioNumerator)
                numerator = m.perRepetition;

            if (rate == ratioRate && subject.isRatioDenominator)
                denominator = m.perRepetition;
        }

        std::printf ("\n");
        // Flushed after each rate, so finished rows appear at once even when the output goes to a
        // pipe or a file.
        std::fflush (stdout);
    }

    // The ratio of each round's two repetitions, which met the machine in
    // nearly the same state: their median, and their range as the spread.
    std::vector<double> ratios;

    // If either side was filtered out or skipped, its vector is empty and no ratio is made.
    // Pairing by round cancels shared disturbances: 0.010/0.010, 0.020/0.020 and 0.011/0.010 give
    // 1.0, 1.0 and 1.1, so the slow second round leaves the median at 1.00.
    for (std::size_t r = 0; r < std::min (numerator.size(), denominator.size()); ++r)
        if (denominator[r] > 0.0)
            ratios.push_back (numerator[r] / denominator[r]);

    // Sorting serves both the median and the range, which is read from the first and last
    // elements.
    std::sort (ratios.begin(), ratios.end());

    if (!ratios.empty())
        std::printf ("Kalvane/LSP Limiter x4 cost ratio at %.0f Hz: %.2f (median of %zu rounds, %.2f .. %.2f)\n",
                     ratioRate, median (ratios), ratios.size(), ratios.front(), ratios.back());
    else
        std::printf ("Kalvane/LSP Limiter x4 cost ratio at %.0f Hz: n/a\n", ratioRate);

    return 0;
}
