// Drives one build of the plug-in through the test host and compares what a
// host sees with what another build showed:
//
//     kalvane_hostcheck --write   <folder> <plug-in library>
//     kalvane_hostcheck --compare <folder> <plug-in library>
//     kalvane_hostcheck --editor <screenshot.bmp> [--seconds N] <plug-in library>
//
// The Linux build writes the reference (its library's identity, parameter
// texts, programs, state chunks and rendered audio) and each Windows build,
// run under Wine, compares with it. Identity and, on Windows, the library's
// version resource are also checked against fixed expectations. Prints one
// line per failure and then "N passed, N failed"; exits non-zero on failure.
//
// The editor mode opens the editor in a window of its own and writes a
// screenshot (EditorCheck.h).

#include "EditorCheck.h"
#include "Reference.h"

#include <vsthost/Plugin.h>
#include <vsthost/Render.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace
{
using Signal = std::vector<std::vector<double>>;

// Host parameter 0 is the read-only meter; the ten controls follow.
constexpr int meterParameter = 0;

// Audio agrees at float resolution on both paths: the model delivers its
// output in single precision, so a last-bit difference inside (two maths
// libraries now and then round a result apart) can move an output sample by
// one float step. Four steps are allowed, relative above full scale.
constexpr double audioTolerance = 4.0 * FLT_EPSILON;
// Absolute, not relative: it serves normalised parameter values, which a host sets between 0 and
// 1.
constexpr double valueTolerance = 1.0e-6;

// Formats flags and versions as a host developer reads them, 196608 as 0x30000. A negative value
// is widened with its sign, so -1 prints sixteen f digits; the buffer holds that with its prefix.
std::string hex (std::int64_t value)
{
    char buffer[32];
    std::snprintf (buffer, sizeof (buffer), "0x%llx", static_cast<long long> (value));
    return buffer;
}

// Each call yields an instance of its own, so a check starts from the state the library gives a
// new plug-in. A failed load is recorded here and comes back as null; the caller only has to test
// the pointer and leave.
std::unique_ptr<vsthost::Plugin> load (Reference& ref, const std::string& path)
{
    std::string error;
    auto plugin = vsthost::Plugin::load (path, &error);
    ref.expect (plugin != nullptr, "loading " + path + ": " + error);
    return plugin;
}

//==============================================================================
void checkIdentity (Reference& ref, vsthost::Plugin& plugin)
{
    const auto magic = vsthost::Plugin::fourCharCode (plugin.getMagic());
    const auto uniqueId = vsthost::Plugin::fourCharCode (plugin.getUniqueId());

    // These fixed expectations run in write mode as well, so a reference taken from a build with
    // the wrong identity is noticed when it is made and not only when something is compared with
    // it.
    ref.expect (magic == "VstP", "magic is " + magic);
    ref.expect (uniqueId == "Kvn2", "unique ID is " + uniqueId);
    ref.expect (plugin.getVersion() == 0x30000, "effect version is " + hex (plugin.getVersion()));
    ref.expect (plugin.getEffectName() == "Kalvane", "effect name is " + plugin.getEffectName());
    ref.expect (plugin.getProductString() == "Kalvane", "product string is " + plugin.getProductString());
    ref.expect (plugin.getVendorString() == "Orvanne", "vendor string is " + plugin.getVendorString());
    ref.expect (plugin.getVendorVersion() == 0x30000, "vendor version is " + hex (plugin.getVendorVersion()));
    ref.expect (plugin.getVstVersion() == 2400, "VST version is " + std::to_string (plugin.getVstVersion()));
    ref.expect (plugin.getCategory() == 1, "category is " + std::to_string (plugin.getCategory()));
    ref.expect (plugin.getNumInputs() == 4 && plugin.getNumOutputs() == 2,
                "pins are " + std::to_string (plugin.getNumInputs()) + " in, " + std::to_string (plugin.getNumOutputs()) + " out");
    ref.expect (plugin.getNumParameters() == 11, "parameter count is " + std::to_string (plugin.getNumParameters()));
    ref.expect (plugin.getNumPrograms() == 21, "program count is " + std::to_string (plugin.getNumPrograms()));
    // Read before prepare() on purpose. checkAudio records the delay once more after rendering, as
    // its latency entry.
    ref.expect (plugin.getInitialDelay() == 0, "initial delay before prepare is " + std::to_string (plugin.getInitialDelay()));
    // has editor, replacing, program chunks, no sound in stop, double replacing
    ref.expect (plugin.getFlags() == 0x1231, "effect flags are " + hex (plugin.getFlags()));

    // The same facts go into the reference, along with some that have no fixed expectation, such
    // as the tail size and the capability answers. For those the only rule is that both builds
    // agree.
    ref.text ("identity.magic", magic);
    ref.text ("identity.uniqueId", uniqueId);
    ref.text ("identity.version", hex (plugin.getVersion()));
    ref.text ("identity.flags", hex (plugin.getFlags()));
    ref.text ("identity.effectName", plugin.getEffectName());
    ref.text ("identity.productString", plugin.getProductString());
    ref.text ("identity.vendorString", plugin.getVendorString());
    ref.text ("identity.vendorVersion", hex (plugin.getVendorVersion()));
    ref.text ("identity.vstVersion", std::to_string (plugin.getVstVersion()));
    ref.text ("identity.category", std::to_string (plugin.getCategory()));
    ref.text ("identity.pins", std::to_string (plugin.getNumInputs()) + " " + std::to_string (plugin.getNumOutputs()));
    ref.text ("identity.counts", std::to_string (plugin.getNumParameters()) + " " + std::to_string (plugin.getNumPrograms()));
    ref.text ("identity.initialDelay", std::to_string (plugin.getInitialDelay()));
    ref.text ("identity.keysRequired", std::to_string (plugin.keysRequired()));
    ref.text ("identity.tailSize", std::to_string (plugin.getTailSize()));

    // The raw integer answer is kept instead of a yes or no, so two builds that answer with
    // different non-zero numbers count as different.
    for (const auto* capability : {"sendVstEvents", "sendVstMidiEvent", "receiveVstEvents", "receiveVstMidiEvent",
                                   "receiveVstTimeInfo", "bypass", "offline", "midiProgramNames", "plugAsChannelInsert",
                                   "plugAsSend", "mixDryWet", "noRealTime", "multipass", "1in1out", "1in2out",
                                   "2in1out", "2in2out", "4in2out", "hasCockosExtensions", "hasCockosViewAsConfig"})
        ref.text (std::string ("identity.canDo.") + capability, std::to_string (plugin.canDo (capability)));

    // A plug-in may decline to describe a pin. The "(none)" text keeps that apart from a
    // description whose labels are empty, which would still show its separators and numbers.
    const auto describePin = [] (const std::optional<vsthost::PinInfo>& pin)
    {
        if (!pin)
            return std::string ("(none)");

        return pin->label + " | " + pin->shortLabel + " | " + hex (pin->flags) + " | " + std::to_string (pin->arrangementType);
    };

    for (int i = 0; i < plugin.getNumInputs(); ++i)
        ref.text ("identity.input." + std::to_string (i), describePin (plugin.getInputProperties (i)));

    for (int i = 0; i < plugin.getNumOutputs(); ++i)
        ref.text ("identity.output." + std::to_string (i), describePin (plugin.getOutputProperties (i)));
}

#if defined(_WIN32)
// The library's version resource, read as Windows' file properties read it.
void checkVersionResource (Reference& ref, const std::string& path)
{
    const std::wstring widePath (path.begin(), path.end());
    DWORD ignored = 0;
    // The size call comes first because the caller owns the buffer. Zero means there is nothing to
    // read, and the checks below would have no block to query.
    const auto size = ::GetFileVersionInfoSizeW (widePath.c_str(), &ignored);

    if (!ref.expect (size > 0, "the library has no version resource"))
        return;

    // VerQueryValueW copies nothing: fixed, translations and each string value point into this
    // block, so it must stay alive and unresized until the function ends.
    std::vector<unsigned char> block (size);

    if (!ref.expect (::GetFileVersionInfoW (widePath.c_str(), 0, size, block.data()) != 0,
                     "GetFileVersionInfo failed"))
        return;

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;

    if (ref.expect (::VerQueryValueW (block.data(), L"\\", reinterpret_cast<void**> (&fixed), &length) != 0 && fixed != nullptr,
                    "the version resource has no fixed file information"))
    {
        // Each DWORD packs two 16-bit parts. 0x00030000 is major 3, minor 0, and a low DWORD of 0
        // adds .0.0, which makes 3.0.0.0.
        ref.expect (fixed->dwFileVersionMS == 0x00030000 && fixed->dwFileVersionLS == 0,
                    "fixed file version is " + hex (fixed->dwFileVersionMS) + " " + hex (fixed->dwFileVersionLS));
    }

    // Mirrors one entry of the translation table in memory: two 16-bit words, language first. The
    // order and size of the fields must not change.
    struct Translation
    {
        WORD language;
        WORD codePage;
    };

    Translation* translations = nullptr;

    // For this query the length is in bytes, so at least four are needed before the first entry
    // may be read. Further entries are ignored; the strings are looked up under the first language
    // alone.
    if (!ref.expect (::VerQueryValueW (block.data(), L"\\VarFileInfo\\Translation",
                                       reinterpret_cast<void**> (&translations), &length)
                             != 0
                         && length >= sizeof (Translation),
                     "the version resource has no translation table"))
        return;

    wchar_t prefix[64];
    // String tables are named by language and code page, four hex digits each. Language 0x0409
    // with code page 1200 (0x04b0) gives \StringFileInfo\040904b0\, 25 characters and a terminator
    // in a buffer of 64.
    std::swprintf (prefix, 64, L"\\StringFileInfo\\%04x%04x\\", translations->language, translations->codePage);

    const auto query = [&] (const wchar_t* name) -> std::string
    {
        wchar_t* value = nullptr;
        UINT chars = 0;
        const auto key = std::wstring (prefix) + name;

        // The placeholder equals none of the expected strings, so an absent entry fails the
        // comparison below and its message says why.
        if (::VerQueryValueW (block.data(), key.c_str(), reinterpret_cast<void**> (&value), &chars) == 0 || value == nullptr)
            return "(missing)";

        std::string result;

        // Anything outside ASCII turns into a question mark, one for each wchar_t. The expected
        // strings are plain ASCII, so such a value fails and still prints legibly.
        for (const wchar_t* c = value; *c != 0; ++c)
            result += *c < 128 ? static_cast<char> (*c) : '?';

        return result;
    };

    for (const auto& [name, expected] : {std::pair{L"CompanyName", "Orvanne"},
                                         std::pair{L"FileDescription", "Kalvane"},
                                         std::pair{L"ProductName", "Kalvane"},
                                         std::pair{L"FileVersion", "3.0.0"},
                                         std::pair{L"ProductVersion", "3.0.0"}})
    {
        const auto value = query (name);
        // The wide name is narrowed character by character for the message, which works because
        // the five names above are ASCII.
        ref.expect (value == expected, "version resource " + std::string (name, name + std::wcslen (name)) + " is \"" + value + "\", expected \"" + expected + "\"");
    }
}

// Looks at the library's symbols directly, without creating an effect. The old entry name main has
// to be absent, not merely unused.
void checkExports (Reference& ref, const std::string& path)
{
    auto library = vsthost::DynamicLibrary::open (path);

    if (!ref.expect (library != nullptr, "cannot open " + path))
        return;

    ref.expect (library->findSymbol ("VSTPluginMain") != nullptr, "VSTPluginMain is not exported");
    ref.expect (library->findSymbol ("main") == nullptr, "the library exports main");
}
#endif

//==============================================================================
std::vector<double> parameterValues (vsthost::Plugin& plugin)
{
    // The position in the list is the parameter index, meter included at 0. A failure printed as
    // key[3] therefore concerns parameter 3.
    std::vector<double> values;

    for (int i = 0; i < plugin.getNumParameters(); ++i)
        values.push_back (plugin.getParameter (i));

    return values;
}

std::string parameterDisplays (vsthost::Plugin& plugin)
{
    // Joins all displays into one text, so a whole state is compared as a single entry; the
    // failure message then shows the complete line of both builds.
    std::string texts;

    for (int i = 0; i < plugin.getNumParameters(); ++i)
        texts += (i == 0 ? "" : " | ") + plugin.getParameterDisplay (i) + " " + plugin.getParameterLabel (i);

    return texts;
}

// Works in three passes whose order matters: names and defaults first, while nothing has been set,
// then the sweep over each range, then typed texts on a second instance.
void checkParameters (Reference& ref, const std::string& path)
{
    auto plugin = load (ref, path);

    if (plugin == nullptr)
        return;

    const int numParameters = plugin->getNumParameters();

    for (int i = 0; i < numParameters; ++i)
    {
        const auto key = "parameter." + std::to_string (i);
        ref.text (key + ".name", plugin->getParameterName (i));
        ref.text (key + ".label", plugin->getParameterLabel (i));
        ref.text (key + ".display", plugin->getParameterDisplay (i));
        ref.text (key + ".automatable", std::to_string (plugin->canBeAutomated (i)));
        ref.numbers (key + ".default", {plugin->getParameter (i)}, valueTolerance);
    }

    // Every text a host can show, across each range (choice parameters snap).
    const double sweep[] = {0.0, 0.001, 0.05, 0.1, 0.2, 0.25, 1.0 / 3.0, 0.4, 0.5, 0.6, 2.0 / 3.0,
                            0.75, 0.8, 0.9, 0.95, 0.999, 1.0};

    for (int i = 0; i < numParameters; ++i)
    {
        for (const auto v : sweep)
        {
            // The value is part of the key and is printed with six decimals, so 1/3 becomes
            // 0.333333. New sweep points must still differ at that length, or two observations
            // would share one key.
            const auto key = "parameter." + std::to_string (i) + ".at." + std::to_string (v);
            plugin->setParameter (i, static_cast<float> (v));
            // What is read back is recorded, not what was sent. This shows snapping of choices,
            // and for parameter 0 what the read-only meter makes of being set.
            ref.numbers (key + ".value", {plugin->getParameter (i)}, valueTolerance);
            ref.text (key + ".display", plugin->getParameterDisplay (i) + " " + plugin->getParameterLabel (i));
        }
    }

    // Texts typed into a host's parameter field.
    plugin = load (ref, path);

    // The new instance is needed because the sweep ends by setting every parameter to 1.0, and a
    // typed text that is refused could then show that value instead of the default.
    if (plugin == nullptr)
        return;

    for (int i = 0; i < numParameters; ++i)
    {
        for (const auto* typed : {"0", "-6", "-20.5", "3.5", "50", "100", "On", "Off", "Limit", "1e3", "junk", ""})
        {
            // The texts go to the same parameter one after another, so an entry may depend on the
            // texts before it. Reordering or inserting texts calls for a newly written reference.
            // The empty text gives a key that ends in ".typed.".
            const auto key = "parameter." + std::to_string (i) + ".typed." + typed;
            ref.text (key + ".accepted", std::to_string (plugin->setParameterFromString (i, typed)));
            ref.numbers (key + ".value", {plugin->getParameter (i)}, valueTolerance);
            ref.text (key + ".display", plugin->getParameterDisplay (i));
        }
    }
}

//==============================================================================
void checkPrograms (Reference& ref, const std::string& path)
{
    auto plugin = load (ref, path);

    if (plugin == nullptr)
        return;

    // Runs one index past each end: with 21 programs from -1 to 21, so the names given for invalid
    // indices are compared too.
    for (int i = -1; i <= plugin->getNumPrograms(); ++i)
        ref.text ("program." + std::to_string (i) + ".name", plugin->getProgramName (i));

    ref.text ("program.initial", std::to_string (plugin->getProgram()) + " " + plugin->getCurrentProgramName());

    // A program change before the first processed block.
    plugin->setProgram (3);
    // The number and the values are recorded apart because a change made this early may show in
    // one and not in the other. Both builds must behave alike here, whatever the result.
    ref.text ("program.beforeProcessing.current", std::to_string (plugin->getProgram()));
    ref.numbers ("program.beforeProcessing.values", parameterValues (*plugin), valueTolerance);

    // From here on the program changes are meant to take effect, which needs a processed block
    // first. One block of silence is enough; without it the loop below would repeat the early case
    // above.
    plugin->prepare (44100.0, 512);
    vsthost::render (*plugin, vsthost::Channels<float> (2, std::vector<float> (512, 0.0f)));

    for (int p = 0; p < plugin->getNumPrograms(); ++p)
    {
        const auto key = "program." + std::to_string (p);
        plugin->setProgram (p);
        ref.text (key + ".current", std::to_string (plugin->getProgram()) + " " + plugin->getCurrentProgramName());
        ref.numbers (key + ".values", parameterValues (*plugin), valueTolerance);
        ref.text (key + ".displays", parameterDisplays (*plugin));
        // The chunk is stored byte for byte, so even a difference in how a number is written or
        // attributes are ordered counts, although values and displays agree.
        ref.bytes (key + ".chunk", plugin->getChunk());
    }

    // With 21 programs, 21 is the first index past the end. The loop above asked for program 20
    // last, so the recorded number shows whether a bad index leaves the current program alone.
    for (const int outOfRange : {-1, 21, 1000})
    {
        plugin->setProgram (outOfRange);
        ref.text ("program.set." + std::to_string (outOfRange) + ".current", std::to_string (plugin->getProgram()));
    }
}

//==============================================================================
std::vector<std::uint8_t> makeChunk (const std::string& magic, const std::string& xml)
{
    // Builds the layout by hand: magic, a 32-bit length with the low byte first, the XML and a
    // terminating zero. The length counts that zero, so 299 characters give 300, stored as 2c 01
    // 00 00.
    std::vector<std::uint8_t> chunk (magic.begin(), magic.end());
    const auto length = static_cast<std::uint32_t> (xml.size() + 1);

    for (int shift = 0; shift < 32; shift += 8)
        chunk.push_back (static_cast<std::uint8_t> (length >> shift));

    chunk.insert (chunk.end(), xml.begin(), xml.end());
    chunk.push_back (0);
    return chunk;
}

// Covers saving, restoring and refusing state. Saved chunks are compared as bytes, while restored
// ones are also read back as values and displays, which tells a parsing difference from a
// formatting one.
void checkChunks (Reference& ref, const std::string& path)
{
    auto plugin = load (ref, path);

    if (plugin == nullptr)
        return;

    // The argument of getChunk selects the form: false asks for the bank, true for the single
    // program. Both are taken before any edit.
    ref.bytes ("chunk.fresh.bank", plugin->getChunk (false));
    ref.bytes ("chunk.fresh.program", plugin->getChunk (true));

    // Starts at 1 to leave the meter alone. The formula spreads the settings: parameter 1 gets
    // 0.508, parameter 2 gets 0.879 and parameter 3 wraps from 1.25 to 0.25. The ten values all
    // differ, so two controls exchanged in the chunk would show.
    for (int i = 1; i < plugin->getNumParameters(); ++i)
        plugin->setParameter (i, static_cast<float> (std::fmod (0.137 + 0.371 * i, 1.0)));

    const auto edited = plugin->getChunk (false);
    ref.bytes ("chunk.edited.bank", edited);
    ref.bytes ("chunk.edited.program", plugin->getChunk (true));
    ref.numbers ("chunk.edited.values", parameterValues (*plugin), valueTolerance);

    // Restoring: the edited chunk equals the reference build's (checked just
    // above), so this is that build's state arriving in this one.
    auto restored = load (ref, path);

    if (restored == nullptr)
        return;

    // This instance never saw the edits, so edited values found in it can only have come through
    // the chunk.
    ref.text ("chunk.restore.result", std::to_string (restored->setChunk (edited, false)));
    ref.numbers ("chunk.restore.values", parameterValues (*restored), valueTolerance);
    ref.text ("chunk.restore.displays", parameterDisplays (*restored));
    // Saving again closes the circle. The result is compared with the other build's saved-again
    // chunk under its own key, not with the edited chunk above.
    ref.bytes ("chunk.restore.bank", restored->getChunk (false));

    // Chunks a host or an older session could hand over.
    const std::pair<std::string, std::vector<std::uint8_t>> foreign[] = {
        {"partial", makeChunk ("VC2!", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<OK><PARAM id=\"Gain\" value=\"0.25\"/>"
                                       "<PARAM id=\"Mode\" value=\"1\"/><PARAM id=\"Mix\" value=\"0.5\"/></OK>")},
        {"unknownId", makeChunk ("VC2!", "<OK><PARAM id=\"Nonexistent\" value=\"0.9\"/><PARAM id=\"Makeup\" value=\"0.125\"/></OK>")},
        {"wrongMagic", makeChunk ("XXXX", "<OK><PARAM id=\"Gain\" value=\"0.9\"/></OK>")},
        {"wrongRoot", makeChunk ("VC2!", "<NOTOK><PARAM id=\"Gain\" value=\"0.9\"/></NOTOK>")},
        {"truncated", {'V', 'C', '2', '!', 200, 0, 0, 0, '<', 'O', 'K'}},
        {"tiny", {'V', 'C'}},
    };

    // The cases differ in how far a reader gets: "partial" and "unknownId" are well formed,
    // "truncated" announces 200 bytes but brings three, and "tiny" ends inside the magic. No
    // outcome is laid down here; result, values and saved state only have to match the reference.
    for (const auto& [name, data] : foreign)
    {
        // One instance per case, so what a chunk changes cannot carry over into the next case.
        auto target = load (ref, path);

        if (target == nullptr)
            return;

        const auto key = "chunk.foreign." + name;
        ref.text (key + ".result", std::to_string (target->setChunk (data, false)));
        ref.numbers (key + ".values", parameterValues (*target), valueTolerance);
        ref.bytes (key + ".bank", target->getChunk (false));
    }
}

//==============================================================================
// A deterministic programme signal: two partials per channel under a level
// that steps between quiet, loud and medium (so the cell attacks and
// releases), plus a little noise from a fixed linear congruential generator.
Signal makeProgramme (double sampleRate, double seconds, int numChannels, std::uint32_t seed)
{
    // The product is cut to a whole number of samples: half a second at 44100 Hz is 22050 for each
    // channel.
    const auto numSamples = static_cast<std::size_t> (sampleRate * seconds);
    Signal signal (static_cast<std::size_t> (numChannels), std::vector<double> (numSamples));
    const double pi = 3.14159265358979323846;
    std::uint32_t state = seed;

    for (std::size_t i = 0; i < numSamples; ++i)
    {
        const double t = static_cast<double> (i) / sampleRate;
        // The level pattern repeats four times a second. Of each 250 ms the first 62.5 are quiet,
        // the next 87.5 loud and the last 100 medium, so half a second holds two full rounds.
        const double phase = std::fmod (t * 4.0, 1.0);
        const double level = phase < 0.25 ? 0.02 : (phase < 0.6 ? 0.7 : 0.25);

        for (int c = 0; c < numChannels; ++c)
        {
            // One generator serves all channels and advances once per channel and sample, wrapping
            // at 32 bits. Channel 0 therefore gets other noise in a four-channel signal than in a
            // stereo one, even from the same seed.
            state = state * 1664525u + 1013904223u;
            // Takes the upper 24 bits, scales them to the range from 0 up to but excluding 1, and
            // centres them, which leaves noise between -0.005 and 0.005.
            const double noise = (static_cast<double> (state >> 8) / 16777216.0 - 0.5) * 0.01;
            // Gives 110, 223, 336 and 449 Hz for channels 0 to 3. The channels are not exact
            // multiples of each other, so swapped or mixed channels stand out.
            const double f = 110.0 * (c + 1) + 3.0 * c;
            // The partial weights add up to 1, so the level bounds the tone: at most 0.7, or 0.705
            // with noise, which stays below full scale.
            signal[static_cast<std::size_t> (c)][i] = level * (0.7 * std::sin (2.0 * pi * f * t) + 0.3 * std::sin (2.0 * pi * 3.1 * f * t)) + noise;
        }
    }

    return signal;
}

// Feeds the plug-in in the sample type asked for and widens the result to double. Widening a float
// is exact, so the comparison sees what the plug-in delivered; with float the input is rounded on
// the way in.
template <typename Sample>
Signal renderAs (vsthost::Plugin& plugin, const Signal& input, const vsthost::BlockPlan& plan)
{
    vsthost::Channels<Sample> typed;

    for (const auto& channel : input)
        typed.emplace_back (channel.begin(), channel.end());

    Signal result;

    for (const auto& channel : vsthost::render (plugin, typed, plan))
        result.emplace_back (channel.begin(), channel.end());

    return result;
}

// One row of the audio table. A program, if any, is selected before the named parameters are set,
// so a row that had both would change the program's values.
struct Render
{
    std::string name;
    double sampleRate;
    vsthost::Precision precision;
    vsthost::BlockPlan blocks;
    int program; // -1: keep the defaults
    std::vector<std::pair<std::string, double>> parameters;
    int numInputChannels; // 4 feeds the side-chain too
    bool bypassed;
};

void checkAudio (Reference& ref, const std::string& path)
{
    using vsthost::Precision;
    // Uneven sizes, one of them a single sample, bring out state that depends on where blocks
    // begin and end.
    const vsthost::BlockPlan irregular{{256, 100, 512, 37, 1, 480}};

    // The rows vary rate, precision, block size and routing together instead of covering each
    // combination. A row's name becomes part of its keys and file names, so renaming one needs a
    // newly written reference.
    const Render renders[] = {
        {"default.44k.float", 44100.0, Precision::single, vsthost::BlockPlan::fixed (512), -1, {}, 2, false},
        {"default.44k.double", 44100.0, Precision::doublePrecision, vsthost::BlockPlan::fixed (512), -1, {}, 2, false},
        {"limit.48k.irregular", 48000.0, Precision::single, irregular, -1, {{"Gain", 0.8}, {"Peak Rec", 0.7}, {"Mode", 1.0}, {"Emphasis", 0.6}, {"Makeup", 0.6}, {"Mix", 0.7}}, 2, false},
        {"program7.96k.double", 96000.0, Precision::doublePrecision, vsthost::BlockPlan::fixed (256), 7, {}, 2, false},
        {"program12.192k.float", 192000.0, Precision::single, vsthost::BlockPlan::fixed (1024), 12, {}, 2, false},
        {"cells.88k.float", 88200.0, Precision::single, vsthost::BlockPlan::fixed (64), -1, {{"Cell Select", 1.0}, {"Gain", 0.9}, {"VULevel", 0.3}}, 2, false},
        {"sidechain.44k.float", 44100.0, Precision::single, vsthost::BlockPlan::fixed (512), -1, {{"Ext Sidechain", 1.0}, {"Gain", 0.75}}, 4, false},
        {"powerOff.44k.float", 44100.0, Precision::single, vsthost::BlockPlan::fixed (512), -1, {{"Power", 0.0}}, 2, false},
        {"bypass.44k.float", 44100.0, Precision::single, vsthost::BlockPlan::fixed (512), -1, {{"Gain", 0.8}}, 2, true},
    };

    for (const auto& r : renders)
    {
        auto plugin = load (ref, path);

        if (plugin == nullptr)
            return;

        const auto key = "audio." + r.name;
        // In compare mode this returns the input stored by the other build, not the one generated
        // here. std::sin may round differently between maths libraries, and that must not be
        // mistaken for a difference in the plug-in.
        const auto input = ref.input (key + ".input", makeProgramme (r.sampleRate, 0.5, r.numInputChannels, 12345u));

        // 1024 is the largest block in the table (program12.192k.float), so no row goes beyond the
        // size announced here. A row with larger blocks would need this raised.
        plugin->prepare (r.sampleRate, 1024, r.precision);

        // The first program change before any processed block is not applied.
        if (r.program >= 0)
        {
            vsthost::render (*plugin, vsthost::Channels<float> (2, std::vector<float> (64, 0.0f)));
            plugin->setProgram (r.program);
        }

        for (const auto& [name, value] : r.parameters)
        {
            // Parameters are found by name, so the table does not depend on their order. A name
            // that is not found is recorded as a failure and must not reach setParameter with a
            // negative index.
            const auto index = plugin->findParameter (name);

            if (ref.expect (index >= 0, key + ": no parameter \"" + name + "\""))
                plugin->setParameter (index, static_cast<float> (value));
        }

        if (r.bypassed)
            ref.text (key + ".bypassAnswer", std::to_string (plugin->setBypass (true)));

        // The sample type has to follow the precision given to prepare() above.
        const auto output = r.precision == Precision::single ? renderAs<float> (*plugin, input, r.blocks)
                                                             : renderAs<double> (*plugin, input, r.blocks);
        ref.signal (key + ".output", output, audioTolerance);
        ref.text (key + ".latency", std::to_string (plugin->getInitialDelay()));
        // Read after the last block, so it reflects the whole render. The meter is derived from
        // audio and gets ten times the tolerance of a set value.
        ref.numbers (key + ".meter", {plugin->getParameter (meterParameter)}, 1.0e-5);
    }
}

int usage()
{
    std::cerr << "usage: kalvane_hostcheck --write|--compare <reference folder> <plug-in library>\n"
                 "       kalvane_hostcheck --editor <screenshot.bmp> [--seconds N] <plug-in library>\n";
    return 2;
}
} // namespace

