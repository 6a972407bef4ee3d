#pragma once

// Facts about third-party Linux VST 2 plug-ins, for checking our VST 2 ABI
// layer from the outside: our plug-in and our host share the same headers, so
// a mistake in them would cancel out in every test of our own.
//
// Every value here comes from the plug-ins' own metadata, not from running
// them: the LV2 descriptions of the same plug-ins (/usr/lib/lv2/<name>.lv2/
// <name>_dsp.ttl from zam-plugins and dpf-plugins-lv2; /usr/lib/lv2/
// lsp-plugins.lv2/compressor_stereo.ttl from lsp-plugins-lv2: port names,
// symbols, units, ranges and defaults, doap:name and maintainer) and the LADSPA
// descriptors that zam-plugins ships next to its VST builds (unique IDs).
// Units are the symbols the LV2 units vocabulary gives them (units:db "dB",
// units:hz "Hz", units:pc "%"); a parameter without a unit may answer a
// blank label.
//
// The DPF framework behind the ZAM and DISTRHO plug-ins maps a parameter's
// declared range linearly onto the VST 2 value 0..1 and answers its plain
// value as the display text; LSP shows gains in dB.
//
// Packages the tests load plug-ins from: zam-plugins, dpf-plugins-vst,
// lsp-plugins-vst.

#include "HostFixture.h"

#include <string>
#include <vector>

namespace hosttest
{

struct ParameterFact
{
    const char* name;
    const char* label;
    double minimum;
    double maximum;
    double defaultValue;
    bool toggled = false;        ///< an on/off switch (lv2:toggled)
    bool startsAtDefault = true; ///< false where the plug-in's first program overrides the port default

