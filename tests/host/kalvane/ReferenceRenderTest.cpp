// A fixed table of host-level renders (programs, sample rates, block cuts,
// both precisions, bypass, side chain, automation, loud program material)
// held against what the library rendered when the table was recorded.
//
// Two references:
// - the committed one below: per case the chunk's hash (exact) and a summary
//   of the audio (peak, energy, a signed checksum and a few samples per
//   channel), compared within 1e-9 of the output's peak on the AVX2 path it
//   was recorded on, within float rounding elsewhere;
// - optionally, whole renders of a reference build kept in a folder, for
//   work that must not move a single bit:
//       KALVANE_REFERENCE_DIR=DIR KALVANE_REFERENCE_RECORD=1 KALVANE_PLUGIN_PATH=REFERENCE.so kalvane_host_tests --gtest_filter='KalvaneReference*'
//   records them (and prints the committed table), and with
//   KALVANE_REFERENCE_DIR alone every output sample and chunk byte must equal
//   the recording; KALVANE_REFERENCE_TOLERANCE=1e-9 relaxes the audio to that
//   fraction of the peak, and KALVANE_REFERENCE_FLOAT_STEPS=1 lets a sample
//   move by that many single-precision steps besides (every output is rounded
//   to single precision, so a change in the model's last bits shows as a
//   sample here and there on the neighbouring float); the test then prints
//   how many moved.

#include "BlockFeeder.h"
#include "KalvanePlugin.h"
#include "TestSignals.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

using namespace kalvane::test;

