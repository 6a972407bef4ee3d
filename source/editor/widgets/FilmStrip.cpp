/*
 * Turns a control's value into a frame number and draws that frame from a strip. Both value
 * functions work out a fractional position and share one helper that truncates and clamps it.
 */
#include "editor/widgets/FilmStrip.h"

#include <cmath>

namespace ORV
{
namespace FilmStrip
{

namespace
{
int frameFromPosition (double position, int numFrames) noexcept
{
    // NaN fails every comparison, so it ends up at frame 0 here.
    if (!(position > 0.0))
        return 0;

    // The limit is compared as a double before the cast, because converting a double too large for
    // int is undefined.
    const auto last = juce::jmax (0, numFrames - 1);
    return position >= (double) last ? last : (int) position;
}
} // namespace

int frameForValue (double value, double start, double end, int numFrames) noexcept
{
    const auto span = end - start;

    if (!std::isfinite (span) || span == 0.0)
        return 0;

    // With 128 frames on 0..1, 0.5 gives 63.5 and so frame 63.
    return frameFromPosition ((double) (numFrames - 1) / span * (value - start), numFrames);
}

int frameForMeterValue (double value, int numFrames, bool reversed) noexcept
{
    // Needed before the reversal below, which would turn frame 0 into the last frame.
    if (std::isnan (value))
        return 0;

    const auto index = frameFromPosition ((double) (float) (numFrames - 1) * value, numFrames);
    return reversed ? juce::jmax (0, numFrames - 1) - index : index;
}

void drawFrame (juce::Graphics& g, const juce::Image& strip, int column, int frameWidth, int frameHeight,
                int index, juce::Rectangle<int> destination)
{
    if (!strip.isValid() || frameWidth <= 0 || frameHeight <= 0)
        return;

    g.drawImage (strip,
                 destination.getX(), destination.getY(), destination.getWidth(), destination.getHeight(),
                 frameWidth * column, index * frameHeight, frameWidth, frameHeight);
}

} // namespace FilmStrip
} // namespace ORV
