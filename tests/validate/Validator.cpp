/*
 * Loads a VST 2 plug-in through the test host and puts it through named cases, from opening and
 * closing to audio, state, threads and the editor. runCase() gives each case an empty Check, turns
 * what the case throws into a skip or a failure, and prints one line. Audio goes through a Stream,
 * which stages input, measures allocations around the process call and examines the output
 * samples. Cases load their own instances but share one random generator, so the values a case
 * draws depend on the cases run before it. The exit status reflects only results that differ from
 * the list of known failures.
 */
#include "Validator.h"

#include "BlockFeeder.h"
#include "TestSignals.h"

#include <vsthost/CommandLine.h>
#include <vsthost/Vst2.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace validate
{

namespace
{
using kalvane::test::ProcessBuffers;
using kalvane::test::programMaterial;
using kalvane::test::samplesFor;
using kalvane::test::Signal;

// Allowed difference between a normalised value and the same value after a program change or a
// restore. It is about eight times the float epsilon (1.19e-7), enough for a conversion to real
// units and back, too little to hide a wrong setting.
constexpr double valueTolerance = 1.0e-6;

// -60 dBFS: what "fallen silent" means after a fault in the input.
const double quietPeak = std::pow (10.0, -60.0 / 20.0);

// Two seconds after a signal and the plug-in's tail, an effect with no noise
// source is expected below this (-120 dBFS, under one step of a 20-bit
// render): slowly decaying filter states may still ring far under it.
constexpr double silentPeak = 1.0e-6;
constexpr double settleSeconds = 2.0;

/** A case that does not apply here; its line says why. */
struct Skip
{
    // Printed after the case's name when a case throws this. runCase() then counts the case
    // neither as passed nor as failed.
    std::string reason;
};

/** The failures of one case; the first few are printed. */
struct Check
{
    // Kept in the order found. runCase() prints the first two and a count, so the checks that
    // explain the most belong early in a case.
    std::vector<std::string> failures;

    // Records a failure and goes on, so one case can gather several. The returned condition lets a
    // caller stop where later steps depend on this one. The text in `what` is built even when the
    // condition holds, so its parts must be valid then too.
    bool expect (bool condition, const std::string& what)
    {
        if (!condition)
            failures.push_back (what);

        return condition;
    }
};

// Nine significant digits tell any two different floats apart in a failure message: 0.1f prints as
// 0.100000001.
std::string format (double value)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.9g", value);
    return text;
}

// A peak of 0.001 gives -60 dBFS and 1e-6 gives -120. Zero has its own text because its logarithm
// is minus infinity.
std::string dbfs (double peak)
{
    return peak > 0.0 ? format (20.0 * std::log10 (peak)) + " dBFS" : "-inf dBFS";
}

//==============================================================================
/** The heap allocations counted around some calls, and where the first came from. */
struct AllocationTally
{
    long count = 0;
    // Set by the first measured call that allocated and then left alone, while `count` goes on
    // growing.
    std::string source;

    /** Makes `call`, counting its allocations when there is a meter. */
    template <typename Call>
    void measure (AllocationMeter* meter, Call&& call)
    {
        if (meter == nullptr)
        {
            // The call is part of the case, so it is made even when nothing can count it.
            call();
            return;
        }

        // Only the call may stand between start() and stop(): anything else done there on the heap
        // would be charged to the plug-in.
        meter->start();
        call();
        std::string where;

        // `where` is read only when the count is above zero, since a meter need not fill it in
        // otherwise.
        if (const auto n = meter->stop (where); n > 0)
        {
            count += n;

            if (source.empty())
                source = where;
        }
    }

    /** Adds a failure if anything was allocated: "`context`N heap allocations `calls` (source)". */
    void report (Check& check, const std::string& context, const std::string& calls) const
    {
        // Without a meter the count stays 0 and this check passes; run() prints a note about it at
        // the top of the output.
        check.expect (count == 0, context + std::to_string (count) + " heap allocations " + calls + (source.empty() ? "" : " (" + source + ")"));
    }
};

/** Blocks through a prepared plug-in: buffers made once, the allocation meter
    around each process call only, every output sample checked. */
template <typename Sample>
class Stream
{
public:
    // Keeps references to the plug-in and the meter, which must outlive the stream. No later call
    // may ask for more than `maxBlockSize` samples, because the buffers are made here and never
    // grow.
    Stream (vsthost::Plugin& pluginToDrive, int maxBlockSize, AllocationMeter* meterToUse)
        : plugin (pluginToDrive),
          meter (meterToUse),
          blocks (pluginToDrive, maxBlockSize)
    {
    }

    /** The next `n` samples of `signal` (looped) into the first inputs; other inputs silent. */
    void feed (const Signal<Sample>& signal, std::size_t& position, int n)
    {
        // The first channel's length stands for all of them, so the channels of a signal must be
        // equally long. An empty signal gives length 0, which the test below turns into silence
        // instead of a modulo by zero.
        const auto length = signal.empty() ? std::size_t (0) : signal.front().size();

        // A stereo signal into a plug-in with four inputs fills inputs 0 and 1 and leaves 2 and 3
        // silent, so a side-chain gets nothing.
        for (std::size_t c = 0; c < blocks.inputs.size(); ++c)
            for (int i = 0; i < n; ++i)
                blocks.inputs[c][(std::size_t) i] = c < signal.size() && length > 0 ? signal[c][(position + (std::size_t) i) % length] : Sample (0);

        // The caller keeps the position, so the music runs on from block to block and across
        // calls. It is never wrapped here; the modulo above does that on reading.
        position += (std::size_t) n;
    }

    void silence (int n)
    {
        // Clears only the first `n` samples, which are all that a run of the same length reads.
        for (auto& channel : blocks.inputs)
            std::fill (channel.begin(), channel.begin() + n, Sample (0));
    }

    // Gives direct access to the staged input, for a case that plants single samples. Write after
    // silence() or feed(), which overwrite it, and before run().
    std::vector<std::vector<Sample>>& in() noexcept { return blocks.inputs; }
    const std::vector<std::vector<Sample>>& out() const noexcept { return blocks.outputs; }

    /** Processes `n` samples of the staged input. With `counted`, the
        allocations inside the call are added up. */
    void run (int n, bool counted = true)
    {
        // Cleared before the call, so that a plug-in which writes nothing shows as silence and not
        // as the block before. This happens outside the measured part.
        for (auto& channel : blocks.outputs)
            std::fill (channel.begin(), channel.begin() + n, Sample (0));

        allocations.measure (counted ? meter : nullptr, [this, n]
                             { blocks.process (plugin, n); });

        // The peak belongs to this call alone, while the sample counts below add up over the
        // stream's life.
        lastPeak = 0.0;

        for (const auto& channel : blocks.outputs)
        {
            for (int i = 0; i < n; ++i)
            {
                const auto x = channel[(std::size_t) i];
                // Subnormal numbers are counted apart because arithmetic on them is slow on many
                // processors. Neither they nor NaN and infinity enter the peak, so output made of
                // NaN alone has a peak of 0: a case that checks the peak needs report() as well.
                const auto kind = std::fpclassify (x);

                if (kind == FP_NAN || kind == FP_INFINITE)
                    ++nonFinite;
                else if (kind == FP_SUBNORMAL)
                    ++subnormal;
                else
                    lastPeak = std::max (lastPeak, (double) std::abs (x));
            }
        }

        samplesProcessed += n;
    }

    /** Adds what the blocks so far showed to a case's failures. */
    void report (Check& check, const std::string& context) const
    {
        // Covers every run() since the stream was made, counted or not, so a case that wants
        // separate verdicts makes a new stream for each.
        check.expect (nonFinite == 0, context + ": " + std::to_string (nonFinite) + " NaN or infinite output samples");
        check.expect (subnormal == 0, context + ": " + std::to_string (subnormal) + " subnormal output samples");
        allocations.report (check, context + ": ", "inside process calls");
    }

    /** Peak of the outputs in the last run() call (finite samples only). */
    double peak() const noexcept { return lastPeak; }

    long nonFinite = 0, subnormal = 0;
    long long samplesProcessed = 0;
    AllocationTally allocations;

private:
    vsthost::Plugin& plugin;
    AllocationMeter* meter;
    ProcessBuffers<Sample> blocks;
    double lastPeak = 0.0;
};

//==============================================================================
class Validation
{
public:
    // Holds a reference to the options, which must therefore outlive this object. Strictness is
    // brought into 1..10 here, so that the durations and repetitions derived from it are never
    // zero or negative.
    Validation (const Options& optionsToUse, std::ostream& stream)
        : options (optionsToUse),
          out (stream),
          strictness (std::clamp (optionsToUse.strictness, 1, 10)),
          random (optionsToUse.seed)
    {
    }

    // Runs the cases in a fixed order and returns the number of results that were not expected, 0
    // when all went as the known failures say.
    int run()
    {
        out << "validating " << options.pluginPath << " (strictness " << strictness << ", seed " << options.seed << ")\n";

        if (options.allocationMeter == nullptr)
            out << "note: heap allocations on the audio thread are not counted on this platform\n";

        std::string error;

        // Without a loadable plug-in every case would fail for the same reason, so one line
        // replaces them all. The probe is closed at the end of this statement, before the first
        // case opens its own instance.
        if (auto probe = vsthost::Plugin::load (options.pluginPath, &error); probe == nullptr)
        {
            out << "load: FAILED: " << error << "\n0 passed, 1 failed\n";
            return 1;
        }

        // The names are an interface: the lists of cases to run and of known failures match them
        // by prefix, so changing a name changes what those lists select.
        runCase ("open and close, cold and warm", [this] (Check& c)
                 { openAndClose (c); });
        runCase ("plug-in info and pins", [this] (Check& c)
                 { info (c); });
        runCase ("programs: names, five random changes, original restored", [this] (Check& c)
                 { programs (c); });

        // One case for each rate, with the rate in its name, so that a single rate can be selected
        // or listed as known to fail: "audio at 96000" matches one case only.
        for (const auto rate : rates())
            runCase ("audio at " + std::to_string ((int) rate) + " Hz, every block size, with and without suspend", [this, rate] (Check& c)
                     { audio (c, rate); });

        runCase ("state restored parameter by parameter into a fresh instance", [this] (Check& c)
                 { stateRestore (c); });
        runCase ("automation in 32-sample sub-blocks", [this] (Check& c)
                 { automation (c); });
        runCase ("parameter texts and values, in range and outside", [this] (Check& c)
                 { parameterTexts (c); });
        runCase ("non-finite values from the host leave parameters and state unchanged", [this] (Check& c)
                 { nonFiniteHostValues (c); });
        runCase ("parameter thread safety", [this] (Check& c)
                 { parameterThreads (c); });
        runCase ("state saved and restored on a background thread while processing", [this] (Check& c)
                 { backgroundState (c); });
        runCase ("bus queries and speaker arrangements", [this] (Check& c)
                 { busesAndArrangements (c); });
        runCase ("non-finite input samples", [this] (Check& c)
                 { nonFiniteInput (c); });
        runCase ("a stray huge sample then silence: below -60 dBFS within 100 ms", [this] (Check& c)
                 { straySample (c); });

        runCase ("editor opened twice", [this] (Check& c)
                 { editorOpenedTwice (c); });
        runCase ("editor opened while processing", [this] (Check& c)
                 { editorWhileProcessing (c); });
        runCase ("editor open while automated 1000 times", [this] (Check& c)
                 { editorAutomated (c); });
        runCase ("editor opened and closed 50 times", [this] (Check& c)
                 { editorOpenedAndClosed (c); });

        out << passed << " passed, " << failed << " failed\n";
        out.flush();
        // Known failures that fail count nothing, but one that passes counts, so the list can't go
        // stale unnoticed. Three failures, two of them known, and one known case that passes give
        // 1 + 1 = 2.
        return unexpectedFailures + unexpectedPasses;
    }

private:
    //==============================================================================
    void runCase (const std::string& name, const std::function<void (Check&)>& body)
    {
        auto startsWithOneOf = [&name] (const std::vector<std::string>& prefixes)
        {
            // Searching backwards from position 0 finds only a match at the very start. "editor"
            // selects the four editor cases and "editor opened" three of them. An empty prefix
            // would match every name, so it is ignored.
            return std::any_of (prefixes.begin(), prefixes.end(),
                                [&name] (const std::string& prefix)
                                { return !prefix.empty() && name.rfind (prefix, 0) == 0; });
        };

        // A case left out by the selection prints nothing and enters no count. With an empty
        // selection every case runs.
        if (!options.onlyCases.empty() && !startsWithOneOf (options.onlyCases))
            return;

        Check check;

        try
        {
            body (check);
        }
        catch (const Skip& skip)
        {
            // Skip isn't a std::exception, so it needs a handler of its own. The case ends at the
            // point where it was thrown.
            out << name << ": skipped: " << skip.reason << "\n";
            out.flush();
            return;
        }
        catch (const std::exception& e)
        {
            // An exception becomes a failure of this case, after those it had already recorded,
            // and the cases after it still run.
            check.failures.push_back (std::string ("exception: ") + e.what());
        }

        const auto known = startsWithOneOf (options.knownFailures);

        if (check.failures.empty())
        {
            ++passed;
            out << name << ": passed" << (known ? " (expected to fail: take it off the known failures)" : "") << "\n";

            // A known failure that passes counts as passed in the summary but still makes the
            // run's result nonzero, until the entry is taken off the list.
            if (known)
                ++unexpectedPasses;
        }
        else
        {
            ++failed;

            // `failed` holds every failing case for the summary; only the ones not listed as known
            // reach the result.
            if (!known)
                ++unexpectedFailures;

            out << name << ": FAILED" << (known ? " (known)" : "") << ": " << check.failures.front();

            // Four failures print as the first one followed by "(and 3 more: ...)" with the second
            // one's text.
            if (check.failures.size() > 1)
                out << " (and " << check.failures.size() - 1 << " more: " << check.failures[1] << ")";

            out << "\n";
        }

        // Flushed after each case, so that if the plug-in brings the process down, the last line
        // shown is that of the case before.
        out.flush();
    }

    // Gives a new instance on every call, owned by the caller. On failure the reason is already in
    // `check`, so the caller only has to return on null.
    std::unique_ptr<vsthost::Plugin> load (Check& check)
    {
        std::string error;
        auto plugin = vsthost::Plugin::load (options.pluginPath, &error);

        if (plugin == nullptr)
        {
            check.failures.push_back ("loading: " + error);
            return nullptr;
        }

        // The test host's record of the plug-in's calls grows a vector on the
        // calling thread, which would count as the plug-in's allocation.
        plugin->host().setRecordingEnabled (false);
        return plugin;
    }

    std::vector<double> rates() const
    {
        // Below strictness 3 a single rate keeps the run short; from 3 on the audio case runs at
        // three rates.
        if (strictness < 3)
            return {48000.0};

        return {44100.0, 48000.0, 96000.0};
    }

    std::vector<int> blockSizes() const
    {
        // In ascending order, which the run without suspend relies on to make the block size grow
        // while the plug-in is running.
        if (strictness < 3)
            return {64, 512};

        return {64, 128, 256, 512, 1024};
    }

    // Scales a duration by strictness, with 5 as the neutral value: 0.3 s stays 0.3 s at 5,
    // becomes 0.06 s at 1 and 0.6 s at 10.
    double seconds (double atDefaultStrictness) const { return atDefaultStrictness * strictness / 5.0; }

    // Indices of the parameters a host may move. The cases set only these, as others can be
    // outputs such as meters, which change by themselves and would spoil a comparison.
    std::vector<int> automatableParameters (const vsthost::Plugin& plugin) const
    {
        std::vector<int> indices;

        for (int i = 0; i < plugin.getNumParameters(); ++i)
            if (plugin.canBeAutomated (i))
                indices.push_back (i);

        return indices;
    }

    // The values come in the order of `indices`, so element k of two such lists belongs to the
    // same parameter.
    std::vector<float> parameterValues (const vsthost::Plugin& plugin, const std::vector<int>& indices) const
    {
        std::vector<float> values;

        for (auto i : indices)
            values.push_back (plugin.getParameter (i));

        return values;
    }

    // Draws from the generator shared by all cases, so it must be called on the validating thread
    // only. Adding or removing a draw changes the values in every later case for the same seed.
    float uniform() { return std::uniform_real_distribution<float> (0.0f, 1.0f) (random); }

    // An index in 0..count - 1. For a count of 0 it returns 0, which is no valid index, so callers
    // check for an empty list before using the result.
    int pick (int count) { return count > 0 ? std::uniform_int_distribution<int> (0, count - 1) (random) : 0; }

    /** Prepares as hosts do before they send programs and state: the rate and
        block size, then one block of silence. */
    void prepareAsHost (vsthost::Plugin& plugin, double rate, int blockSize)
    {
        plugin.prepare (rate, blockSize);
        // No meter here: what the plug-in allocates in its first block after preparation is not
        // held against the case.
        Stream<float> stream (plugin, blockSize, nullptr);
        stream.silence (blockSize);
        stream.run (blockSize, false);
    }

    /** A new instance prepared as hosts do; null when it doesn't load (a failure of the case). */
    std::unique_ptr<vsthost::Plugin> loadPrepared (Check& check, double rate, int blockSize)
    {
        auto plugin = load (check);

        if (plugin != nullptr)
            prepareAsHost (*plugin, rate, blockSize);

        // Null is passed on with the failure already recorded by load().
        return plugin;
    }

    /** Sets each of `indices` to a random value; returns the values read back. */
    std::vector<float> randomiseParameters (vsthost::Plugin& plugin, const std::vector<int>& indices)
    {
        for (auto i : indices)
            plugin.setParameter (i, uniform());

        // The values are read back, not remembered from what was sent, so a parameter that snaps
        // to steps is later compared with the value it really took.
        return parameterValues (plugin, indices);
    }

    template <typename Sample>
    void processMusic (Stream<Sample>& stream, const Signal<Sample>& music, std::size_t& position, std::size_t numSamples, int blockSize)
    {
        for (std::size_t done = 0; done < numSamples; done += (std::size_t) blockSize)
        {
            // The last block may be shorter. 14400 samples in blocks of 1024 make 14 full blocks
            // and one of 64, so plug-ins also meet a block smaller than the prepared size.
            const auto n = (int) std::min<std::size_t> ((std::size_t) blockSize, numSamples - done);
            stream.feed (music, position, n);
            stream.run (n);
        }
    }

    /** Silence through the stream for `numSamples`; returns the peak of the last `tailSamples`. */
    template <typename Sample>
    double processSilence (Stream<Sample>& stream, std::size_t numSamples, std::size_t tailSamples, int blockSize)
    {
        double peak = 0.0;

        for (std::size_t done = 0; done < numSamples; done += (std::size_t) blockSize)
        {
            const auto n = (int) std::min<std::size_t> ((std::size_t) blockSize, numSamples - done);
            stream.silence (n);
            stream.run (n);

            // Takes in each block that reaches into the tail, including the samples just before
            // it. With 48000 samples, a tail of 4800 and blocks of 512, the first one counted
            // starts at 43008 although the tail starts at 43200. A tail of 0 counts no block and
            // the result is 0.
            if (done + (std::size_t) n + tailSamples > numSamples)
                peak = std::max (peak, stream.peak());
        }

        return peak;
    }

    //==============================================================================
    void openAndClose (Check& check)
    {
        // A scanner opens, asks, closes, and opens again; the first open in
        // this process was the probe before the cases.
        const int repetitions = 1 + strictness;

        // At strictness 5 there are six rounds: 0, 2 and 4 only open and close, while 1, 3 and 5
        // also process a block. Each instance is closed at the end of its round, before the next
        // one opens.
        for (int i = 0; i < repetitions; ++i)
        {
            auto plugin = load (check);

            if (plugin == nullptr)
                return;

            check.expect (plugin->getMagic() == kEffectMagic, "the magic changed between opens");
            // Either name will do, since a host can fall back from one to the other.
            check.expect (!plugin->getEffectName().empty() || !plugin->getProductString().empty(), "no effect or product name");

            // Every other instance is opened and closed without processing, as scans do.
            if (i % 2 == 1)
                prepareAsHost (*plugin, 48000.0, 512);
        }

        // Two instances alive at once.
        auto first = load (check);
        // `first` is still open here, and both close at the end of the function. Plug-ins that
        // keep global data in their library can load once and still fail this.
        auto second = load (check);
        check.expect (first != nullptr && second != nullptr, "two instances can't be open at once");
    }

    std::string terminatedWithin (vsthost::Plugin& plugin, int opcode, int index, std::size_t limit, Check& check, const std::string& what)
    {
        // A canary-filled buffer much larger than the limit: the text must end
        // within the limit, and nothing past it may be touched.
        constexpr std::size_t capacity = 1024;
        // The filler is not zero, so a text without a terminator runs on through it and is found
        // too long.
        std::vector<char> buffer (capacity, '\x5a');
        // A plug-in that ignores the call leaves this zero in place and so gives an empty text,
        // which passes.
        buffer[0] = 0;
        plugin.dispatch (opcode, index, 0, buffer.data());

        const auto end = std::find (buffer.begin(), buffer.end(), 0);
        // Without any zero the length is the whole capacity, which fails as well. A limit of 64
        // bytes includes the terminator: 63 characters pass, 64 don't.
        const auto length = (std::size_t) (end - buffer.begin());
        check.expect (length < limit, what + " is not terminated within " + std::to_string (limit) + " bytes");
        return std::string (buffer.begin(), end);
    }

    void info (Check& check)
    {
        auto plugin = load (check);

        if (plugin == nullptr)
            return;

        // Hosts pass buffers of at least these sizes; JUCE and many others write
        // up to 64 bytes wherever the interface says less.
        constexpr std::size_t hostTextLimit = 64;
        terminatedWithin (*plugin, Vst2::effGetEffectName, 0, hostTextLimit, check, "the effect name");
        terminatedWithin (*plugin, Vst2::effGetVendorString, 0, hostTextLimit, check, "the vendor string");
        terminatedWithin (*plugin, Vst2::effGetProductString, 0, hostTextLimit, check, "the product string");

        const auto inputs = plugin->getNumInputs();
        const auto outputs = plugin->getNumOutputs();
        // Bounds chosen to catch garbage in the effect's fields, not to judge a design. No inputs
        // are allowed, as for a generator, but at least one output is required.
        check.expect (inputs >= 0 && inputs <= 64 && outputs >= 1 && outputs <= 64,
                      "implausible pins: " + std::to_string (inputs) + " in, " + std::to_string (outputs) + " out");
        check.expect (plugin->canReplacing(), "no processReplacing (the flag every 2.4 host needs)");
        check.expect (plugin->getEffect()->processReplacing != nullptr, "processReplacing is null");
        // Asks for the function only when the flag is set; a plug-in limited to single precision
        // passes.
        check.expect (!plugin->canDoubleReplacing() || plugin->getEffect()->processDoubleReplacing != nullptr,
                      "double precision is flagged but processDoubleReplacing is null");
        check.expect (plugin->getNumParameters() >= 0 && plugin->getNumParameters() < 100000, "implausible parameter count");
        check.expect (plugin->getNumPrograms() >= 0 && plugin->getNumPrograms() < 100000, "implausible program count");
        check.expect (plugin->getVstVersion() >= 2000, "effGetVstVersion answers " + std::to_string (plugin->getVstVersion()));
        check.expect (plugin->getInitialDelay() >= 0, "negative latency");
        check.expect (plugin->getTailSize() >= 0, "negative tail size");

        for (int i = 0; i < plugin->getNumParameters(); ++i)
        {
            const auto n = std::to_string (i);
            // All three texts are fetched for every parameter, since a terminator can be lacking
            // for a single long name or unit.
            terminatedWithin (*plugin, Vst2::effGetParamName, i, hostTextLimit, check, "parameter " + n + "'s name");
            terminatedWithin (*plugin, Vst2::effGetParamLabel, i, hostTextLimit, check, "parameter " + n + "'s label");
            terminatedWithin (*plugin, Vst2::effGetParamDisplay, i, hostTextLimit, check, "parameter " + n + "'s display");

            const auto value = plugin->getParameter (i);
            // This is the value a new instance starts with, before the case has set anything.
            check.expect (std::isfinite (value) && value >= 0.0f && value <= 1.0f, "parameter " + n + " starts at " + format (value));
        }

        for (int i = 0; i < inputs + outputs; ++i)
        {
            // One loop runs through the inputs and then the outputs. With 4 inputs and 2 outputs,
            // i = 5 is output 1.
            const bool isInput = i < inputs;
            const auto name = std::string (isInput ? "input " : "output ") + std::to_string (isInput ? i : i - inputs);

            // The record in a larger canary-filled buffer: nothing past it may
            // change. JUCE writes a short label of 8 characters with its
            // terminator in the byte after the field, inside the record's
            // reserved bytes, which hosts tolerate.
            constexpr std::size_t slack = 64;
            std::vector<unsigned char> buffer (sizeof (Vst2::VstPinProperties) + slack, 0x5a);
            const auto answered = plugin->dispatch (isInput ? Vst2::effGetInputProperties : Vst2::effGetOutputProperties,
                                                    isInput ? i : i - inputs, 0, buffer.data())
                               != 0;

            // Pin properties are optional in VST 2, so a plug-in that answers 0 isn't judged on
            // that pin.
            if (!answered)
                continue;

            check.expect (std::all_of (buffer.begin() + (std::ptrdiff_t) sizeof (Vst2::VstPinProperties), buffer.end(),
                                       [] (unsigned char b)
                                       { return b == 0x5a; }),
                          name + "'s properties are written past the record");

            Vst2::VstPinProperties properties;
            // Copied out, since a byte buffer can't simply be read as the record type. The label
            // is then searched within its own field only: a terminator that lies beyond the field
            // doesn't count.
            std::memcpy (&properties, buffer.data(), sizeof (properties));
            check.expect (std::memchr (properties.label, 0, sizeof (properties.label)) != nullptr, name + "'s label is not terminated");
        }

        for (const char* capability : {"bypass", "receiveVstTimeInfo", "offline", "noRealTime", "plugAsChannelInsert"})
        {
            const auto answer = plugin->canDo (capability);
            // The answers are 1 for yes, -1 for no and 0 for don't know. Any of them passes; the
            // check is only that the plug-in handles the question and returns one of the three.
            check.expect (answer >= -1 && answer <= 1, std::string ("effCanDo ") + capability);
        }
    }

    //==============================================================================
    void programs (Check& check)
    {
        auto plugin = load (check);

        if (plugin == nullptr)
            return;

        const auto count = plugin->getNumPrograms();

        for (int i = 0; i < count; ++i)
            terminatedWithin (*plugin, Vst2::effGetProgramNameIndexed, i, Vst2::kVstMaxProgNameLen + 1, check,
                              "program " + std::to_string (i) + "'s name");

        // The changes below need at least two programs to choose from.
        if (count < 2)
            throw Skip{"the plug-in has " + std::to_string (count) + " program" + (count == 1 ? "" : "s")};

        prepareAsHost (*plugin, 48000.0, 512);

        const auto automatable = automatableParameters (*plugin);
        const auto original = plugin->getProgram();
        // Read after the preparation and before the first change, as the reference for the
        // comparison at the end.
        const auto originalValues = parameterValues (*plugin, automatable);
        check.expect (original >= 0 && original < count, "effGetProgram answers " + std::to_string (original));

        for (int change = 0; change < 5; ++change)
        {
            // The draw may give the current program or the same one twice. The checks hold then
            // too, as selecting the current program must leave it current.
            const auto program = pick (count);
            plugin->setProgram (program);
            const auto n = std::to_string (program);

            check.expect (plugin->getProgram() == program, "after effSetProgram " + n + " the program is " + std::to_string (plugin->getProgram()));
            // The name reaches the host in two ways, by index and as that of the current program,
            // and both must agree.
            check.expect (plugin->getCurrentProgramName() == plugin->getProgramName (program),
                          "program " + n + " is named \"" + plugin->getProgramName (program) + "\" in the list but \"" + plugin->getCurrentProgramName() + "\" when current");

            for (auto i : automatable)
                check.expect (std::isfinite (plugin->getParameter (i)), "program " + n + " leaves parameter " + std::to_string (i) + " non-finite");
        }

        plugin->setProgram (original);
        check.expect (plugin->getProgram() == original, "the original program could not be restored");

        const auto restoredValues = parameterValues (*plugin, automatable);

        // No parameter was set by hand in this case, so coming back to the first program must
        // bring back its values. A difference means that another program's settings leaked into
        // it.
        for (std::size_t k = 0; k < automatable.size(); ++k)
            check.expect (std::abs (restoredValues[k] - originalValues[k]) <= valueTolerance,
                          "parameter " + std::to_string (automatable[k]) + " is " + format (restoredValues[k]) + " after the original program came back, was " + format (originalValues[k]));
    }

    //==============================================================================
    template <typename Sample>
    void audioRun (Check& check, vsthost::Plugin& plugin, double rate, bool suspendBetween, vsthost::Precision precision)
    {
        // One second of stereo music, looped by the stream as needed. It is generated at the rate
        // under test, so it is the same music at every rate.
        const auto music = programMaterial<Sample> (rate, 1.0, 2);
        const auto sizes = blockSizes();
        const auto largest = *std::max_element (sizes.begin(), sizes.end());
        const auto musicSamples = samplesFor (rate, seconds (0.3));
        // The reported tail is in samples. It is capped at ten seconds, so a plug-in that reports
        // an endless one can't hold up the run.
        const auto tailSeconds = std::min (10.0, plugin.getTailSize() / rate);

        for (std::size_t k = 0; k < sizes.size(); ++k)
        {
            const auto block = sizes[k];
            const auto context = std::string (precision == vsthost::Precision::single ? "single" : "double") + " precision, block " + std::to_string (block) + (suspendBetween ? "" : " without suspend");

            // With suspend, every size gets a full prepare(). Without it only the first does, and
            // the later sizes reach the plug-in while it is running.
            if (suspendBetween || k == 0)
            {
                if (!plugin.prepare (rate, block, precision))
                    throw Skip{"the plug-in does not process in this precision"};
            }
            else
            {
                // Some hosts change the block size of a running plug-in.
                plugin.setBlockSize (block);
            }

            // The block larger than prepared comes last: the buffers fit it.
            Stream<Sample> stream (plugin, 2 * largest, options.allocationMeter);
            // Starts at 0 for each size, so every block size hears the same music from the same
            // point.
            std::size_t position = 0;

            processMusic (stream, music, position, musicSamples, block);

            const auto latency = (double) std::max (0, plugin.getInitialDelay()) / rate;
            // Latency delays the last of the music, so it is added to the tail and the settling
            // time. At 48000 Hz with no tail and a latency of 480 samples this makes 2.01 s, or
            // 96480 samples, and the last 4800 are checked.
            const auto silenceSamples = samplesFor (rate, tailSeconds + latency + settleSeconds);
            const auto checkedSamples = samplesFor (rate, 0.1);
            const auto peak = processSilence (stream, silenceSamples, checkedSamples, block);
            check.expect (peak <= silentPeak, context + ": silence in gives " + dbfs (peak) + " out after the tail");

            // Reported before the oversized block below, whose allocations and subnormal output
            // are not to count.
            stream.report (check, context);

            // A host that breaks its promise; allocation is not judged here.
            stream.feed (music, position, 2 * block);
            // Twice the prepared size is more than the plug-in was promised, so it may render what
            // it likes, but it must survive the call.
            stream.run (2 * block, false);
            check.expect (stream.nonFinite == 0, context + ": a block twice the prepared size gives non-finite output");
        }
    }

    void audio (Check& check, double rate)
    {
        auto plugin = load (check);

        if (plugin == nullptr)
            return;

        // The same instance goes through all the runs, so it also has to cope with changes of
        // precision and with the state the earlier runs left behind.
        for (const bool suspendBetween : {true, false})
        {
            audioRun<float> (check, *plugin, rate, suspendBetween, vsthost::Precision::single);

            if (plugin->canDoubleReplacing())
                audioRun<double> (check, *plugin, rate, suspendBetween, vsthost::Precision::doublePrecision);
        }
    }

    //==============================================================================
    void stateRestore (Check& check)
    {
        auto original = loadPrepared (check, 48000.0, 512);

        if (original == nullptr)
            return;

        const auto automatable = automatableParameters (*original);
        // Random values are very unlikely to equal the defaults, so a parameter missing from the
        // chunk shows up in the new instance.
        const auto values = randomiseParameters (*original, automatable);

        if (!original->programsAreChunks())
            throw Skip{"the plug-in keeps no state chunk"};

        const auto chunk = original->getChunk();
        check.expect (!chunk.empty(), "the plug-in flags chunks but returns none");

        auto restored = loadPrepared (check, 48000.0, 512);

        if (restored == nullptr)
            return;

        // Restored after preparation and one block, in the order described at prepareAsHost(). A
        // plug-in that applies its state only while preparing fails here.
        restored->setChunk (chunk);

        const auto restoredValues = parameterValues (*restored, automatable);

        // Each parameter is compared by itself, so the message names the one that was lost and
        // gives both values.
        for (std::size_t k = 0; k < automatable.size(); ++k)
            check.expect (std::abs (restoredValues[k] - values[k]) <= valueTolerance,
                          "parameter " + std::to_string (automatable[k]) + " \"" + restored->getParameterName (automatable[k]) + "\" restores as " + format (restoredValues[k]) + ", was " + format (values[k]));

        // Saving what was just restored must give the same bytes. This also covers state that no
        // automatable parameter shows.
        check.expect (restored->getChunk() == chunk, "the restored instance's chunk differs from the one it was given");
    }

    //==============================================================================
    void automation (Check& check)
    {
        constexpr int subBlock = 32;
        constexpr double rate = 48000.0;
        auto plugin = loadPrepared (check, rate, 512);

        if (plugin == nullptr)
            return;

        const auto automatable = automatableParameters (*plugin);
        const auto music = programMaterial<float> (rate, 2.0, 2);
        // The blocks are 32 samples long though the plug-in was prepared for 512: the prepared
        // size is a maximum, and hosts split blocks to place automation.
        Stream<float> stream (*plugin, subBlock, options.allocationMeter);
        std::size_t position = 0;
        AllocationTally setAllocations;

        // One second at strictness 5 is 48000 / 32 = 1500 sub-blocks.
        const auto numSubBlocks = (int) (samplesFor (rate, seconds (1.0)) / subBlock);

        for (int b = 0; b < numSubBlocks; ++b)
        {
            // The host's automation arrives on the audio thread between calls.
            const auto numChanges = automatable.empty() ? 0 : pick (11);

            // Tallied apart from the stream, so the report tells allocations in setParameter from
            // those in processing. Whatever the lambda does is measured too, so nothing in it but
            // the plug-in may use the heap.
            setAllocations.measure (options.allocationMeter, [&]
                                    {
                                        for (int change = 0; change < numChanges; ++change)
                                            plugin->setParameter (automatable[(std::size_t) pick ((int) automatable.size())], uniform()); });

            stream.feed (music, position, subBlock);
            stream.run (subBlock);
        }

        stream.report (check, "automated");
        // Judged like processing, because here the values are set on the audio thread, where an
        // allocation can block for an unknown time.
        setAllocations.report (check, "", "in setParameter on the audio thread");
    }

    //==============================================================================
    void parameterTexts (Check& check)
    {
        auto plugin = load (check);

        if (plugin == nullptr)
            return;

        for (auto i : automatableParameters (*plugin))
        {
            const auto n = "parameter " + std::to_string (i);
            // Both ends and the middle are fixed, as the ends are where conversions to text and
            // back tend to break; the other three are random.
            const float inRange[] = {0.0f, 1.0f, 0.5f, uniform(), uniform(), uniform()};

            for (const auto value : inRange)
            {
                plugin->setParameter (i, value);
                const auto got = plugin->getParameter (i);
                check.expect (std::isfinite (got) && got >= 0.0f && got <= 1.0f, n + " set to " + format (value) + " reads " + format (got));

                // Text -> value -> text comes back to the same text.
                const auto text = plugin->getParameterDisplay (i);

                // The texts are compared, not the values, because a display rounds: a value may
                // come back slightly off and still show the same text. A plug-in that doesn't
                // accept text for this parameter is not judged.
                if (plugin->setParameterFromString (i, text))
                    check.expect (plugin->getParameterDisplay (i) == text,
                                  n + " shows \"" + text + "\", which reads back as \"" + plugin->getParameterDisplay (i) + "\"");
            }

            // From just outside the range to far outside: 1 + FLT_EPSILON is the next float above
            // 1. Clamping the value and ignoring it both pass, as only the reading has to lie in
            // 0..1.
            const float outside[] = {-0.5f, 1.5f, -1.0e30f, 1.0e30f, -FLT_MIN, 1.0f + FLT_EPSILON};

            for (const auto value : outside)
            {
                plugin->setParameter (i, value);
                const auto got = plugin->getParameter (i);
                check.expect (std::isfinite (got) && got >= 0.0f && got <= 1.0f, n + " set to " + format (value) + " reads " + format (got));
            }
        }
    }

    void nonFiniteHostValues (Check& check)
    {
        auto plugin = loadPrepared (check, 48000.0, 512);

        if (plugin == nullptr)
            return;

        const auto automatable = automatableParameters (*plugin);
        const auto values = randomiseParameters (*plugin, automatable);
        // Taken before the bad values are sent. It stays empty for a plug-in without chunks, and
        // the comparison below is then left out.
        const auto chunk = plugin->programsAreChunks() ? plugin->getChunk() : std::vector<std::uint8_t>();
        const float nonFinite[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity()};

        for (std::size_t k = 0; k < automatable.size(); ++k)
        {
            for (const auto value : nonFinite)
            {
                plugin->setParameter (automatable[k], value);
                const auto got = plugin->getParameter (automatable[k]);
                // Compared exactly, since `values` were themselves read back and nothing may have
                // moved. A NaN that was stored fails too, as it equals nothing. The reference
                // stays the same for all three values, so a change made by the first is reported
                // again for the next.
                check.expect (got == values[k], "parameter " + std::to_string (automatable[k]) + " \"" + plugin->getParameterName (automatable[k]) + "\" was " + format (values[k]) + ", reads " + format (got) + " after " + format (value));
            }
        }

        if (plugin->programsAreChunks())
            check.expect (plugin->getChunk() == chunk, "the chunk changed");

        // Parameters can look untouched while a smoother or a filter has already taken in the bad
        // value, so music is run through and the output checked.
        Stream<float> stream (*plugin, 512, options.allocationMeter);
        const auto music = programMaterial<float> (48000.0, 0.2, 2);
        std::size_t position = 0;
        processMusic (stream, music, position, music.front().size(), 512);
        stream.report (check, "after the non-finite values");
    }

    //==============================================================================
    /** Music through the plug-in in blocks of 256 on this thread, its audio
        thread, while `round` runs over and over on another; what the blocks
        show goes into the case's failures. */
    template <typename Round>
    void processWhileAnotherThreadRuns (Check& check, vsthost::Plugin& plugin, double rate, const std::string& context, Round&& round)
    {
        // The only variable the two threads here share for control, hence atomic. What `round`
        // touches is up to the caller.
        std::atomic<bool> done{false};
        // Starts before the first block, so the rounds also overlap the start of processing. There
        // is no pause between rounds, which gives the two threads as many chances as possible to
        // collide.
        std::thread other ([&]
                           {
                               while (!done.load())
                                   round(); });

        Stream<float> stream (plugin, 256, options.allocationMeter);
        const auto music = programMaterial<float> (rate, 1.0, 2);
        std::size_t position = 0;
        processMusic (stream, music, position, samplesFor (rate, seconds (1.0)), 256);

        // The thread ends after the round it is in. The join must come before anything `round` has
        // written is read, and before the locals it refers to go out of scope.
        done = true;
        other.join();
        stream.report (check, context);
    }

    void parameterThreads (Check& check)
    {
        constexpr double rate = 48000.0;
        auto plugin = loadPrepared (check, rate, 256);

        if (plugin == nullptr)
            return;

        const auto automatable = automatableParameters (*plugin);
        const auto numParameters = plugin->getNumParameters();
        // Plain integers are enough: only the other thread writes them while it runs, and they are
        // read here after the join.
        long badReads = 0, changes = 0;
        // The other thread has a generator of its own, because the shared one isn't made for use
        // from two threads. It is seeded from the same option.
        std::mt19937 otherRandom (options.seed + 1);
        std::uniform_real_distribution<float> value (0.0f, 1.0f);

        processWhileAnotherThreadRuns (check, *plugin, rate, "while another thread changed parameters", [&]
                                       {
                                           if (!automatable.empty())
                                               plugin->setParameter (automatable[otherRandom() % automatable.size()], value (otherRandom));

                                           // Reads go over all parameters, including the ones that
                                           // can't be automated, while writes above keep to the
                                           // automatable ones.
                                           if (numParameters > 0)
                                           {
                                               const auto read = plugin->getParameter ((int) (otherRandom() % (unsigned) numParameters));

                                               if (!(std::isfinite (read) && read >= 0.0f && read <= 1.0f))
                                                   ++badReads;
                                           }

                                           ++changes; });

        check.expect (badReads == 0, std::to_string (badReads) + " parameter reads outside 0..1 on the other thread");
        // If the music were over before the thread got to run, nothing would have been tested, and
        // the case must not pass silently.
        check.expect (changes > 0, "the other thread made no change");
    }

    void backgroundState (Check& check)
    {
        auto plugin = load (check);

        if (plugin == nullptr)
            return;

        if (!plugin->programsAreChunks())
            throw Skip{"the plug-in keeps no state chunk"};

        constexpr double rate = 48000.0;
        prepareAsHost (*plugin, rate, 256);

        const auto automatable = automatableParameters (*plugin);
        const auto values = randomiseParameters (*plugin, automatable);
        // Saved once, after the random values are set. Every round restores this same chunk, so
        // the expected values never change.
        const auto chunk = plugin->getChunk();
        long rounds = 0, differing = 0;

        // The audio thread may write output parameters (meters) into the
        // state meanwhile; the automatable values must come back as saved.
        processWhileAnotherThreadRuns (check, *plugin, rate, "while state was saved and restored", [&]
                                       {
                                           // Restored, saved and read back on the other thread
                                           // while blocks are being processed here, as a host does
                                           // when it autosaves or loads a preset during playback.
                                           plugin->setChunk (chunk);

                                           // Compared exactly and not with the tolerance, as
                                           // `values` were read from this same instance.
                                           if (plugin->getChunk().empty() || parameterValues (*plugin, automatable) != values)
                                               ++differing;

                                           ++rounds; });

        check.expect (rounds > 0, "the background thread made no round");
        check.expect (differing == 0, std::to_string (differing) + " of " + std::to_string (rounds) + " restores gave other parameter values than were saved");
    }

    //==============================================================================
    void busesAndArrangements (Check& check)
    {
        auto plugin = load (check);

        if (plugin == nullptr)
            return;

        // A stereo pin means that it and the next one form a pair, so the last pin can't start
        // one. Pins without properties are passed over.
        for (int i = 0; i < plugin->getNumInputs(); ++i)
            if (const auto pin = plugin->getInputProperties (i); pin && pin->isStereo())
                check.expect (i + 1 < plugin->getNumInputs(), "input " + std::to_string (i) + " starts a stereo pair but is the last input");

        for (int i = 0; i < plugin->getNumOutputs(); ++i)
            if (const auto pin = plugin->getOutputProperties (i); pin && pin->isStereo())
                check.expect (i + 1 < plugin->getNumOutputs(), "output " + std::to_string (i) + " starts a stereo pair but is the last output");

        // The plug-in fills in these two pointers: the address of the first travels in the value
        // argument, that of the second in the pointer argument. The arrangements they point to
        // belong to the plug-in and are only read here.
        Vst2::VstSpeakerArrangement* currentIn = nullptr;
        Vst2::VstSpeakerArrangement* currentOut = nullptr;

        if (plugin->dispatch (Vst2::effGetSpeakerArrangement, 0, (std::intptr_t) &currentIn, &currentOut) != 0)
        {
            check.expect (currentIn != nullptr && currentOut != nullptr, "effGetSpeakerArrangement succeeds without arrangements");

            // Guarded separately, because expect() above records a null pointer but doesn't stop
            // the case.
            if (currentIn != nullptr && currentOut != nullptr)
                check.expect (currentIn->numChannels >= 0 && currentIn->numChannels <= plugin->getNumInputs() && currentOut->numChannels >= 0 && currentOut->numChannels <= plugin->getNumOutputs(),
                              "the speaker arrangement has more channels than pins");
        }

        auto arrangement = [] (int type, int numChannels)
        {
            // Starts with every field zero, so only the type, the channel count and the speaker
            // types need to be set. It is used for one or two channels only.
            Vst2::VstSpeakerArrangement a{};
            a.type = type;
            a.numChannels = numChannels;

            for (int c = 0; c < numChannels; ++c)
                a.speakers[c].type = numChannels == 1 ? Vst2::kSpeakerM : (c == 0 ? Vst2::kSpeakerL : Vst2::kSpeakerR);

            return a;
        };

        struct Request
        {
            int type, numChannels;
            const char* name;
        };

        const Request requests[] = {{Vst2::kSpeakerArrMono, 1, "mono"}, {Vst2::kSpeakerArrStereo, 2, "stereo"}};

        for (const auto& request : requests)
        {
            auto in = arrangement (request.type, request.numChannels);
            auto outArrangement = arrangement (request.type, request.numChannels);

            // An arrangement may only be changed while the plug-in is suspended; prepare() below
            // resumes it.
            plugin->suspend();
            const auto accepted = plugin->dispatch (Vst2::effSetSpeakerArrangement, 0, (std::intptr_t) &in, &outArrangement) != 0;

            // Whatever it answered, the pins it now shows must process.
            check.expect (plugin->getNumOutputs() >= 1, std::string (request.name) + (accepted ? " accepted" : " refused") + " and no outputs left");
            plugin->prepare (48000.0, 512);

            // Made anew for each request, since the buffers are built from the plug-in as it
            // stands and an accepted arrangement may have changed it.
            Stream<float> stream (*plugin, 512, options.allocationMeter);
            const auto music = programMaterial<float> (48000.0, 0.1, 2);
            std::size_t position = 0;
            processMusic (stream, music, position, music.front().size(), 512);
            stream.report (check, std::string ("after ") + request.name + " was " + (accepted ? "accepted" : "refused"));
        }
    }

    //==============================================================================
    void nonFiniteInput (Check& check)
    {
        constexpr double rate = 48000.0;
        constexpr int block = 512;
        auto plugin = loadPrepared (check, rate, block);

        if (plugin == nullptr)
            return;

        Stream<float> stream (*plugin, block, options.allocationMeter);
        auto music = programMaterial<float> (rate, 0.5, 2);
        const float faults[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity()};

        // NaN goes into the left channel at sample 1000, plus infinity into the right at 4000 and
        // minus infinity into the left at 7000. They are far enough apart for each to fall into a
        // block of its own.
        for (std::size_t k = 0; k < 3; ++k)
            music[k % 2][1000 + 3000 * k] = faults[k];

        std::size_t position = 0;
        // Exactly one pass through the signal, so each bad sample is sent once and the music after
        // it shows whether the plug-in recovers.
        processMusic (stream, music, position, music.front().size(), block);
        const auto peak = processSilence (stream, samplesFor (rate, 1.0), samplesFor (rate, 0.1), block);

        // Applies to the blocks with the bad samples as well: the output must stay finite all the
        // way, not only after a while.
        stream.report (check, "non-finite input");
        check.expect (peak <= quietPeak, "silence after non-finite input gives " + dbfs (peak) + " a second later");
    }

    void straySample (Check& check)
    {
        constexpr double rate = 48000.0;
        constexpr int block = 512;
        auto plugin = loadPrepared (check, rate, block);

        if (plugin == nullptr)
            return;

        // At every program: settings decide where such energy can hide.
        const auto numPrograms = std::max (1, plugin->getNumPrograms());
        // Read once before the loop and used for every program. A negative report counts as none.
        const auto latency = (std::size_t) std::max (0, plugin->getInitialDelay());
        Stream<float> stream (*plugin, block, options.allocationMeter);

        for (int program = 0; program < numPrograms; ++program)
        {
            // With one program or none there is nothing to select, and the loop body runs once
            // with the settings as loaded.
            if (plugin->getNumPrograms() > 1)
                plugin->setProgram (program);

            // Half a second lets what the program before left behind die away. With a tail of 0
            // the returned peak means nothing, so it isn't used.
            processSilence (stream, samplesFor (rate, 0.5), 0, block);

            // The block is cleared first and the sample put in after, as silence() would wipe it
            // out. 1e6 is 120 dB above full scale.
            stream.silence (block);
            stream.in()[0][0] = 1.0e6f;
            stream.run (block);

            // From 100 ms after the sample (and the plug-in's latency) for 400 ms.
            const auto start = samplesFor (rate, 0.1) + latency;
            double peak = 0.0;

            // `done` counts from the stray sample, whose own block has already run, so it starts
            // at one block.
            for (std::size_t done = (std::size_t) block; done < start + samplesFor (rate, 0.4); done += (std::size_t) block)
            {
                stream.silence (block);
                stream.run (block);

                // A block counts as soon as it reaches past the start. Without latency the start
                // is sample 4800, and the first block counted begins at 4608, so the plug-in must
                // be quiet up to a block earlier than the name of the case says.
                if (done + (std::size_t) block > start)
                    peak = std::max (peak, stream.peak());
            }

            check.expect (peak <= quietPeak, "program " + std::to_string (program) + " \"" + plugin->getProgramName (program) + "\": " + dbfs (peak) + " 100 ms after one sample of 1e6");
        }

        stream.report (check, "stray sample");
    }

    //==============================================================================
    EditorHost& editorHost (vsthost::Plugin& plugin)
    {
        // Throws instead of returning null, so the editor cases can use the result at once. Call
        // it before opening anything or starting a thread, since the skip leaves the case on the
        // spot.
        if (options.editorHost == nullptr)
            throw Skip{"no editor support"};

        if (!plugin.hasEditor())
            throw Skip{"the plug-in has no editor"};

        return *options.editorHost;
    }

    void editorOpenedTwice (Check& check)
    {
        auto plugin = load (check);

        if (plugin == nullptr)
            return;

        auto& editor = editorHost (*plugin);

        for (int i = 0; i < 2; ++i)
        {
            // Both openings use the same instance, so the second shows whether closing left the
            // plug-in able to build its editor again.
            check.expect (editor.open (*plugin), "open " + std::to_string (i + 1) + " failed");
            editor.idle (*plugin);
            editor.close (*plugin);
        }
    }

    void editorWhileProcessing (Check& check)
    {
        auto plugin = load (check);

        if (plugin == nullptr)
            return;

        auto& editor = editorHost (*plugin);
        constexpr double rate = 48000.0;
        prepareAsHost (*plugin, rate, 256);

        std::atomic<bool> done{false};
        // Set up on this thread but used only by the audio thread from its start until the join.
        Stream<float> stream (*plugin, 256, options.allocationMeter);
        const auto music = programMaterial<float> (rate, 1.0, 2);

        // The thread's first block goes uncounted: JUCE's VST 2 wrapper keeps a
        // flag per thread that it allocates at the first parameter
        // notification a thread makes, once in the life of a host's audio
        // thread, whatever the plug-in does.
        std::thread audio ([&]
                           {
            std::size_t position = 0;
            stream.silence (256);
            stream.run (256, false);

            while (! done.load())
                processMusic (stream, music, position, 256, 256); });

        // This thread plays the part of the host's user interface: it opens, idles and closes the
        // editor three times while the other thread keeps processing. Failures are recorded here
        // only, as Check has no lock.
        for (int i = 0; i < 3; ++i)
        {
            check.expect (editor.open (*plugin), "the editor did not open while processing");

            for (int k = 0; k < 20; ++k)
                editor.idle (*plugin);

            editor.close (*plugin);
        }

        // The audio thread is stopped and joined before the report, because the counts in the
        // stream are plain numbers it has been writing. The plug-in, too, must stay alive until
        // then.
        done = true;
        audio.join();
        stream.report (check, "with the editor opening");
    }

    void editorAutomated (Check& check)
    {
        auto plugin = load (check);

        if (plugin == nullptr)
            return;

        auto& editor = editorHost (*plugin);
        const auto automatable = automatableParameters (*plugin);
        check.expect (editor.open (*plugin), "the editor did not open");

        // Without automatable parameters the loop doesn't run, and the case only opens and closes
        // the editor.
        for (int change = 0; change < 1000 && !automatable.empty(); ++change)
        {
            plugin->setParameter (automatable[(std::size_t) pick ((int) automatable.size())], uniform());

            // 1000 changes get 100 idle calls, so changes pile up between them and the editor has
            // to catch up with several at once.
            if (change % 10 == 0)
                editor.idle (*plugin);
        }

        editor.close (*plugin);
    }

    void editorOpenedAndClosed (Check& check)
    {
        auto plugin = load (check);

        if (plugin == nullptr)
            return;

        auto& editor = editorHost (*plugin);

        for (int i = 0; i < 50; ++i)
        {
            // Stops at the first opening that fails: one message instead of up to fifty, and no
            // close for an editor that didn't open.
            if (!check.expect (editor.open (*plugin), "open " + std::to_string (i + 1) + " failed"))
                break;

            editor.idle (*plugin);
            editor.close (*plugin);
        }
    }

    //==============================================================================
    const Options& options;
    std::ostream& out;
    const int strictness;
    // Seeded once and never reset between cases. Running a selection of cases therefore gives them
    // other random values than a full run with the same seed.
    std::mt19937 random;
    // The first two make up the summary line, the other two the return value of run().
    int passed = 0, failed = 0, unexpectedFailures = 0, unexpectedPasses = 0;
};

} // namespace

