#pragma once

#include "render/CellStep.h"
#include "render/Fir.h"

#include <cstring>

namespace ORV::render
{
namespace
{

/** What one input sample carries from stage to stage of the pipeline below. */
template <int factor>
struct SampleSlot
{
    double up[maxChannels][factor]; // by input channel
    double mainPair[factor][2];     // with two outputs: the inputs of both, by step
    double detector[factor];
    double gain[factor];
    double input[maxChannels]; // by input channel, screened
    double dry[maxChannels];
    double decimated[maxChannels];
    double inputPeak;
    double smallestGain;

    CellSampleConstants cell;
    double power, gainDrive, gainHold, mix, outputGain, blend;
};

template <int factor, int fixedOutputs, typename Sample>
class BlockRenderer
{
public:
    static constexpr int decimatorLength = BlockTaps<factor>::decimatorLength;

    BlockRenderer (KalvaneDsp& model, const Sample* const* in, Sample* const* out) noexcept
        : dsp (model), inputs (in), outputs (out), taps (model), cellBlock (makeBlockConstants (model))
    {
        numOutputs = fixedOutputs > 0 ? fixedOutputs : dsp.numMainOutputs;
        external = dsp.externalSidechain && dsp.numSidechainInputs > 0;
        numStageInputs = dsp.externalSidechain ? dsp.numMainInputs + dsp.numSidechainInputs : dsp.numMainInputs;
        inverseOutputs = numOutputs > 0 ? 1.0 / numOutputs : 0.0;

        for (int j = 0; j <= factor; ++j)
            firstInputOfStep[j] = (j * numStageInputs + factor - 1) / factor;

        for (int c = 0; c < numOutputs; ++c)
        {
            mainChannel[c] = dsp.mainInputChannel[c];
            sidechainChannel[c] = external ? dsp.sidechainInputChannel[c] : dsp.mainInputChannel[c];
        }

        numSmoothed = (int) dsp.numSmoothedValues;
        smoothing = dsp.smoothingCoefficient;
        snapRelative = 2.0 * DBL_EPSILON / (smoothing > 0.0 ? smoothing : 1.0);
        settled = true;

        for (int k = 0; k < TargetIndex::count; ++k)
        {
            smoothed[k] = dsp.smoothedValues[k];
            targets[k] = dsp.targetValues[k];
            settled = settled && (k >= numSmoothed || smoothed[k] == targets[k]);
        }

        cellState = loadCellState (dsp);
        emphasis = makeEmphasisConstants (dsp.emphasisFilter);
        cascadesShared = cascadesCoincide (emphasis, cellState);
        ramp = dsp.emphasisFilter.ramp;
        swapPending = dsp.emphasisFilter.swapPending;
        rampStep = dsp.emphasisFilter.rampStep;
        weights = weightsAt (emphasis, ramp);
        updateCrossfadeFlags();
        cellGain = dsp.cellGain;

        transformerHighPass = dsp.transformerHighPass;
        inputFluxScale = dsp.inverseSampleRate * dsp.inputFluxGain;
        outputFluxScale = dsp.inverseSampleRate * dsp.outputFluxGain;
        fluxLeak = dsp.fluxLeak;
        inputScale = dsp.inputTrim * fullScaleVolts;
        outputTrim = dsp.outputTrim;
        stage1HighPass = dsp.gainStage1HighPass;
        stage2HighPass = dsp.gainStage2HighPass;
        outputStageHighPass = dsp.outputStageHighPass;

#if KALVANE_RENDER_SSE2
        stereo = {_mm_set1_pd (curveCentre), _mm_set1_pd (gainStage1Segments.positionScale), _mm_set1_pd (gainStage2Segments.positionScale),
                  _mm_set1_pd (outputStageSegments.positionScale), SectionPair::of (stage1HighPass), SectionPair::of (stage2HighPass),
                  SectionPair::of (outputStageHighPass)};
#endif

        for (int ch = 0; ch < numStageInputs; ++ch)
        {
            inputFlux[ch] = dsp.inputFlux[ch];
            inputHighPass[ch] = dsp.inputHighPassState[ch];
            upRing[ch] = dsp.upsamplerRing->getChannel<upsamplerLength> (ch);
        }

        for (int c = 0; c < numOutputs; ++c)
        {
            outputFlux[c] = dsp.outputFlux[c];
            outputHighPass[c] = dsp.outputHighPassState[c];
            amplifier[c] = dsp.gainAmplifierState[c];
            stage1[c] = dsp.gainStage1HighPassState[c];
            stage2[c] = dsp.gainStage2HighPassState[c];
            outputStage[c] = dsp.outputStageHighPassState[c];
            outputValue[c] = dsp.outputStageValue[c];
            downRing[c] = dsp.downsamplerRing->getChannel<decimatorLength> (c);
            dryRing[c] = dsp.dryDelayRing->getChannel<latency> (c);
        }

        if constexpr (stereoRings)
        {
            downPair = dsp.downsamplerRing->getPair<decimatorLength> (0);
            dryPair = dsp.dryDelayRing->getPair<latency> (0);
        }

        vu = dsp.vuMeter;
        meterSource = dsp.vuMeterSource;
    }