    double normalise (double plain) const { return (plain - minimum) / (maximum - minimum); }
};

struct PluginFact
{
    const char* package;
    const char* file;       ///< under the VST folder
    const char* ladspaFile; ///< under the LADSPA folder, or null
    const char* effectName;
    const char* vendor;
    int numInputs;
    int numOutputs;
    bool isSynth;
    std::vector<ParameterFact> parameters;
};

inline std::string installHint (const char* package)
{
    return std::string ("install the Debian package ") + package;
}

inline const PluginFact& zamComp()
{
    // Ports: audio in, side-chain in, audio out; then eight controls (the two
    // output controls, gain reduction and output level, are not VST parameters).
    static const PluginFact fact{"zam-plugins", "ZamComp-vst.so", "ZamComp-ladspa.so", "ZamComp", "Damien Zammit", 2, 1, false, {{"Attack", "ms", 0.10000000149, 100.0, 10.0}, {"Release", "ms", 1.0, 500.0, 80.0}, {"Knee", "dB", 0.0, 8.0, 0.0}, {"Ratio", "", 1.0, 20.0, 4.0}, {"Threshold", "dB", -80.0, 0.0, 0.0}, {"Makeup", "dB", 0.0, 30.0, 0.0}, {"Slew", "", 1.0, 150.0, 1.0}, {"Sidechain", "", 0.0, 1.0, 0.0, true}}};
    return fact;
}

inline const PluginFact& zamEq2()
{
    static const PluginFact fact{"zam-plugins", "ZamEQ2-vst.so", "ZamEQ2-ladspa.so", "ZamEQ2", "Damien Zammit", 1, 1, false, {{"Boost/Cut 1", "dB", -50.0, 20.0, 0.0}, {"Bandwidth 1", "", 0.10000000149, 6.0, 1.0}, {"Frequency 1", "Hz", 20.0, 14000.0, 500.0}, {"Boost/Cut 2", "dB", -50.0, 20.0, 0.0}, {"Bandwidth 2", "", 0.10000000149, 6.0, 1.0}, {"Frequency 2", "Hz", 20.0, 14000.0, 3000.0}, {"Boost/Cut L", "dB", -50.0, 20.0, 0.0}, {"Frequency L", "Hz", 20.0, 14000.0, 250.0}, {"Boost/Cut H", "dB", -50.0, 20.0, 0.0}, {"Frequency H", "Hz", 20.0, 14000.0, 8000.0}, {"Master Gain", "dB", -12.0, 12.0, 0.0}, {"Peaks ON", "", 0.0, 1.0, 0.0, true}}};
    return fact;
}

inline const PluginFact& zamDelay()
{
    static const PluginFact fact{"zam-plugins", "ZamDelay-vst.so", "ZamDelay-ladspa.so", "ZamDelay", "Damien Zammit", 1, 1, false, {{"Invert", "", 0.0, 1.0, 0.0, true}, {"Time", "ms", 1.0, 8000.0, 160.0}, {"Sync BPM", "", 0.0, 1.0, 0.0, true}, {"LPF", "Hz", 20.0, 20000.0, 6000.0}, {"Divisor", "", 1.0, 5.0, 3.0}, {"Output Gain", "dB", -60.0, 0.0, 0.0}, {"Dry/Wet", "", 0.0, 1.0, 0.5}, {"Feedback", "", 0.0, 1.0, 0.0}}};
    return fact;
}

inline const PluginFact& threeBandEq()
{
    static const PluginFact fact{"dpf-plugins-vst", "3BandEQ-vst.so", nullptr, "3 Band EQ", "DISTRHO", 2, 2, false, {{"Low", "dB", -24.0, 24.0, 0.0}, {"Mid", "dB", -24.0, 24.0, 0.0}, {"High", "dB", -24.0, 24.0, 0.0}, {"Master", "dB", -24.0, 24.0, 0.0},
                                                                                                                     // Its program "Default", loaded at start, moves the
                                                                                                                     // crossovers away from the port defaults.
                                                                                                                     {"Low-Mid Freq", "Hz", 0.0, 1000.0, 440.0, false, false},
                                                                                                                     {"Mid-High Freq", "Hz", 1000.0, 20000.0, 1000.0, false, false}}};
    return fact;
}

inline const PluginFact& kars()
{
    // An instrument: no audio input, one output, MIDI in.
    static const PluginFact fact{"dpf-plugins-vst", "Kars-vst.so", nullptr, "Kars", "falkTX", 0, 1, true, {{"Sustain", "", 0.0, 1.0, 0.0, true}, {"Release", "s", 0.0, 5.0, 0.00999999977648}, {"Volume", "%", 0.0, 100.0, 75.0}}};
    return fact;
}

/** LSP Compressor Stereo: its VST 2 parameters are named by the LV2 port
    symbols, in port order (35 control inputs: in_l, in_r, out_l, out_r come
    first as audio ports). The LV2 "enabled" switch is a "bypass" switch in VST 2. */
struct LspCompressorFacts
{
    static constexpr const char* package = "lsp-plugins-vst";
    static constexpr const char* file = "lsp-plugins/compressor-stereo.so";
    static constexpr int numInputs = 2;
    static constexpr int numOutputs = 2;

    static const std::vector<std::string>& symbols()
    {
        static const std::vector<std::string> list{"enabled", "g_in", "g_out", "pause", "clear", "sct", "scm", "sla", "scl", "scs",
                                                   "scr", "scp", "shpm", "shpf", "slpm", "slpf", "cm", "al", "at", "rrl",
                                                   "rt", "cr", "kn", "bth", "bsa", "mk", "cdr", "cwt", "slv", "elv",
                                                   "grv", "ilv_l", "olv_l", "ilv_r", "olv_r"};
        return list;
    }

    /** Defaults as the VST 2 display shows them: LV2 gains (units "G") in dB. */
    struct Default
    {
        const char* symbol;
        double displayed;
        const char* label;
    };

    static const std::vector<Default>& defaults()
    {
        static const std::vector<Default> list{{"g_in", 0.0, "dB"},                        // gain 1.0
                                               {"g_out", 0.0, "dB"},                       // gain 1.0
                                               {"al", 20.0 * std::log10 (0.251190), "dB"}, // attack threshold
                                               {"at", 20.0, "ms"},
                                               {"rt", 100.0, "ms"},
                                               {"cr", 4.0, ""},
                                               {"scr", 10.0, "ms"},
                                               {"shpf", 10.0, "Hz"},
                                               {"slpf", 20000.0, "Hz"}};
        return list;
    }
};

} // namespace hosttest