namespace
{

using Settings = std::vector<std::pair<const char*, float>>;

enum class Input
{
    music,          // stereo program material
    musicSidechain, // the same with its side-chain variant on inputs 3 and 4
    loudMusic,      // program material 24 dB hotter: peaks at +21 dBFS
    loudSine        // a 60 Hz sine at +24 dBFS
};

enum class Action
{
    none,
    bypass,    // the host bypasses the plug-in for a third of the render
    automation // a parameter change before every block
};

struct Case
{
    const char* name;
    double sampleRate;
    std::vector<int> blocks;
    bool doublePrecision;
    int program; // -1: the settings alone
    Settings settings;
    Input input;
    Action action;
};

const Settings working{{"Peak Rec", 0.6f}, {"Gain", 0.45f}, {"Emphasis", 0.35f}};
const Settings limiting{{"Peak Rec", 0.8f}, {"Gain", 0.6f}, {"Makeup", 0.5f}, {"Mode", 1.0f}, {"Cell Select", 2.0f}};

std::vector<Case> makeCases()
{
    std::vector<Case> cases;

    for (int p = 0; p < 21; ++p)
    {
        static const char* const names[] = {"program00", "program01", "program02", "program03", "program04", "program05", "program06",
                                            "program07", "program08", "program09", "program10", "program11", "program12", "program13",
                                            "program14", "program15", "program16", "program17", "program18", "program19", "program20"};
        cases.push_back ({names[p], 48000.0, {512}, false, p, {}, Input::music, Action::none});
    }

    const Case more[] = {
        {"rate44100", 44100.0, {512}, false, -1, working, Input::music, Action::none},
        {"rate96000", 96000.0, {512}, false, -1, working, Input::music, Action::none},
        {"rate44100Double", 44100.0, {256}, true, -1, working, Input::music, Action::none},
        {"rate48000Double", 48000.0, {512}, true, -1, limiting, Input::music, Action::none},
        {"rate96000Double", 96000.0, {1024}, true, -1, working, Input::music, Action::none},
        {"block64", 48000.0, {64}, false, -1, working, Input::music, Action::none},
        {"block1024", 48000.0, {1024}, false, -1, limiting, Input::music, Action::none},
        {"blocksUneven", 48000.0, {17, 512, 1, 333}, false, -1, working, Input::music, Action::none},
        {"blocksUnevenDouble", 96000.0, {100, 3, 700}, true, -1, limiting, Input::music, Action::none},
        {"bypass", 48000.0, {512}, false, -1, working, Input::music, Action::bypass},
        {"bypassDouble", 44100.0, {256}, true, -1, working, Input::music, Action::bypass},
        {"sidechain", 48000.0, {512}, false, -1, {{"Peak Rec", 0.6f}, {"Gain", 0.45f}, {"Ext Sidechain", 1.0f}}, Input::musicSidechain, Action::none},
        {"sidechainDouble", 96000.0, {128}, true, -1, {{"Peak Rec", 0.7f}, {"Ext Sidechain", 1.0f}, {"Emphasis", 0.1f}}, Input::musicSidechain, Action::none},
        {"sidechainOff", 48000.0, {512}, false, -1, working, Input::musicSidechain, Action::none},
        {"automation", 48000.0, {256}, false, -1, working, Input::musicSidechain, Action::automation},
        {"automationDouble", 44100.0, {128}, true, 4, {}, Input::music, Action::automation},
        {"loudMusic", 48000.0, {512}, false, -1, limiting, Input::loudMusic, Action::none},
        {"loudMusicDouble", 96000.0, {512}, true, 7, {}, Input::loudMusic, Action::none},
        {"loudSine", 44100.0, {512}, false, -1, working, Input::loudSine, Action::none},
    };

    cases.insert (cases.end(), std::begin (more), std::end (more));
    return cases;
}

constexpr double renderSeconds = 0.75;

template <typename Sample>
Signal<Sample> makeInput (const Case& c)
{
    switch (c.input)
    {
    case Input::musicSidechain:
        return programMaterial<Sample> (c.sampleRate, renderSeconds, 4);

    case Input::loudMusic:
    {
        auto signal = programMaterial<Sample> (c.sampleRate, renderSeconds);

        for (auto& channel : signal)
            for (auto& x : channel)
                x = (Sample) (float) (x * 15.848931924611133); // +24 dB

        return signal;
    }

    case Input::loudSine:
        return sine<Sample> (c.sampleRate, renderSeconds, 60.0, 15.848931924611133);

    case Input::music:
    default:
        return programMaterial<Sample> (c.sampleRate, renderSeconds);
    }
}

/** A render: every output sample in double precision, channel after channel, and the chunk bytes. */
struct Render
{
    std::vector<double> audio;
    std::size_t numChannels = 0;
    std::vector<std::uint8_t> chunk;
};

template <typename Sample>
Render render (const Case& c)
{
    Render result;
    auto plugin = loadKalvane();

    if (plugin == nullptr)
        return result;

    const int maxBlock = *std::max_element (c.blocks.begin(), c.blocks.end());
    const auto precision = std::is_same_v<Sample, double> ? vsthost::Precision::doublePrecision : vsthost::Precision::single;
    EXPECT_TRUE (plugin->prepare (c.sampleRate, maxBlock, precision));

    // A program change before the first processed block is ignored, as one
    // a host sends while it loads a project: one block of silence first.
    if (c.program >= 0)
    {
        const Signal<Sample> silence (2, std::vector<Sample> ((std::size_t) maxBlock));
        BlockFeeder<Sample> (*plugin, silence, maxBlock).processNext (maxBlock);
        plugin->setProgram (c.program);
    }

    for (const auto& [id, value] : c.settings)
        plugin->setParameter (hostIndex (*plugin, id), value);

    const auto input = makeInput<Sample> (c);
    const auto length = input.front().size();
    BlockFeeder<Sample> feeder (*plugin, input, maxBlock);
    std::size_t block = 0;

    while (!feeder.isDone())
    {
        const auto position = feeder.getPosition();

        if (c.action == Action::bypass)
            plugin->setBypass (position >= length / 3 && position < 2 * length / 3);

        if (c.action == Action::automation)
        {
            // Every parameter in turn, Power only ever on, at values that visit the choices' ends.
            const int parameter = 2 + (int) (block % 9);
            const float value = (float) ((block * 37) % 101) / 100.0f;
            plugin->setParameter (parameter, value);
        }

        feeder.processNext (c.blocks[block % c.blocks.size()]);
        ++block;
    }

    for (const auto& channel : feeder.getOutput())
        for (auto x : channel)
            result.audio.push_back ((double) x);

    result.numChannels = feeder.getOutput().size();
    result.chunk = plugin->getChunk (false);
    const auto programChunk = plugin->getChunk (true);
    result.chunk.insert (result.chunk.end(), programChunk.begin(), programChunk.end());
    return result;
}

Render render (const Case& c)
{
    return c.doublePrecision ? render<double> (c) : render<float> (c);
}

//==============================================================================
// The committed summary.

constexpr int probesPerChannel = 4;

struct Summary
{
    const char* name;
    std::uint64_t chunkHash;
    double peak, energy, checksum;
    double probes[2][probesPerChannel]; // main outputs 1 and 2
};

std::uint64_t fnv1a (const std::vector<std::uint8_t>& bytes)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;

