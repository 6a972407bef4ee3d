#pragma once

namespace ORV
{

/**
    Multichannel sample history of fixed length L.

    Every sample is stored twice, at index i and at index i + L of its channel's
    array of 2 L values, so the last L samples can always be read as one
    contiguous run without a wrap test. With w the channel's write position,
    data[ch][w + L - k] holds the sample stored k pushes ago (k = 1 ... L):
    index w + L - 1 is the newest sample, index w + L (equal to index w) the
    oldest. A new or cleared ring holds L zeros.

    A ring is replaced rather than resized (replace()), and keeps the ring it
    replaced alive until it is replaced itself, so at most two generations
    are allocated at a time. Only replace() allocates; push() and the reads
    are constant-time and safe on the audio thread.
*/
class RingBuffer
{
public:
    /** An empty ring: no channels, length 0, no storage. */
    RingBuffer() = default;

    /** Releases the storage, then the previous generation. */
    ~RingBuffer();

    RingBuffer (const RingBuffer&) = delete;
    RingBuffer& operator= (const RingBuffer&) = delete;

    /**
        Makes a new ring of numChannels x length zeros that keeps current as its
        previous generation; current's own previous generation is destroyed
        first. The caller owns the result and stores it in place of current:

            ring = RingBuffer::replace (*ring, numChannels, length);

        Negative sizes count as 0. If an allocation fails, everything the new
        ring had allocated is released and std::bad_alloc propagates; current
        stays usable (it has already lost its previous generation).
    */
    static RingBuffer* replace (RingBuffer& current, int numChannels, int length);

    /** Zeroes every channel and its write position. A ring without storage is left alone. */
    void clear() noexcept;

    /** Stores x as the newest sample of a channel. */
    void push (int channel, double x) noexcept
    {
        int& w = writeIndex[channel];
        double* d = data[channel];
        d[w] = x;
        d[w + length] = x;

        if (++w >= length)
            w = 0;
    }

    /** Returns the sample stored length pushes ago, then pushes x: a delay of exactly length samples. */
    double pushAndReadOldest (int channel, double x) noexcept
    {
        const double oldest = data[channel][writeIndex[channel] + length];
        push (channel, x);
        return oldest;
    }

    /** The channel's last length samples as one run: element length - k is
        the sample stored k pushes ago (k = 1 ... length), element 0 the oldest. */
    const double* window (int channel) const noexcept { return data[channel] + writeIndex[channel]; }

    /** The run that window() returns, writable (for pushing and reading in one pass). */
    double* windowForWriting (int channel) noexcept { return data[channel] + writeIndex[channel]; }

    int numChannels = 0;
    int length = 0;

    /** Per channel 2 x length values (owned). */
    double** data = nullptr;

    /** Per channel the write position, 0 <= w < length (owned). */
    int* writeIndex = nullptr;

    /** The ring this one replaced, or null (owned). */
    RingBuffer* previous = nullptr;

private:
    void releaseStorage() noexcept;
};

} // namespace ORV
