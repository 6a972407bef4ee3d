// Ring buffers and the latency-matched bypass path.

#include "AllocationCounter.h"
#include "KalvaneDsp.h"
#include "ModelLayout.h"

#include <gtest/gtest.h>

#include <vector>

namespace ORV
{
namespace
{

// A ring made the way the model makes its own: by replacing an empty one.
struct OwnedRing
{
    OwnedRing (int numChannels, int length) : ring (RingBuffer::replace (*new RingBuffer(), numChannels, length)) {}
    ~OwnedRing() { delete ring; }
    RingBuffer* operator->() const { return ring; }
    RingBuffer* ring;
};

TEST (RingBuffer, DelaysByItsLengthAndKeepsTheDoubledWindow)
{
    OwnedRing ring (2, 32);

    for (int n = 0; n < 100; ++n)
    {
        const double x = n + 1.0;
        EXPECT_EQ (ring->pushAndReadOldest (0, x), n < 32 ? 0.0 : x - 32.0) << n;
        ring->push (1, -x);

        // The last 32 samples read as one run, oldest first, newest last.
        const double* window = ring->window (0);

        for (int k = 1; k <= 32; ++k)
            EXPECT_EQ (window[32 - k], n + 1 - k >= 0 ? x + 1.0 - k : 0.0) << n << " " << k;

        EXPECT_EQ (window[0], window[32]);
        EXPECT_EQ (ring->window (1)[31], -x);
    }
}

TEST (RingBuffer, APairPushesBothChannelsLikeTwoViewsAndStoresOnePosition)
{
    // Across a wrap of the write position, through a store and a new pair.
    OwnedRing pairRing (3, 5), viewRing (3, 5);

    for (int n = 0; n < 13; ++n)
    {
        auto pair = pairRing->getPair<5> (1);
        auto first = viewRing->getChannel<5> (1);
        auto second = viewRing->getChannel<5> (2);
        pair.push (n + 1.0, -n - 1.0);
        first.push (n + 1.0);
        second.push (-n - 1.0);
        pairRing->store (1, pair);
        viewRing->store (1, first);
        viewRing->store (2, second);

        for (int c = 0; c < 3; ++c)
        {
            EXPECT_EQ (pairRing->getWritePosition (c), viewRing->getWritePosition (c)) << n << " " << c;

            for (int k = 0; k <= 5; ++k)
                EXPECT_EQ (pairRing->window (c)[k], viewRing->window (c)[k]) << n << " " << c << " " << k;
        }

        EXPECT_EQ (pair.window (0), pairRing->window (1));
        EXPECT_EQ (pair.window (1), pairRing->window (2));
    }
}

TEST (RingBuffer, ReplaceKeepsOneGenerationAndClearZeroes)
{
    auto* first = new RingBuffer();
    EXPECT_EQ (first->getNumChannels(), 0);
    EXPECT_FALSE (first->hasStorage());
    first->clear(); // no storage: nothing to do

    RingBuffer* second = RingBuffer::replace (*first, 2, 5);
    EXPECT_EQ (second->getPrevious(), first);

    RingBuffer* third = RingBuffer::replace (*second, 3, 7);
    EXPECT_EQ (third->getPrevious(), second);
    EXPECT_EQ (second->getPrevious(), nullptr); // the first generation is gone

    EXPECT_EQ (third->getNumChannels(), 3);
    EXPECT_EQ (third->getLength(), 7);

    for (int n = 0; n < 10; ++n)
        third->push (2, 1.0);

    third->clear();
    EXPECT_EQ (third->getNumChannels(), 3);
    EXPECT_EQ (third->getLength(), 7);

    for (int ch = 0; ch < 3; ++ch)
    {
        EXPECT_EQ (third->getWritePosition (ch), 0);

        for (int i = 0; i <= 7; ++i)
            EXPECT_EQ (third->window (ch)[i], 0.0);
    }

    delete third; // takes the second generation with it
}

TEST (RingBuffer, AnUnpreparedModelHoldsOnlyThreeEmptyRings)
{
    kalvane::test::AllocationScope allocations;
    auto* dsp = new KalvaneDsp();
    EXPECT_EQ (allocations.getCounts().allocations, 4); // the model and its three rings

    for (const auto* ring : {dsp->upsamplerRing, dsp->downsamplerRing, dsp->dryDelayRing})
    {
        EXPECT_EQ (ring->getNumChannels(), 0);
        EXPECT_EQ (ring->getLength(), 0);
        EXPECT_FALSE (ring->hasStorage());
        EXPECT_EQ (ring->getPrevious(), nullptr);
    }

    delete dsp;
}

//==============================================================================
struct BypassCase
{
    int numInputs, numOutputs;
    int mainInputs, mainOutputs;     // -1: setMainChannelCounts not called
    std::vector<int> sourceOfOutput; // input channel per output, -1: left alone
};

const BypassCase bypassCases[] = {
    {2, 2, -1, -1, {0, 1}},
    {1, 2, -1, -1, {0, -1}}, // without the bus widths: only the common channel
    {1, 2, 1, 2, {0, 0}},    // mono in, stereo out: both outputs carry the mono input
    {3, 2, 1, 2, {0, 0}},    // ... with a stereo side chain after it
    {4, 2, -1, -1, {0, 1}},  // stereo with side chain
    {4, 2, 2, 2, {0, 1}},
    {2, 1, 2, 1, {0}},      // stereo in, mono out
    {2, 2, 0, 2, {-1, -1}}, // no main input: nothing to pass
};

TEST (Bypass, DelaysTheMainInputsBy32SamplesInPlace)
{
    for (const auto& c : bypassCases)
    {
        SCOPED_TRACE (testing::Message() << c.numInputs << " in, " << c.numOutputs << " out, main " << c.mainInputs << "/" << c.mainOutputs);

        KalvaneDsp dsp;
        test::prepareModel (dsp, {48000.0, c.numInputs, c.numOutputs, c.mainInputs, c.mainOutputs}, 64);

        const int numChannels = std::max (c.numInputs, c.numOutputs);
        const auto inputSample = [] (int ch, int n)
        { return (float) ((ch + 1) * 1000 + n); };
        constexpr float untouched = -7.0f;

        // Three uneven blocks, in place as the processor calls it.
        int n0 = 0;

        for (const int blockLength : {13, 40, 27})
        {
            std::vector<std::vector<float>> buffer ((size_t) numChannels, std::vector<float> ((size_t) blockLength));
            std::vector<float*> channels;

            for (int ch = 0; ch < numChannels; ++ch)
            {
                for (int i = 0; i < blockLength; ++i)
                    buffer[(size_t) ch][(size_t) i] = ch < c.numInputs ? inputSample (ch, n0 + i) : untouched;

                channels.push_back (buffer[(size_t) ch].data());
            }

            const auto original = buffer;
            dsp.processBypassed (blockLength, channels.data(), channels.data());

            for (int ch = 0; ch < numChannels; ++ch)
            {
                const int source = ch < (int) c.sourceOfOutput.size() ? c.sourceOfOutput[(size_t) ch] : -1;

                for (int i = 0; i < blockLength; ++i)
                {
                    const int n = n0 + i;
                    const float expected = source < 0 ? original[(size_t) ch][(size_t) i]
                                                      : (n < 32 ? 0.0f : inputSample (source, n - 32));
                    ASSERT_EQ (buffer[(size_t) ch][(size_t) i], expected) << "channel " << ch << ", sample " << n;
                }
            }

            n0 += blockLength;
        }
    }
}

TEST (Bypass, DoublePrecisionPassesSamplesUnrounded)
{
    KalvaneDsp dsp;
    dsp.prepare (44100.0, 64, 2, 2);

    std::vector<double> left (64), right (64);

    for (size_t i = 0; i < 64; ++i)
    {
        left[i] = 0.1 * (double) i + 1e-12;
        right[i] = -left[i];
    }

    const auto inputLeft = left;
    double* channels[] = {left.data(), right.data()};
    dsp.processBypassed (64, channels, channels);

    for (size_t i = 32; i < 64; ++i)
    {
        EXPECT_EQ (left[i], inputLeft[i - 32]);
        EXPECT_EQ (right[i], -inputLeft[i - 32]);
    }

    dsp.processBypassed (0, channels, channels);
    dsp.processBypassed (-5, channels, channels);
}

} // namespace
} // namespace ORV