    for (auto b : bytes)
        hash = (hash ^ b) * 0x100000001b3ull;

    return hash;
}

Summary summarise (const char* name, const Render& r)
{
    Summary s{name, fnv1a (r.chunk), 0.0, 0.0, 0.0, {}};
    const auto length = r.numChannels > 0 ? r.audio.size() / r.numChannels : 0;
    std::uint32_t sign = 0x9e3779b9u;

    for (auto x : r.audio)
    {
        s.peak = std::max (s.peak, std::abs (x));
        s.energy += x * x;
        sign = sign * 1664525u + 1013904223u;
        s.checksum += (sign & 0x80000000u) != 0 ? -x : x;
    }

    for (std::size_t ch = 0; ch < 2 && ch < r.numChannels; ++ch)
        for (int k = 0; k < probesPerChannel; ++k)
            s.probes[ch][k] = r.audio[ch * length + length * (std::size_t) (2 * k + 3) / (2 * probesPerChannel + 3)];

    return s;
}

void print (const Summary& s)
{
    std::printf ("    {\"%s\", 0x%016llxull, %.17g, %.17g, %.17g, {", s.name, (unsigned long long) s.chunkHash, s.peak, s.energy, s.checksum);

    for (int ch = 0; ch < 2; ++ch)
    {
        std::printf ("{");

        for (int k = 0; k < probesPerChannel; ++k)
            std::printf ("%.17g%s", s.probes[ch][k], k + 1 < probesPerChannel ? ", " : "");

        std::printf ("}%s", ch == 0 ? ", " : "");
    }

    std::printf ("}},\n");
}

// Recorded from the library (see the top of the file); re-recorded when a
// change moves the rounding of the audio on purpose.
const Summary committed[] = {
#include "ReferenceRenders.inc"
};

/** Whether the library runs the compilation the summary was recorded with:
    it picks its AVX2 one where the processor has AVX2 and FMA. */
bool runsRecordedCompilation()
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
    return false;
#endif
}

/** The spacing of floats at a value's magnitude. */
double floatUlp (double v)
{
    const auto f = std::abs ((float) v);
    return (double) std::nextafter (f, std::numeric_limits<float>::infinity()) - (double) f;
}

const Summary* findCommitted (const std::string& name)
{
    for (const auto& s : committed)
        if (name == s.name)
            return &s;

    return nullptr;
}

//==============================================================================
// The recorded folder.

std::string environment (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr ? value : "";
}

std::string referencePath (const std::string& folder, const char* name, const char* extension)
{
    return folder + "/" + name + extension;
}

template <typename T>
bool writeFile (const std::string& path, const std::vector<T>& data)
{
    std::ofstream file (path, std::ios::binary);
    file.write (reinterpret_cast<const char*> (data.data()), (std::streamsize) (data.size() * sizeof (T)));
    return (bool) file;
}

template <typename T>
std::vector<T> readFile (const std::string& path)
{
    std::ifstream file (path, std::ios::binary);
    std::vector<char> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    std::vector<T> data (bytes.size() / sizeof (T));
    std::copy_n (bytes.data(), data.size() * sizeof (T), reinterpret_cast<char*> (data.data()));
    return data;
}

} // namespace