    /*  Software pipeline over the input samples. The serial cell steps are
        the cost of the model; everything else is independent of them within
        a few samples, so it is spread between them to fill their latency.
        Iteration n runs, for sample n + 1, the input stage (smoothing, dry
        delay, input transformers, interpolator); for sample n, the cell
        steps; for n - 2, the audio steps and the output stage; and for
        n - 1, the decimator's window, which must hold all of n - 2's audio
        steps and none of n - 1's. Each cell step carries one audio step in
        its middle (see stepCell()) and is followed by a share of the input
        stage, the last also by the output stage. Every state still
        sees its samples in order, so the result is exactly that of running
        the stages one sample after another, whatever the block length; the
        pipeline is filled and drained within the block.

        With two outputs the audio steps are pipelined once more, in three
        parts (see runAudioStep()): cell step j carries the start of audio
        step j, the middle of j - 1 and the end of j - 2, and the last parts
        follow the last cell step. Each part is a short run of dependent
        operations (a curve lookup and what needs it), so that a cell step
        holds three short runs instead of one long one, which the processor
        overlaps with the cell's chain far better. Their first push comes in
        the third step, so at four times oversampling the decimator's window
        for n - 2 is read in the second step of iteration n instead of at the
        end of the one before (see decimateInSteps), and the input channels
        are spread evenly over the steps, which leaves it a step of its own.
    */
    void render (int numSamples) noexcept
    {
        beginInputStage (slots[0], 0);

        for (int ch = 0; ch < numStageInputs; ++ch)
            runInputChannel (slots[0], ch);

        finishInputStage (slots[0]);

        // The first two and the last iterations fill and drain the pipeline;
        // those between run every stage.
        int n = 0;

        for (; n < 2 && n < numSamples + 2; ++n)
            runIteration<true> (n, numSamples);

        for (; n <= numSamples - 2; ++n)
            runIteration<false> (n, numSamples);

        for (; n < numSamples + 2; ++n)
            runIteration<true> (n, numSamples);
    }

