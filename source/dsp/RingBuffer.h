#pragma once

namespace ORV
{

/**
    Multichannel sample history of fixed length L.

    Every sample is stored twice, at index i and at index i + L of its channel's
    array of 2 L values, so the last L samples can always be read as one
    contiguous run without a wrap test. A new or cleared ring holds L zeros.

    A ring is replaced rather than resized (replace()), and keeps the ring it
    replaced alive until it is replaced itself, so at most two generations
    are allocated at a time. Only replace() allocates; everything else is
    constant-time and safe on the audio thread.
*/
class RingBuffer
{
public:
    /**
        One channel of a ring as a value, for a loop that pushes many samples:
        it carries its own copy of the write position, which store() hands
        back to the ring. Valid until the ring is replaced or destroyed.

        A loop that knows the ring's length at compile time gives it as
        fixedLength (it must equal getLength()), so that the wrap and the
        second copy's offset are constants; 0 reads the length from the ring.
    */
    template <int fixedLength = 0>
    class ChannelView
    {
    public:
        ChannelView() = default;

        /** Stores x as the newest sample. */
        void push (double x) noexcept
        {
            data[write] = x;
            data[write + getLength()] = x;
            write = write + 1 < getLength() ? write + 1 : 0;
        }

        /** The sample stored length pushes ago: what a delay of exactly length samples puts out next. */
        double oldest() const noexcept { return data[write]; }

        /** The last length samples as one run: element length - k is the
            sample stored k pushes ago (k = 1 ... length), element 0 the
            oldest; element length repeats element 0. */
        const double* window() const noexcept { return data + write; }

        int getLength() const noexcept { return fixedLength > 0 ? fixedLength : length; }

    private:
        friend class RingBuffer;
        ChannelView (double* channelData, int channelLength, int writePosition) noexcept
            : data (channelData), length (channelLength), write (writePosition) {}

        double* data = nullptr;
        int length = 0;
        int write = 0;
    };

    using Channel = ChannelView<>;

    /**
        Two channels of a ring that are always pushed together, as a value
        with one write position for both (the loop that pushes them keeps one
        index instead of two). Taken from the first channel's position;
        store() hands it back to both. fixedLength as for ChannelView.
    */
    template <int fixedLength = 0>
    class ChannelPair
    {
    public:
        ChannelPair() = default;

        /** Stores x0 and x1 as the newest samples of the two channels. */
        void push (double x0, double x1) noexcept
        {
            data0[write] = x0;
            data0[write + getLength()] = x0;
            data1[write] = x1;
            data1[write + getLength()] = x1;
            write = write + 1 < getLength() ? write + 1 : 0;
        }

        /** ChannelView::oldest() of the first (0) or second (1) channel. */
        double oldest (int which) const noexcept { return (which == 0 ? data0 : data1)[write]; }

        /** ChannelView::window() of the first (0) or second (1) channel. */
        const double* window (int which) const noexcept { return (which == 0 ? data0 : data1) + write; }

        int getLength() const noexcept { return fixedLength > 0 ? fixedLength : length; }

    private:
        friend class RingBuffer;
        ChannelPair (double* first, double* second, int channelLength, int writePosition) noexcept
            : data0 (first), data1 (second), length (channelLength), write (writePosition) {}

        double* data0 = nullptr;
        double* data1 = nullptr;
        int length = 0;
        int write = 0;
    };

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

    /** A channel (0 <= channel < getNumChannels()) as a value; push through it, then store() it. */
    template <int fixedLength = 0>
    ChannelView<fixedLength> getChannel (int channel) const noexcept { return {data[channel], length, writeIndex[channel]}; }

    /** Channels first and first + 1 (both below getNumChannels()) as a pair; push through it, then store() it. */
    template <int fixedLength = 0>
    ChannelPair<fixedLength> getPair (int first) const noexcept { return {data[first], data[first + 1], length, writeIndex[first]}; }

    /** Takes over the write position of a value from getPair (first) for both channels. */
    template <int fixedLength>
    void store (int first, const ChannelPair<fixedLength>& pair) noexcept { writeIndex[first] = writeIndex[first + 1] = pair.write; }

    /** Takes over the write position of a value from getChannel (channel). */
    template <int fixedLength>
    void store (int channel, const ChannelView<fixedLength>& view) noexcept { writeIndex[channel] = view.write; }

    /** Stores x as the newest sample of a channel. */
    void push (int channel, double x) noexcept
    {
        Channel view = getChannel (channel);
        view.push (x);
        store (channel, view);
    }

    /** Returns the sample stored length pushes ago, then pushes x: a delay of exactly length samples. */
    double pushAndReadOldest (int channel, double x) noexcept
    {
        Channel view = getChannel (channel);
        const double oldest = view.oldest();
        view.push (x);
        store (channel, view);
        return oldest;
    }

    /** The channel's last length samples as one run (see Channel::window()). */
    const double* window (int channel) const noexcept { return getChannel (channel).window(); }

    int getNumChannels() const noexcept { return numChannels; }

    /** Where the next push of a channel goes, 0 <= w < getLength(): window (channel)
        starts at element w of the channel's doubled storage. */
    int getWritePosition (int channel) const noexcept { return writeIndex[channel]; }

    int getLength() const noexcept { return length; }

    /** Whether the ring has storage (a replaced ring has, even at size 0). */
    bool hasStorage() const noexcept { return data != nullptr; }

    /** The ring this one replaced, or null. */
    const RingBuffer* getPrevious() const noexcept { return previous; }

private:
    void releaseStorage() noexcept;

    int numChannels = 0;
    int length = 0;
    double** data = nullptr;   // per channel 2 x length values
    int* writeIndex = nullptr; // per channel the write position, 0 <= w < length
    RingBuffer* previous = nullptr;
};

} // namespace ORV