//==============================================================================
TEST (KalvaneReference, RendersAndChunksMatchTheRecordedReference)
{
    const auto folder = environment ("KALVANE_REFERENCE_DIR");
    const bool record = !folder.empty() && environment ("KALVANE_REFERENCE_RECORD") == "1";
    const auto toleranceText = environment ("KALVANE_REFERENCE_TOLERANCE");
    const double folderTolerance = toleranceText.empty() ? 0.0 : std::atof (toleranceText.c_str());
    const auto stepsText = environment ("KALVANE_REFERENCE_FLOAT_STEPS");
    const double folderFloatSteps = stepsText.empty() ? 0.0 : std::atof (stepsText.c_str());
    std::size_t numCompared = 0, numMoved = 0;

    for (const auto& c : makeCases())
    {
        SCOPED_TRACE (c.name);
        const auto r = render (c);
        ASSERT_FALSE (r.audio.empty());
        const auto summary = summarise (c.name, r);

        if (record)
        {
            ASSERT_TRUE (writeFile (referencePath (folder, c.name, ".audio"), r.audio));
            ASSERT_TRUE (writeFile (referencePath (folder, c.name, ".chunk"), r.chunk));
            print (summary);
            continue;
        }

        // The committed summary, within 1e-9 of the peak where the library
        // runs the compilation it was recorded with. Elsewhere (the baseline
        // compilation rounds differently, and every output sample is rounded
        // to single precision) a sample may move by a float ulp: the values
        // within two ulps, the sums within what such moves add up to.
        const auto* expected = findCommitted (c.name);
        ASSERT_NE (expected, nullptr) << "no committed summary; record one";
        EXPECT_EQ (summary.chunkHash, expected->chunkHash);
        const double tolerance = 1.0e-9 * expected->peak;
        const bool sameRounding = runsRecordedCompilation();
        const auto valueTolerance = [&] (double v)
        { return sameRounding ? tolerance : tolerance + 2.0 * floatUlp (v); };
        const double sumTolerance = sameRounding ? tolerance : 1.0e-6 * expected->peak * std::sqrt ((double) r.audio.size());
        EXPECT_NEAR (summary.peak, expected->peak, valueTolerance (expected->peak));
        EXPECT_NEAR (summary.checksum, expected->checksum, sumTolerance);
        EXPECT_NEAR (std::sqrt (summary.energy), std::sqrt (expected->energy), sumTolerance);

        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < probesPerChannel; ++k)
                EXPECT_NEAR (summary.probes[ch][k], expected->probes[ch][k], valueTolerance (expected->probes[ch][k])) << ch << " " << k;

        if (folder.empty())
            continue;

        const auto audio = readFile<double> (referencePath (folder, c.name, ".audio"));
        const auto chunk = readFile<std::uint8_t> (referencePath (folder, c.name, ".chunk"));
        EXPECT_EQ (r.chunk, chunk);
        ASSERT_EQ (r.audio.size(), audio.size());

        double peak = 0.0;

        for (const double x : audio)
            peak = std::max (peak, std::abs (x));

        // The sample furthest beyond what it may move (NaN counts as furthest).
        double worstExcess = -1.0;
        std::size_t worstIndex = 0;

        for (std::size_t i = 0; i < audio.size(); ++i)
        {
            const double d = std::abs (r.audio[i] - audio[i]);
            const double excess = d - (folderTolerance * peak + folderFloatSteps * floatUlp (audio[i]));
            numMoved += r.audio[i] != audio[i] ? 1 : 0;

            if (excess > worstExcess || (std::isnan (excess) && !std::isnan (worstExcess)))
            {
                worstExcess = excess;
                worstIndex = i;
            }
        }

        numCompared += audio.size();
        EXPECT_FALSE (worstExcess > 0.0 || std::isnan (worstExcess)) << "sample " << worstIndex << ": " << r.audio[worstIndex] << " instead of " << audio[worstIndex];
    }

    if (numCompared > 0)
        std::printf ("    %zu of %zu samples differ from the recorded folder\n", numMoved, numCompared);
}