    /** Writes the states back, flushing those that decay toward 0 in silence
        (so that a subnormal lives at most one block). */
    void finish() noexcept
    {
        for (int k = 0; k < numSmoothed; ++k)
            dsp.smoothedValues[k] = smoothed[k];

        if (cascadesShared)
            std::memcpy (cellState.emphasisPrevious, cellState.emphasisCurrent, sizeof (cellState.emphasisPrevious));

        storeCellState (dsp, cellState);
        dsp.cellGain = cellGain;
        dsp.emphasisFilter.ramp = ramp;
        dsp.emphasisFilter.swapPending = swapPending;

        for (int ch = 0; ch < numStageInputs; ++ch)
        {
            dsp.inputFlux[ch] = flushSubnormal (inputFlux[ch]);
            dsp.inputHighPassState[ch] = flushSubnormal (inputHighPass[ch]);
            dsp.upsamplerRing->store (ch, upRing[ch]);
        }

        for (int c = 0; c < numOutputs; ++c)
        {
            dsp.outputFlux[c] = flushSubnormal (outputFlux[c]);
            dsp.outputHighPassState[c] = flushSubnormal (outputHighPass[c]);
            dsp.gainAmplifierState[c] = flushSubnormal (amplifier[c]);
            dsp.gainStage1HighPassState[c] = flushSubnormal (stage1[c]);
            dsp.gainStage2HighPassState[c] = flushSubnormal (stage2[c]);
            dsp.outputStageHighPassState[c] = flushSubnormal (outputStage[c]);
            dsp.outputStageValue[c] = outputValue[c];

            if constexpr (!stereoRings)
            {
                dsp.downsamplerRing->store (c, downRing[c]);
                dsp.dryDelayRing->store (c, dryRing[c]);
            }
        }

        if constexpr (stereoRings)
        {
            dsp.downsamplerRing->store (0, downPair);
            dsp.dryDelayRing->store (0, dryPair);
        }

        vu.flushSubnormals();
        static_cast<VuFilter&> (dsp.vuMeter) = vu;
        dsp.vuMeter.output.store (flushSubnormal (vuOutput), std::memory_order_relaxed);
    }

private:
    /** Iteration n of render(); with edge false, one with every stage at work. */
    template <bool edge>
    ORV_ALWAYS_INLINE void runIteration (int n, int numSamples) noexcept
    {
        SampleSlot<factor>& next = slots[(n + 1) & 3];
        SampleSlot<factor>& current = slots[n & 3];
        SampleSlot<factor>& decimating = slots[(n + 3) & 3];
        SampleSlot<factor>& audio = slots[(n + 2) & 3];
        const bool hasNext = !edge || n + 1 < numSamples;
        const bool hasCurrent = !edge || n < numSamples;
        const bool hasDecimating = !edge || (n >= 1 && n <= numSamples);
        const bool hasAudio = !edge || n >= 2;

        if (hasNext)
            beginInputStage (next, n + 1);

        AudioCarry carry{};
        double feedback = cellState.feedback; // in a register through the steps (see stepCell())

        // Kept a loop: unrolled (four copies of the step) it ran no faster on
        // a quiet core and up to 15 % slower on one shared with other work.
        KALVANE_UNROLL (1)
        for (int j = 0; j < factor; ++j)
        {
            const auto audioStep = [&]
            {
                if (hasAudio)
                    runAudioStep (audio, j, carry);
            };

            if (hasCurrent)
                runCellStep (current, j, feedback, audioStep);
            else
                audioStep();

            if (hasNext)
                for (int ch = firstInputOfStep[j]; ch < firstInputOfStep[j + 1]; ++ch)
                    runInputChannel (next, ch);

            // The stereo audio steps push their first result in the third
            // step, so until then the rings hold sample n - 2's window.
            if (decimateInSteps && j == 1 && hasAudio)
                decimate (audio);

            // Sample n - 2's decimated value is ready; its output stage fills
            // the last step, with the needle's.
            if (j == factor - 1 && hasAudio)
            {
                runOutputStage (audio, n - 2);
                runMeter();
            }

            if (j == factor - 1 && hasNext)
                finishInputStage (next);
        }

        cellState.feedback = feedback;

        if (hasCurrent)
            finishCellSteps (current);

        if (hasAudio)
            finishAudioSteps (carry);

        if (!decimateInSteps && hasDecimating)
            decimate (decimating);
    }

    /** Whether the decimator reads sample n - 2's window in the second
        oversampled step of iteration n rather than at the end of the one before. */
#if KALVANE_RENDER_SSE2
    static constexpr bool decimateInSteps = fixedOutputs == 2 && factor == 4;
#else
    static constexpr bool decimateInSteps = false;
#endif

