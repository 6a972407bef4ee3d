#pragma once

// What the faceplate should show, computed from the committed artwork without
// the plug-in's code: a film-strip frame drawn scaled into a widget's bounds
// over the faceplate image, each resampled bilinearly (at the widgets' scales
// of about one half that is the average of each 2 x 2 block) and composited
// with premultiplied alpha, as a software renderer does.

#include "RgbaPng.h"

#include <vsthost/Image.h>

#include <string>
#include <vector>

namespace hosttest
{

/** The artwork folder of the product's asset set, and of the maker's. */
std::string productArtPath (const std::string& fileName);
std::string sharedArtPath (const std::string& fileName);

/** The faceplate region `bounds` (editor pixels) of `plateFile` with frame
    `frame` of the strip `stripFile` (`numFrames` frames stacked vertically)
    drawn into it, as the editor shows it at 100 %. An empty strip file draws
    only the plate. */
vsthost::Image expectedControl (const std::string& plateFile, const std::string& stripFile, int numFrames, int frame,
                                const vsthost::Rectangle& bounds);

/** Of several candidate images of one size, the index of the one closest to
    `area` of `shot` (smallest largest-channel mean difference), or -1. */
int closestMatch (const vsthost::Image& shot, const vsthost::Rectangle& area, const std::vector<vsthost::Image>& candidates);

} // namespace hosttest
