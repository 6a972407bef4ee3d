/*
 * Stores observations under keys and later holds another run against them. In write mode each
 * observation is kept in memory, and finish() puts them into one tab-separated report with the
 * audio beside it as raw files. In compare mode the constructor loads the report, each observation
 * looks up its entry by key and kind and counts as a pass or a failure, and finish() reports
 * entries nobody asked for. Both runs must therefore use the same keys, and finish() has to come
 * last.
 */
#include "Reference.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

namespace
{
const char* const reportName = "report.txt";

// Keys and texts go on one line: tabs, line breaks, backslashes and other
// control bytes are written as escapes. Bytes from 0x80 up (UTF-8) stay as
// they are.
std::string escape (const std::string& text)
{
    std::string result;

    for (const auto c : text)
    {
        // The detour through unsigned char matters where plain char is signed: a UTF-8 byte such
        // as 0xC3 would be negative there, count as below 0x20 and be escaped.
        const auto byte = static_cast<unsigned char> (c);

        if (c == '\\')
            result += "\\\\";
        else if (byte < 0x20 || byte == 0x7f)
        {
            // A tab becomes the four characters \x09. As no raw tab or line break is left in a key
            // or text, the report can be split on them.
            char hex[8];
            std::snprintf (hex, sizeof (hex), "\\x%02x", byte);
            result += hex;
        }
        else
            result += c;
    }

    return result;
}

std::string unescape (const std::string& text)
{
    std::string result;

    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // The doubled backslash has to be tested first. A text that really contains \x41 is stored
        // as \\x41 and must come back as those four characters, not as a backslash followed by A.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\')
        {
            result += '\\';
            ++i;
        }
        else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x')
        {
            // The condition above makes sure that both hex digits exist. Skipping three here and
            // one in the loop header passes over the whole escape.
            result += static_cast<char> (std::stoi (text.substr (i + 2, 2), nullptr, 16));
            i += 3;
        }
        else
            result += text[i];
    }

    return result;
}

// Seventeen significant digits bring any finite double back exactly, so the report adds no
// rounding of its own; 0.1 is written as 0.10000000000000001. An empty list gives an empty text,
// which parseNumbers turns back into an empty list.
std::string formatNumbers (const std::vector<double>& values)
{
    std::string result;

    for (const auto v : values)
    {
        char buffer[40];
        std::snprintf (buffer, sizeof (buffer), "%.17g", v);
        result += (result.empty() ? "" : " ") + std::string (buffer);
    }

    return result;
}

std::vector<double> parseNumbers (const std::string& text)
{
    std::vector<double> values;
    std::istringstream in (text);
    std::string item;

    // strtod, not operator>>: the stream refuses "inf" and "nan".
    while (in >> item)
        values.push_back (std::strtod (item.c_str(), nullptr));

    return values;
}

// Two digits per byte, leading zero included, so half the length of the text is the number of
// bytes; bytes() relies on that in its message.
std::string toHex (const std::vector<std::uint8_t>& bytes)
{
    static const char* const digits = "0123456789abcdef";
    std::string result;
    result.reserve (bytes.size() * 2);

    for (const auto b : bytes)
    {
        result += digits[b >> 4];
        result += digits[b & 15];
    }

    return result;
}

// Where two texts first differ, with a little context, for the log.
std::string firstDifference (const std::string& expected, const std::string& actual)
{
    // If one text is the start of the other, the loop stops at the shorter one's end and that
    // position is reported. For chunks the texts are hex, so position 20 means byte 10.
    std::size_t i = 0;

    while (i < expected.size() && i < actual.size() && expected[i] == actual[i])
        ++i;

    // Starts up to 16 characters before the difference: 4 for a difference at 20, and 0 for one at
    // 9. The start never lies beyond the end of either text, which substr would answer with an
    // exception.
    const auto from = i < 16 ? 0 : i - 16;
    return "first difference at " + std::to_string (i) + ": expected \"" + escape (expected.substr (from, 48)) + "\", got \"" + escape (actual.substr (from, 48)) + "\"";
}

// Handles the special values before subtracting. Two NaNs count as equal here, and infinities must
// match in sign; their difference would be NaN, which fails each comparison, even for equal ones.
bool sameNumber (double expected, double actual, double tolerance)
{
    if (std::isnan (expected) || std::isnan (actual))
        return std::isnan (expected) && std::isnan (actual);

    if (std::isinf (expected) || std::isinf (actual))
        return expected == actual;

    return std::abs (expected - actual) <= tolerance;
}
} // namespace