    ORV_ALWAYS_INLINE void beginInputStage (SampleSlot<factor>& slot, int i) noexcept
    {
        // Parameter smoothing, with the last rounding steps snapped to the
        // target: a plain one-pole stalls a few ulps short of it (and, toward
        // 0, decays into subnormals); 2 eps / coefficient lies beyond the stall.
        if (!settled)
        {
            settled = true;
            settledSlots = 0;

            for (int k = 0; k < numSmoothed; ++k)
            {
                const double difference = targets[k] - smoothed[k];
                const bool snap = std::abs (difference) <= snapRelative * std::abs (targets[k]) + 1.0e-30;
                smoothed[k] = snap ? targets[k] : difference * smoothing + smoothed[k];
                settled = settled && snap;
            }
        }

        // Once settled, the four slots come to hold the same constants.
        if (settledSlots < 4)
        {
            settledSlots = settled ? settledSlots + 1 : 0;
            slot.cell = makeSampleConstants (smoothed, cellBlock);
            slot.power = smoothed[TargetIndex::power];
            slot.gainDrive = smoothed[TargetIndex::gainLevel] * smoothed[TargetIndex::gainBandwidth];
            slot.gainHold = 1.0 - smoothed[TargetIndex::gainBandwidth];
            slot.mix = smoothed[TargetIndex::mix];
            slot.outputGain = outputTrim * smoothed[TargetIndex::makeupGain];
            slot.blend = smoothed[TargetIndex::sidechainBlend];
        }

        for (int ch = 0; ch < numStageInputs; ++ch)
            slot.input[ch] = screenInput ((double) inputs[ch][i]);

        double inputPeak = 0.0;

        // The bypass path stores its input unscreened.
        if constexpr (stereoRings)
        {
            const double x0 = slot.input[mainChannel[0]], x1 = slot.input[mainChannel[1]];
            slot.dry[0] = screenInput (dryPair.oldest (0));
            slot.dry[1] = screenInput (dryPair.oldest (1));
            dryPair.push (x0, x1);
            inputPeak = largerMagnitude (largerMagnitude (inputPeak, x0 * meterPeakScale), x1 * meterPeakScale);
        }
        else
        {
            for (int c = 0; c < numOutputs; ++c)
            {
                const double x = slot.input[mainChannel[c]];
                slot.dry[c] = screenInput (dryRing[c].oldest());
                dryRing[c].push (x);
                inputPeak = largerMagnitude (inputPeak, x * meterPeakScale);
            }
        }

        slot.inputPeak = inputPeak;
    }

    ORV_ALWAYS_INLINE void runInputChannel (SampleSlot<factor>& slot, int ch) noexcept
    {
        const double x = slot.input[ch];
        const double v = transformer (transformerHighPass, x, inputHighPass[ch], inputFlux[ch], inputFluxScale, fluxLeak) * inputScale;

        upRing[ch].push (v);
        interpolate<factor> (taps.interpolator, upRing[ch].window() + upsamplerLength - 1, slot.up[ch]);
    }

    ORV_ALWAYS_INLINE void finishInputStage (SampleSlot<factor>& slot) noexcept
    {
        const double blend = slot.blend;

#if KALVANE_RENDER_AVX2
        if constexpr (fixedOutputs == 2 && factor == 4)
        {
            // The loops below with the four steps in the lanes.
            const __m256d main0 = _mm256_loadu_pd (slot.up[mainChannel[0]]);
            const __m256d main1 = _mm256_loadu_pd (slot.up[mainChannel[1]]);
            const __m256d even = _mm256_unpacklo_pd (main0, main1); // steps 0 and 2, both channels
            const __m256d odd = _mm256_unpackhi_pd (main0, main1);  // steps 1 and 3
            _mm256_storeu_pd (slot.mainPair[0], _mm256_permute2f128_pd (even, odd, 0x20));
            _mm256_storeu_pd (slot.mainPair[2], _mm256_permute2f128_pd (even, odd, 0x31));

            __m256d detector0 = main0, detector1 = main1;

            if (external)
            {
                const __m256d b = _mm256_set1_pd (blend);
                detector0 = _mm256_fmadd_pd (_mm256_sub_pd (_mm256_loadu_pd (slot.up[sidechainChannel[0]]), main0), b, main0);
                detector1 = _mm256_fmadd_pd (_mm256_sub_pd (_mm256_loadu_pd (slot.up[sidechainChannel[1]]), main1), b, main1);
            }

            const __m256d inverse = _mm256_set1_pd (inverseOutputs);
            const __m256d sum = _mm256_fmadd_pd (detector0, inverse, _mm256_setzero_pd());
            _mm256_storeu_pd (slot.detector, _mm256_fmadd_pd (detector1, inverse, sum));
            return;
        }
#endif

        if constexpr (fixedOutputs == 2)
        {
            for (int j = 0; j < factor; ++j)
            {
                slot.mainPair[j][0] = slot.up[mainChannel[0]][j];
                slot.mainPair[j][1] = slot.up[mainChannel[1]][j];
            }
        }

        // A fixed channel count lets the compiler unroll the inner loop.
        const int channels = fixedOutputs > 0 ? fixedOutputs : numOutputs;

        for (int j = 0; j < factor; ++j)
        {
            double sum = 0.0;

            for (int c = 0; c < channels; ++c)
            {
                const double main = slot.up[mainChannel[c]][j];

                if (external)
                    sum += (main + (slot.up[sidechainChannel[c]][j] - main) * blend) * inverseOutputs;
                else
                    sum += main * inverseOutputs;
            }

            slot.detector[j] = sum;
        }
    }

