#include "RingBuffer.h"

#include <algorithm>
#include <new>

namespace ORV
{

RingBuffer::~RingBuffer()
{
    releaseStorage();
    delete previous;
    previous = nullptr;
}

void RingBuffer::releaseStorage() noexcept
{
    // Detach first, so that the ring never points at released storage.
    double** channels = data;
    int* positions = writeIndex;
    data = nullptr;
    writeIndex = nullptr;

    if (channels != nullptr)
        for (int ch = 0; ch < numChannels; ++ch)
            delete[] channels[ch];

    delete[] channels;
    delete[] positions;
}

RingBuffer* RingBuffer::replace (RingBuffer& current, int newNumChannels, int newLength)
{
    delete current.previous;
    current.previous = nullptr;

    auto* ring = new RingBuffer();
    ring->numChannels = std::max (0, newNumChannels);
    ring->length = std::max (0, newLength);

    try
    {
        ring->writeIndex = new int[(size_t) ring->numChannels]();
        ring->data = new double*[(size_t) ring->numChannels]();

        for (int ch = 0; ch < ring->numChannels; ++ch)
            ring->data[ch] = new double[2 * (size_t) ring->length]();
    }
    catch (...)
    {
        // The channel table was zero-initialised, so the channels not yet
        // allocated are null and releasing them is harmless.
        delete ring;
        throw;
    }

    ring->previous = &current;
    return ring;
}

void RingBuffer::clear() noexcept
{
    if (data == nullptr || writeIndex == nullptr)
        return;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        std::fill (data[ch], data[ch] + 2 * length, 0.0);
        writeIndex[ch] = 0;
    }
}

} // namespace ORV