// Chooses between the editor check and the reference run, then runs the checks in a fixed order,
// which also becomes the order of the entries in the report.
int main (int argc, char** argv)
{
    if (argc >= 4 && std::string (argv[1]) == "--editor")
    {
        double seconds = 2.0;

        // The library is the last argument in both forms, index 3 without --seconds and index 5
        // with it. Five arguments fit neither and end in the usage text. atof turns a text that is
        // no number into 0.
        if (argc == 6 && std::string (argv[3]) == "--seconds")
            seconds = std::atof (argv[4]);
        else if (argc != 4)
            return usage();

        return checkEditor (argv[argc - 1], argv[2], seconds);
    }

    if (argc != 4)
        return usage();

    const std::string modeArgument = argv[1];
    const std::string folder = argv[2];
    const std::string path = argv[3];

    if (modeArgument != "--write" && modeArgument != "--compare")
        return usage();

    const auto mode = modeArgument == "--write" ? Reference::Mode::write : Reference::Mode::compare;

    // Writing starts from an empty folder so that no signal file of an earlier reference stays
    // behind. Everything in the folder is deleted, so it must hold nothing else. Errors are
    // ignored here; an unusable folder shows when finish() cannot write the report.
    if (mode == Reference::Mode::write)
    {
        std::error_code ignored;
        std::filesystem::remove_all (folder, ignored);
        std::filesystem::create_directories (folder, ignored);
    }

    // In compare mode the constructor already reads the report, so the folder has to be complete
    // by now.
    Reference ref (mode, folder);

    if (auto plugin = load (ref, path))
        checkIdentity (ref, *plugin);

#if defined(_WIN32)
    // These two checks use only expect() and record nothing. The reference comes from the Linux
    // build, which does not run them, so an entry recorded here would be missing there and fail.
    checkVersionResource (ref, path);
    checkExports (ref, path);
#endif

    checkParameters (ref, path);
    checkPrograms (ref, path);
    checkChunks (ref, path);
    checkAudio (ref, path);

    // Has to come after the last check and before report(): it writes the files in write mode and,
    // in compare mode, adds a failure for each reference entry no check asked for. Its result is
    // not needed, as report() gives the exit code.
    ref.finish();

    // Printed for passing signals too, so a drift inside the tolerance can be seen. Nothing
    // appears in write mode, where no differences are gathered.
    for (const auto& [key, difference] : ref.getSignalDifferences())
        std::cout << key << ": " << difference.numDiffering << " of " << difference.numSamples
                  << " samples differ, by at most " << difference.largest << "\n";

    return ref.report();
}
