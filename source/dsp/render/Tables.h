#pragma once

#include "KalvaneDsp.h"
#include "ModelTables.h"

#include <atomic>
#include <cstdint>

namespace ORV::render
{

constexpr int curveTop = 2047;

/** A stage curve as one line per segment: between points i and i + 1,
    t[i] + (t[i + 1] - t[i]) (p - i) = slope p + intercept, so that a lookup
    costs one truncation, one 16-byte load and one multiply-add. The top
    entry is flat at the end value. */
struct Segment
{
    alignas (16) double slope;
    double intercept;
};

struct SegmentCurve
{
    double positionScale; // inputScale x 2047: points per volt
    Segment segments[curveTop + 1];
};

/** A stage curve's segments as two arrays, for the lookups on the cell's
    serial chain: the segment's index then addresses each array as it is
    (scaled by 8 in the load), which saves the shift and add that a 16-byte
    segment's address takes. The values are those of SegmentCurve. */
struct SplitSegmentCurve
{
    double positionScale;
    alignas (64) double slope[curveTop + 1];
    alignas (64) double intercept[curveTop + 1];
};

/** 2^(j / exponentTableSize) for j = 0 .. exponentTableSize - 1, as bit
    patterns, for exponentialOfPoints(). */
constexpr int exponentTableBits = 10;
constexpr int exponentTableSize = 1 << exponentTableBits;

struct ExponentTable
{
    std::uint64_t bits[exponentTableSize];
};

// Built once at load time (KalvaneDspProcess.cpp).
extern const ExponentTable exponentTable;
extern const SplitSegmentCurve sidechainStage1Segments;
extern const SplitSegmentCurve sidechainStage2Segments;
extern const SegmentCurve gainStage1Segments;
extern const SegmentCurve gainStage2Segments;
extern const SegmentCurve outputStageSegments;

/** Whether process() may use the AVX2 compilation: the processor supports it
    and nobody has switched it off (the tests compare both). */
extern std::atomic<bool> allowAvx2;
bool processorHasAvx2() noexcept;

/** The AVX2 compilation of the block loop (KalvaneDspProcessAvx2.cpp). */
void processAvx2 (KalvaneDsp& dsp, int numSamples, const float* const* inputs, float* const* outputs) noexcept;
void processAvx2 (KalvaneDsp& dsp, int numSamples, const double* const* inputs, double* const* outputs) noexcept;
} // namespace ORV::render