Reference::Reference (Mode modeToUse, std::string folderToUse)
    : mode (modeToUse), folder (std::move (folderToUse))
{
    // A reference being written starts empty and reads nothing from the folder.
    if (mode != Mode::compare)
        return;

    std::ifstream in (folder + "/" + reportName, std::ios::binary);

    if (!in)
    {
        // The object stays usable with no entries, so each later lookup fails as well and the run
        // cannot pass.
        fail ("cannot read the reference " + folder + "/" + reportName);
        return;
    }

    std::string line;

    while (std::getline (in, line))
    {
        // A line is kind, key and payload. In "text", "identity.magic", "VstP" the tabs are at 4
        // and 19, so the key is the 14 characters from 5. The payload is all that follows the
        // second tab, and stays escaped until text() reads it.
        const auto tab1 = line.find ('\t');
        const auto tab2 = tab1 == std::string::npos ? tab1 : line.find ('\t', tab1 + 1);

        if (tab2 == std::string::npos)
            continue;

        const auto key = unescape (line.substr (tab1 + 1, tab2 - tab1 - 1));
        entries[key] = {line.substr (0, tab1), line.substr (tab2 + 1)};
        order.push_back (key);
    }
}

void Reference::record (const std::string& key, const std::string& kind, const std::string& payload)
{
    // A repeated key keeps its first place in the order but takes the new payload, so the report
    // has one line per key.
    if (entries.count (key) != 0)
        std::cout << "warning: key recorded twice: " << key << std::endl;
    else
        order.push_back (key);

    entries[key] = {kind, payload};
}

const Reference::Entry* Reference::find (const std::string& key, const std::string& kind)
{
    // Marked before the lookup can fail, so an entry of the wrong kind is reported once here and
    // not again by finish() as never observed. Both failures are recorded already, and callers
    // simply stop on null.
    visited[key] = true;
    const auto it = entries.find (key);

    if (it == entries.end())
    {
        fail (key + ": not in the reference");
        return nullptr;
    }

    if (it->second.kind != kind)
    {
        fail (key + ": is a " + it->second.kind + " in the reference, not a " + kind);
        return nullptr;
    }

    return &it->second;
}

void Reference::text (const std::string& key, const std::string& value)
{
    if (mode == Mode::write)
        return record (key, "text", escape (value));

    if (const auto* entry = find (key, "text"))
    {
        // Compared in plain form; the escapes return only for the message, to keep it on one line.
        const auto expected = unescape (entry->payload);

        if (expected == value)
            pass();
        else
            fail (key + ": expected \"" + escape (expected) + "\", got \"" + escape (value) + "\"");
    }
}

void Reference::numbers (const std::string& key, const std::vector<double>& values, double tolerance)
{
    if (mode == Mode::write)
        return record (key, "numbers", formatNumbers (values));

    if (const auto* entry = find (key, "numbers"))
    {
        const auto expected = parseNumbers (entry->payload);

        // A key counts as one pass or one failure, however many numbers it holds. The size is
        // checked first because the loop indexes both lists, and the first number out of tolerance
        // ends the comparison.
        if (expected.size() != values.size())
            return fail (key + ": expected " + std::to_string (expected.size()) + " numbers, got " + std::to_string (values.size()));

        for (std::size_t i = 0; i < values.size(); ++i)
        {
            if (!sameNumber (expected[i], values[i], tolerance))
                return fail (key + "[" + std::to_string (i) + "]: expected " + formatNumbers ({expected[i]}) + ", got " + formatNumbers ({values[i]}));
        }

        pass();
    }
}

void Reference::bytes (const std::string& key, const std::vector<std::uint8_t>& value)
{
    if (mode == Mode::write)
        return record (key, "bytes", toHex (value));

    if (const auto* entry = find (key, "bytes"))
    {
        const auto actual = toHex (value);

        if (entry->payload == actual)
            pass();
        else
            fail (key + ": " + std::to_string (entry->payload.size() / 2) + " bytes expected, " + std::to_string (value.size()) + " got; " + firstDifference (entry->payload, actual));
    }
}

std::string Reference::signalPath (const std::string& key) const
{
    std::string name;

    // Turns "audio.default.44k.float.input" into "audio_default_44k_float_input.f64". Signal keys
    // must differ in more than punctuation, or they would share a file.
    for (const auto c : key)
        name += std::isalnum (static_cast<unsigned char> (c)) != 0 ? c : '_';

    return folder + "/" + name + ".f64";
}

// Writes bare doubles in the machine's byte order, one channel after the other, with no header.
// The shape is kept only in the report, so a file cannot be read without its entry.
void Reference::writeSignal (const std::string& path, const std::vector<std::vector<double>>& channels)
{
    std::ofstream out (path, std::ios::binary);

    for (const auto& channel : channels)
        out.write (reinterpret_cast<const char*> (channel.data()),
                   static_cast<std::streamsize> (channel.size() * sizeof (double)));

    if (!out)
        std::cout << "FAILED: cannot write " << path << std::endl;
}