    template <typename Interleaved>
    ORV_ALWAYS_INLINE void runCellStep (SampleSlot<factor>& slot, int j, double& feedback, Interleaved&& interleaved) noexcept
    {
        // A design staged during a crossfade waits for its end. With the
        // ramp at 1 and nothing staged the weights stand still.
        if (!crossfadeIdle)
        {
            ramp = ramp + rampStep < 1.0 ? ramp + rampStep : 1.0;

            if (ramp >= 1.0 && swapPending)
                swapEmphasis();

            weights = weightsAt (emphasis, ramp);
            updateCrossfadeFlags();
        }

        const double g = cascadesShared ? stepCell<true> (cellState, feedback, cellBlock, slot.cell, emphasis, weights, slot.detector[j], interleaved)
                                        : stepCell<false> (cellState, feedback, cellBlock, slot.cell, emphasis, weights, slot.detector[j], interleaved,
                                                           previousIdle);
        slot.gain[j] = g;
    }

    /** After a sample's cell steps: the latest gain and the smallest for the meter. */
    ORV_ALWAYS_INLINE void finishCellSteps (SampleSlot<factor>& slot) noexcept
    {
        cellGain = slot.gain[factor - 1];
        double smallest = 1.0;

        for (int j = 0; j < factor; ++j)
        {
            const double meter = slot.gain[j] * gainReductionMeterScale;
            smallest = meter < smallest ? meter : smallest;
        }

        slot.smallestGain = smallest;
    }

    /** With the ramp at 1 and nothing staged the weights stand still, and
        the previous cascade may weigh nothing. */
    ORV_ALWAYS_INLINE void updateCrossfadeFlags() noexcept
    {
        crossfadeIdle = ramp >= 1.0 && !swapPending;
        previousIdle = crossfadeIdle && weights.previous == 0.0;
    }

    void swapEmphasis() noexcept
    {
        swapPending = false;
        ramp = 0.0;

        for (int k = 0; k < 4; ++k)
        {
            cellState.emphasisPrevious[k] = cellState.emphasisCurrent[k];
            cellState.emphasisCurrent[k] = 0.0;
        }

        auto& filter = dsp.emphasisFilter;
        filter.previous = filter.current;
        filter.current = filter.pending;
        emphasis = makeEmphasisConstants (filter);
        cascadesShared = cascadesCoincide (emphasis, cellState);
    }

    /** The decimator's window, read before the sample's steps are pushed. */
    ORV_ALWAYS_INLINE void decimate (SampleSlot<factor>& slot) noexcept
    {
        // With two outputs both windows in one pass, which loads each tap once.
        if constexpr (stereoRings)
        {
            const double* const windows[2] = {downPair.window (0) + 1, downPair.window (1) + 1};
            double sums[2];
            decimateWindows<decimatorLength> (taps.decimator, windows, sums);
            slot.decimated[0] = sums[0] * inverseFullScaleVolts;
            slot.decimated[1] = sums[1] * inverseFullScaleVolts;
            return;
        }

        for (int c = 0; c < numOutputs; ++c)
        {
            const double* const windows[1] = {downRing[c].window() + 1};
            double sums[1];
            decimateWindows<decimatorLength> (taps.decimator, windows, sums);
            slot.decimated[c] = sums[0] * inverseFullScaleVolts;
        }
    }

    /** What the stereo audio steps carry from one cell step to the next. */
    struct AudioCarry
    {
#if KALVANE_RENDER_SSE2
        __m128d curve1; // the first stage's curve of step j
        __m128d curve2; // the second stage's curve of step j - 1
#endif
    };

