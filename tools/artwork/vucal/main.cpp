// Finds the needle positions of the VU scale by running the signal model.
//
// The needle rests at 0 VU in GainRed mode with no signal; in Input mode a
// steady 1 kHz sine is searched whose settled needle matches that rest, and
// every scale mark is that tone's level plus the mark's VU value in dB.
// Writes a POV-Ray include with the marks and their needle fractions.

#include "KalvaneDsp.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;
constexpr int channels = 2;

enum ParameterIndex
{
    vuLevelIndex = 4
};

enum MeterSource
{
    inputSource = 0,
    gainReductionSource = 1
};

// Runs a fresh model on a sine of the given peak amplitude for four seconds
// and returns the needle position averaged over the last second.
double settledNeedle (int meterSource, double amplitude)
{
    ORV::KalvaneDsp dsp;
    dsp.prepare (sampleRate, blockSize, channels, channels);
    dsp.setParameter (vuLevelIndex, (float) meterSource);

    std::vector<float> buffer[channels];
    for (auto& b : buffer)
        b.resize (blockSize);

    float* pointers[channels] = {buffer[0].data(), buffer[1].data()};
    const double omega = 2.0 * 3.14159265358979323846 * 1000.0 / sampleRate;
    const int blocks = (int) (4.0 * sampleRate) / blockSize;
    const int averagedBlocks = (int) sampleRate / blockSize;
    long long n = 0;
    double sum = 0.0;

    for (int block = 0; block < blocks; ++block)
    {
        for (int i = 0; i < blockSize; ++i, ++n)
        {
            const auto x = (float) (amplitude * std::sin (omega * (double) n));
            buffer[0][(size_t) i] = x;
            buffer[1][(size_t) i] = x;
        }

        dsp.process (blockSize, pointers, pointers);

        if (block >= blocks - averagedBlocks)
            sum += dsp.getMeterValue (0);
    }

    return sum / averagedBlocks;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: vucal <output .inc>\n");
        return 2;
    }

    const double rest = settledNeedle (gainReductionSource, 0.0);

    // The needle rises with the level: bisect the amplitude in dB.
    double low = -80.0, high = 20.0;
    for (int i = 0; i < 60; ++i)
    {
        const double mid = 0.5 * (low + high);
        (settledNeedle (inputSource, std::pow (10.0, mid / 20.0)) < rest ? low : high) = mid;
    }

    const double zeroVuDb = 0.5 * (low + high);
    const int marks[] = {-20, -10, -7, -5, -3, -2, -1, 0, 1, 2, 3};
    constexpr int numMarks = (int) (sizeof (marks) / sizeof (marks[0]));

    FILE* out = std::fopen (argv[1], "w");
    if (out == nullptr)
        return 1;

    std::fprintf (out, "// Written by tools/artwork/vucal from the signal model; do not edit.\n");
    std::fprintf (out, "// Needle rest in GainRed mode: %.6f of the arc.\n", rest);
    std::fprintf (out, "// 0 VU in Input mode: a 1 kHz sine of %.3f dBFS peak.\n", zeroVuDb);
    std::fprintf (out, "#declare VuRest = %.6f;\n", rest);
    std::fprintf (out, "#declare VuZeroDbfs = %.6f;\n", zeroVuDb);
    std::fprintf (out, "#declare VuMarkCount = %d;\n", numMarks);
    std::fprintf (out, "#declare VuMarks = array[%d][2] {\n", numMarks);

    for (int k = 0; k < numMarks; ++k)
    {
        const double f = settledNeedle (inputSource, std::pow (10.0, (zeroVuDb + marks[k]) / 20.0));
        std::fprintf (out, "    { %d, %.6f }%s\n", marks[k], f, k + 1 < numMarks ? "," : "");
        std::printf ("%+3d VU  (%.2f dBFS peak)  needle %.4f\n", marks[k], zeroVuDb + marks[k], f);
    }

    std::fprintf (out, "}\n");
    std::fprintf (out, "#declare VuNeedleZero = %.6f;\n", settledNeedle (inputSource, 0.0));
    std::fclose (out);
    std::printf ("rest %.4f, 0 VU at %.3f dBFS\n", rest, zeroVuDb);
    return 0;
}