bool Reference::readSignal (const std::string& path, std::size_t numChannels, std::size_t numSamples,
                            std::vector<std::vector<double>>& channels)
{
    std::ifstream in (path, std::ios::binary);
    // The buffers get their full size before reading. A file that is too short puts the stream in
    // a failed state, which the return value passes on.
    channels.assign (numChannels, std::vector<double> (numSamples));

    for (auto& channel : channels)
        in.read (reinterpret_cast<char*> (channel.data()), static_cast<std::streamsize> (numSamples * sizeof (double)));

    return static_cast<bool> (in);
}

void Reference::signal (const std::string& key, const std::vector<std::vector<double>>& channels, double tolerance)
{
    // The first channel's length stands for all of them, so callers must pass channels of equal
    // length.
    const auto numSamples = channels.empty() ? std::size_t{0} : channels.front().size();
    const auto shape = std::to_string (channels.size()) + " " + std::to_string (numSamples);

    if (mode == Mode::write)
    {
        record (key, "signal", shape);
        pendingSignals[key] = channels;
        return;
    }

    const auto* entry = find (key, "signal");

    if (entry == nullptr)
        return;

    // The shape must agree before the file is opened, since it alone tells readSignal how much to
    // read and how to divide it.
    if (entry->payload != shape)
        return fail (key + ": expected channels and samples " + entry->payload + ", got " + shape);

    std::vector<std::vector<double>> expected;

    if (!readSignal (signalPath (key), channels.size(), numSamples, expected))
        return fail (key + ": cannot read " + signalPath (key));

    SignalDifference difference;
    difference.numSamples = numSamples * channels.size();
    std::string firstBad;

    for (std::size_t c = 0; c < channels.size(); ++c)
    {
        for (std::size_t i = 0; i < numSamples; ++i)
        {
            const auto e = expected[c][i];
            const auto a = channels[c][i];

            // The tolerance is absolute up to full scale and grows above it: an expected 0.5
            // allows the plain tolerance, an expected 2.0 twice as much. Only the first sample
            // outside is described; the loop goes on to complete the statistics.
            if (!sameNumber (e, a, tolerance * std::max (1.0, std::abs (e))) && firstBad.empty())
                firstBad = "channel " + std::to_string (c) + " sample " + std::to_string (i) + ": expected " + formatNumbers ({e}) + ", got " + formatNumbers ({a});

            // Infinities and NaNs are left out, as they would hide the largest ordinary
            // difference.
            if (std::isfinite (e) && std::isfinite (a))
                difference.largest = std::max (difference.largest, std::abs (e - a));

            // Counts each sample that is not exactly equal, even within the tolerance, with a pair
            // of NaNs taken as equal.
            if (!(e == a || (std::isnan (e) && std::isnan (a))))
                ++difference.numDiffering;
        }
    }

    signalDifferences[key] = difference;

    if (firstBad.empty())
        pass();
    else
        fail (key + ": differs beyond " + formatNumbers ({tolerance}) + " (largest " + formatNumbers ({difference.largest}) + "), " + firstBad);
}

std::vector<std::vector<double>> Reference::input (const std::string& key,
                                                   const std::vector<std::vector<double>>& generated)
{
    const auto numSamples = generated.empty() ? std::size_t{0} : generated.front().size();
    const auto shape = std::to_string (generated.size()) + " " + std::to_string (numSamples);

    if (mode == Mode::write)
    {
        record (key, "input", shape);
        pendingSignals[key] = generated;
        return generated;
    }

    std::vector<std::vector<double>> stored;
    const auto* entry = find (key, "input");

    // If the stored input cannot be used, the failure is recorded and the generated signal is
    // returned, so the caller can still render and the remaining checks run.
    if (entry == nullptr || entry->payload != shape || !readSignal (signalPath (key), generated.size(), numSamples, stored))
    {
        fail (key + ": no stored input of " + shape + " samples");
        return generated;
    }

    return stored;
}

bool Reference::finish()
{
    if (mode == Mode::write)
    {
        std::ofstream out (folder + "/" + reportName, std::ios::binary);

        for (const auto& key : order)
        {
            const auto& entry = entries[key];
            out << entry.kind << '\t' << escape (key) << '\t' << entry.payload << '\n';
        }

        for (const auto& [key, channels] : pendingSignals)
            writeSignal (signalPath (key), channels);

        if (!expect (static_cast<bool> (out), "cannot write " + folder + "/" + reportName))
            return false;
    }
    else
    {
        // Catches observations that have dropped out, for instance when a plug-in offers fewer
        // parameters than the reference: no comparison is made for those, so nothing else would
        // fail over them individually.
        for (const auto& key : order)
            if (!visited[key])
                fail (key + ": in the reference but never observed here");
    }

    // Covers the whole run, not just this step: a failure recorded by any earlier check makes it
    // false.
    return getNumFailed() == 0;
}
