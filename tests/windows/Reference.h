#pragma once

#include "Tally.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

/** What one build of the plug-in showed a host, kept to compare another build
    with.

    In write mode every observation is stored and finish() writes them to a
    folder: `report.txt` (one observation a line) and one raw little-endian
    float64 file per signal. In compare mode the folder is read first, and
    every observation is compared with the stored one at once: texts and bytes
    exactly, numbers within the tolerance given. Both sides make the same calls
    in the same order, so a key that one side never produced is a failure too
    (see finish()).

    Absolute expectations, which need no reference, go through expect().
*/
class Reference : public Tally
{
public:
    enum class Mode
    {
        write,
        compare
    };

    /** In compare mode, reads `folder`; a missing or unreadable report counts
        as one failure. */
    Reference (Mode mode, std::string folder);

    Mode getMode() const noexcept { return mode; }

    /** A text that must be identical. */
    void text (const std::string& key, const std::string& value);

    /** Numbers that must agree within `tolerance` (absolute). */
    void numbers (const std::string& key, const std::vector<double>& values, double tolerance);

    /** Bytes that must be identical (a state chunk). */
    void bytes (const std::string& key, const std::vector<std::uint8_t>& value);

    /** A multichannel signal that must agree sample by sample within
        `tolerance` times the larger of 1 and the sample's size (so absolute
        below full scale, relative above it). Stored as a file of its own. */
    void signal (const std::string& key, const std::vector<std::vector<double>>& channels, double tolerance);

    /** An input signal: in write mode `generated` is stored and returned, in
        compare mode the stored signal is returned, so that both builds are fed
        the very same samples whatever each platform's maths library does. */
    std::vector<std::vector<double>> input (const std::string& key, const std::vector<std::vector<double>>& generated);

    /** Write mode: writes the folder. Compare mode: fails for every stored
        observation this run never made. Returns false if anything failed. */
    bool finish();

    /** How a compared signal differed from the reference, for the log. */
    struct SignalDifference
    {
        double largest = 0.0;
        std::size_t numDiffering = 0;
        std::size_t numSamples = 0;
    };

    const std::map<std::string, SignalDifference>& getSignalDifferences() const noexcept { return signalDifferences; }

private:
    struct Entry
    {
        std::string kind;
        std::string payload;
    };

    void record (const std::string& key, const std::string& kind, const std::string& payload);
    const Entry* find (const std::string& key, const std::string& kind);

    std::string signalPath (const std::string& key) const;
    static void writeSignal (const std::string& path, const std::vector<std::vector<double>>& channels);
    static bool readSignal (const std::string& path, std::size_t numChannels, std::size_t numSamples,
                            std::vector<std::vector<double>>& channels);

    Mode mode;
    std::string folder;
    std::map<std::string, Entry> entries;
    std::vector<std::string> order;
    std::map<std::string, bool> visited;
    std::map<std::string, std::vector<std::vector<double>>> pendingSignals;
    std::map<std::string, SignalDifference> signalDifferences;
};