// The object lives for this one call, so the references it keeps to the options and the stream
// stay valid throughout.
int runValidation (const Options& options, std::ostream& out)
{
    return Validation (options, out).run();
}

// Returns 0 when every result was as expected, 1 when not or when the plug-in doesn't load, and 2
// for a command line it can't use. All of `argv` is parsed, with no program name skipped, so the
// caller passes the arguments only. The meter and the editor host may be null and are not owned.
int validateCommand (int argc, const char* const* argv, AllocationMeter* meter, EditorHost* editorHost)
{
    Options options;
    options.allocationMeter = meter;
    options.editorHost = editorHost;

    // The options write straight into `options` while parsing. The seed's upper limit is the
    // largest 32-bit value, so the cast loses nothing.
    const std::vector<vsthost::CommandOption> commandOptions{
        vsthost::integerOption ("--strictness", 1, 10, [&options] (long long n)
                                { options.strictness = (int) n; }),
        vsthost::integerOption ("--seed", 0, 0xffffffff, [&options] (long long n)
                                { options.seed = (std::uint32_t) n; }),
        vsthost::listOption ("--known-failure", options.knownFailures),
        vsthost::listOption ("--case", options.onlyCases)};

    std::string why;
    auto takePlugin = [&options] (const std::string& path)
    {
        // Refuses a second path, so exactly one plug-in is validated per run.
        if (!options.pluginPath.empty())
            return false;

        options.pluginPath = path;
        return true;
    };

    if (!vsthost::parseCommandLine (std::vector<std::string> (argv, argv + argc), commandOptions, why, takePlugin))
    {
        std::cerr << "validate: " << why << "\n";
        return 2;
    }

    if (options.pluginPath.empty())
        return 2;

    // A bare file name would send the loader searching the library path.
    if (std::error_code error; std::filesystem::is_regular_file (options.pluginPath, error))
        options.pluginPath = std::filesystem::absolute (options.pluginPath, error).string();

    // The count of unexpected results is reduced to 0 or 1, since an exit status holds only a few
    // bits and 2 already has a meaning of its own.
    return runValidation (options, std::cout) == 0 ? 0 : 1;
}

} // namespace validate