    /** Audio step j, or with two outputs the parts of steps j, j - 1 and
        j - 2 (see render()); finishAudioSteps() ends the last ones. */
    ORV_ALWAYS_INLINE void runAudioStep (const SampleSlot<factor>& slot, int j, AudioCarry& carry) noexcept
    {
#if KALVANE_RENDER_SSE2
        if constexpr (fixedOutputs == 2)
        {
            if (j > 1)
                endStereoAudioStep (carry.curve2);

            if (j > 0)
                carry.curve2 = continueStereoAudioStep (carry.curve1);

            carry.curve1 = startStereoAudioStep (slot, j);
            return;
        }
#else
        (void) carry;
#endif

        const double gainScale = slot.gain[j] * slot.gainDrive;
        const double gainHold = slot.gainHold;
        const double scale1 = gainStage1Segments.positionScale;
        const double scale2 = gainStage2Segments.positionScale;
        const double scale3 = outputStageSegments.positionScale;

        for (int c = 0; c < numOutputs; ++c)
        {
            const double a = slot.up[mainChannel[c]][j] * gainScale + unfused (amplifier[c] * gainHold);
            amplifier[c] = a;

            const double y1 = lookup (gainStage1Segments, a * scale1 + curveCentre);
            const double z1 = firstOrder (stage1HighPass, y1, stage1[c]);

            // The output stage's latest value is fed back around the second stage.
            const double previousOutput = outputValue[c];
            const double y2 = lookup (gainStage2Segments, z1 * scale2 + curveCentre) - previousOutput;
            const double z2 = firstOrder (stage2HighPass, y2, stage2[c]);

            const double o = lookup (outputStageSegments, (z2 + previousOutput) * scale3);
            outputValue[c] = o;
            const double wet = firstOrder (outputStageHighPass, o, outputStage[c]);

            downRing[c].push (wet);
        }
    }

#if KALVANE_RENDER_SSE2
    /** A first-order section's coefficients in both lanes. */
    struct SectionPair
    {
        __m128d b0, b1, a1;

        static SectionPair of (const BiquadCoefficients& c) noexcept { return {_mm_set1_pd (c.b0), _mm_set1_pd (c.b1), _mm_set1_pd (c.a1)}; }
    };

    /** The stereo audio step's constants, broadcast once per block: the
        states it stores every step are doubles like these, so the compiler
        could not keep them in registers and would load and broadcast them
        again at every step. */
    struct StereoConstants
    {
        __m128d centre, scale1, scale2, scale3;
        SectionPair stage1, stage2, output;
    };

    /** x y + z in both lanes, and z - x y: fused (rounded once) in the AVX2
        compilation, as the compiler fuses the scalar code there. Written out
        because in a sum of two products, as in b1 x - a1 y, the compiler may
        fuse either one, and which one it picks can change with the code
        around it: the result would move in the last bit from build to build. */
    ORV_ALWAYS_INLINE static __m128d multiplyAddPair (__m128d x, __m128d y, __m128d z) noexcept
    {
#if KALVANE_RENDER_AVX2
        return _mm_fmadd_pd (x, y, z);
#else
        return _mm_add_pd (_mm_mul_pd (x, y), z);
#endif
    }

    ORV_ALWAYS_INLINE static __m128d negativeMultiplyAddPair (__m128d x, __m128d y, __m128d z) noexcept
    {
#if KALVANE_RENDER_AVX2
        return _mm_fnmadd_pd (x, y, z);
#else
        return _mm_sub_pd (z, _mm_mul_pd (x, y));
#endif
    }

    /** A curve lookup for both lanes: the same clamp, truncation and
        multiply-add as lookup(), lane by lane. */
    ORV_ALWAYS_INLINE static __m128d lookupPair (const SegmentCurve& curve, __m128d position) noexcept
    {
        static_assert (sizeof (Segment) == 16, "a segment's byte offset is its index shifted by 4");
        const __m128d p = _mm_min_pd (_mm_max_pd (position, _mm_setzero_pd()), _mm_set1_pd ((double) curveTop));
        const __m128i offset = _mm_slli_epi32 (_mm_cvttpd_epi32 (p), 4); // in bytes, 0 .. 32752
        const auto* base = reinterpret_cast<const char*> (curve.segments);
        const auto offset0 = (std::uint32_t) _mm_cvtsi128_si32 (offset);
        const auto offset1 = (std::uint32_t) _mm_cvtsi128_si32 (_mm_shuffle_epi32 (offset, 1));
        const __m128d segment0 = _mm_load_pd (reinterpret_cast<const double*> (base + offset0));
        const __m128d segment1 = _mm_load_pd (reinterpret_cast<const double*> (base + offset1));
        const __m128d slope = _mm_unpacklo_pd (segment0, segment1);
        const __m128d intercept = _mm_unpackhi_pd (segment0, segment1);
        return multiplyAddPair (slope, p, intercept);
    }

