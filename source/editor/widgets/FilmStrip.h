#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ORV
{

/** The frame arithmetic shared by every film-strip widget: a strip stacks its
    frames vertically, all of one height, in one or more columns. */
namespace FilmStrip
{

/** The frame of a value on the range start..end of a strip of numFrames
    frames: truncate ((numFrames - 1) / (end - start) * (value - start)), the
    division first. A value that is not a number, an empty or non-finite
    range and anything outside the strip give a frame inside 0..numFrames - 1
    (0 for the undefined cases), so no drawing can pick a frame that the rule
    does not define. */
int frameForValue (double value, double start, double end, int numFrames) noexcept;

/** The frame of a meter value 0..1: truncate ((numFrames - 1) * value), the
    frame count taken in single precision and the product in double; counted
    from the end when reversed. A value that is not a number gives frame 0. */
int frameForMeterValue (double value, int numFrames, bool reversed) noexcept;

/** Draws frame `index` of column `column` of a strip into `destination`,
    scaled by the graphics layer. A null image draws nothing. */
void drawFrame (juce::Graphics& g, const juce::Image& strip, int column, int frameWidth, int frameHeight,
                int index, juce::Rectangle<int> destination);

} // namespace FilmStrip
} // namespace ORV