namespace ORV
{
namespace
{

// process() pushes the same dry delay line that processBypassed() runs on, so
// switching between them continues one 32-sample delay. With Power off and
// the smoothed power at 0 the processed output is exactly that dry signal.
TEST (Bypass, DryDelayIsContinuousAcrossProcessAndBypass)
{
    for (const double rate : {44100.0, 96000.0, 192000.0})
    {
        SCOPED_TRACE (rate);
        KalvaneDsp dsp;
        dsp.prepare (rate, 64, 2, 2);
        dsp.setParameter (0, 0.0f);
        dsp.prepare (rate, 64, 2, 2); // same configuration, host stopped: the smoothed power snaps to 0

        int n0 = 0;
        const bool bypassed[] = {false, true, false, true, true, false};
        const int lengths[] = {40, 7, 33, 64, 1, 50};

        for (size_t b = 0; b < std::size (bypassed); ++b)
        {
            const int length = lengths[b];
            std::vector<float> left ((size_t) length), right ((size_t) length);

            for (int i = 0; i < length; ++i)
            {
                left[(size_t) i] = (float) (n0 + i + 1) * 0.125f; // below the input limit throughout
                right[(size_t) i] = -(float) (n0 + i + 1) * 0.0625f;
            }

            float* channels[] = {left.data(), right.data()};

            if (bypassed[b])
                dsp.processBypassed (length, channels, channels);
            else
                dsp.process (length, channels, channels);

            for (int i = 0; i < length; ++i)
            {
                const int n = n0 + i;
                ASSERT_EQ (left[(size_t) i], n < 32 ? 0.0f : (float) (n - 31) * 0.125f) << "block " << b << ", sample " << n;
                ASSERT_EQ (right[(size_t) i], n < 32 ? 0.0f : -(float) (n - 31) * 0.0625f) << "block " << b << ", sample " << n;
            }

            n0 += length;
        }
    }
}

} // namespace
} // namespace ORV