    /** firstOrder() for both lanes. */
    ORV_ALWAYS_INLINE static __m128d firstOrderPair (const SectionPair& c, __m128d x, double* state) noexcept
    {
        const __m128d s = _mm_loadu_pd (state);
        const __m128d y = multiplyAddPair (c.b0, x, s);
        _mm_storeu_pd (state, negativeMultiplyAddPair (c.a1, y, _mm_mul_pd (c.b1, x)));
        return y;
    }

    /** runAudioStep() for two output channels, one per lane, in three
        parts: the amplifier and the first stage's curve ... */
    ORV_ALWAYS_INLINE __m128d startStereoAudioStep (const SampleSlot<factor>& slot, int j) noexcept
    {
        const StereoConstants& k = stereo;
        const __m128d up = _mm_loadu_pd (slot.mainPair[j]);
        const __m128d a = multiplyAddPair (_mm_loadu_pd (amplifier), _mm_set1_pd (slot.gainHold), _mm_mul_pd (up, _mm_set1_pd (slot.gain[j] * slot.gainDrive)));
        _mm_storeu_pd (amplifier, a);
        return lookupPair (gainStage1Segments, multiplyAddPair (a, k.scale1, k.centre));
    }

    /** ... the first stage's high-pass and the second stage's curve ... */
    ORV_ALWAYS_INLINE __m128d continueStereoAudioStep (__m128d curve1) noexcept
    {
        const StereoConstants& k = stereo;
        const __m128d z1 = firstOrderPair (k.stage1, curve1, stage1);
        return lookupPair (gainStage2Segments, multiplyAddPair (z1, k.scale2, k.centre));
    }

    /** ... and the output stage's feedback loop, its high-pass, the push. */
    ORV_ALWAYS_INLINE void endStereoAudioStep (__m128d curve2) noexcept
    {
        const StereoConstants& k = stereo;
        const __m128d previousOutput = _mm_loadu_pd (outputValue);
        const __m128d y2 = _mm_sub_pd (curve2, previousOutput);
        const __m128d z2 = firstOrderPair (k.stage2, y2, stage2);

        const __m128d o = lookupPair (outputStageSegments, _mm_mul_pd (_mm_add_pd (z2, previousOutput), k.scale3));
        _mm_storeu_pd (outputValue, o);
        const __m128d wet = firstOrderPair (k.output, o, outputStage);

        downPair.push (_mm_cvtsd_f64 (wet), _mm_cvtsd_f64 (_mm_unpackhi_pd (wet, wet)));
    }
#endif

    /** Ends the stereo audio steps the last cell steps left running. */
    ORV_ALWAYS_INLINE void finishAudioSteps (AudioCarry& carry) noexcept
    {
#if KALVANE_RENDER_SSE2
        if constexpr (fixedOutputs == 2)
        {
            if constexpr (factor > 1)
                endStereoAudioStep (carry.curve2);

            endStereoAudioStep (continueStereoAudioStep (carry.curve1));
        }
#else
        (void) carry;
#endif
    }

    ORV_ALWAYS_INLINE void runOutputStage (const SampleSlot<factor>& slot, int i) noexcept
    {
        double outputPeak = 0.0;
        double out[maxChannels];

        for (int c = 0; c < numOutputs; ++c)
        {
            const double y = transformer (transformerHighPass, slot.decimated[c], outputHighPass[c], outputFlux[c], outputFluxScale, fluxLeak);
            const double dry = slot.dry[c];
            const double mixed = (y * slot.outputGain - dry) * slot.mix + dry;
            outputPeak = largerMagnitude (outputPeak, mixed * meterPeakScale);
            out[c] = (mixed - dry) * slot.power + dry;
        }

        for (int c = 0; c < numOutputs; ++c)
            outputs[c][i] = (Sample) (float) out[c];

        const double sources[3] = {slot.inputPeak, slot.smallestGain, outputPeak};
        meterInput = std::abs (sources[meterSource]);
    }

    /** Needle ballistics, once per input sample. */
    ORV_ALWAYS_INLINE void runMeter() noexcept
    {
        vuOutput = vu.step (meterInput);
    }

    KalvaneDsp& dsp;
    const Sample* const* inputs;
    Sample* const* outputs;
    const BlockTaps<factor> taps;
    const CellBlockConstants cellBlock;

    int numOutputs = 0, numStageInputs = 0;
    bool external = false;
    double inverseOutputs = 0.0;
    int mainChannel[maxChannels]{};
    int firstInputOfStep[factor + 1]{}; // the input channels spread evenly over the steps
    int sidechainChannel[maxChannels]{};

    int numSmoothed = 0;
    double smoothing = 0.0, snapRelative = 0.0;
    bool settled = true;
    int settledSlots = 0;
    double smoothed[TargetIndex::count]{};
    double targets[TargetIndex::count]{};

    CellState cellState{};
    EmphasisConstants emphasis{};
    double ramp = 0.0, rampStep = 0.0;
    bool swapPending = false;
    bool crossfadeIdle = false;
    bool previousIdle = false; // idle, with the previous cascade at weight 0
    bool cascadesShared = false;
    EmphasisWeights weights{};
    double cellGain = 0.0;

    BiquadCoefficients transformerHighPass{}, stage1HighPass{}, stage2HighPass{}, outputStageHighPass{};
#if KALVANE_RENDER_SSE2
    StereoConstants stereo{};
#endif
    double inputFluxScale = 0.0, outputFluxScale = 0.0, fluxLeak = 0.0, inputScale = 0.0, outputTrim = 0.0;

    double inputFlux[maxChannels]{}, inputHighPass[maxChannels]{};
    RingBuffer::ChannelView<upsamplerLength> upRing[maxChannels]{};

    double outputFlux[maxChannels]{}, outputHighPass[maxChannels]{};
    double amplifier[maxChannels]{}, stage1[maxChannels]{}, stage2[maxChannels]{}, outputStage[maxChannels]{}, outputValue[maxChannels]{};
    RingBuffer::ChannelView<decimatorLength> downRing[maxChannels]{};

    // With two outputs (and the stereo audio steps) the decimator's and the
    // dry delay's rings as pairs: their channels are always pushed together.
#if KALVANE_RENDER_SSE2
    static constexpr bool stereoRings = fixedOutputs == 2;
#else
    static constexpr bool stereoRings = false;
#endif
    RingBuffer::ChannelPair<decimatorLength> downPair{};
    RingBuffer::ChannelPair<latency> dryPair{};
    RingBuffer::ChannelView<latency> dryRing[maxChannels]{};

    VuFilter vu{};
    double vuOutput = 0.0;
    double meterInput = 0.0;
    int meterSource = 0;

    SampleSlot<factor> slots[4];
};

template <int factor, int fixedOutputs, typename Sample>
void renderBlock (KalvaneDsp& dsp, int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept
{
    BlockRenderer<factor, fixedOutputs, Sample> renderer (dsp, inputs, outputs);
    renderer.render (numSamples);
    renderer.finish();
}

template <int factor, typename Sample>
void renderBlockForOutputs (KalvaneDsp& dsp, int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept
{
    switch (dsp.numMainOutputs)
    {
    case 1:
        renderBlock<factor, 1> (dsp, numSamples, inputs, outputs);
        break;
    case 2:
        renderBlock<factor, 2> (dsp, numSamples, inputs, outputs);
        break;
    default:
        renderBlock<factor, 0> (dsp, numSamples, inputs, outputs);
        break;
    }
}

/** process() for any block length: long blocks run in slices, so that a
    state flushed at the end of a slice is subnormal for at most one slice. */
template <typename Sample>
void renderSlices (KalvaneDsp& dsp, int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept
{
    constexpr int sliceLength = 1024;
    const int numIn = dsp.numMainInputs + dsp.numSidechainInputs;

    for (int start = 0; start < numSamples; start += sliceLength)
    {
        const int length = numSamples - start < sliceLength ? numSamples - start : sliceLength;
        const Sample* in[maxChannels]{};
        Sample* out[maxChannels]{};

        for (int ch = 0; ch < numIn; ++ch)
            in[ch] = inputs[ch] + start;

        for (int c = 0; c < dsp.numMainOutputs; ++c)
            out[c] = outputs[c] + start;

        switch (dsp.oversamplingFactor)
        {
        case 4:
            renderBlockForOutputs<4> (dsp, length, in, out);
            break;
        case 2:
            renderBlockForOutputs<2> (dsp, length, in, out);
            break;
        case 1:
            renderBlockForOutputs<1> (dsp, length, in, out);
            break;
        default: // never prepared
            return;
        }
    }
}

} // namespace
} // namespace ORV::render
