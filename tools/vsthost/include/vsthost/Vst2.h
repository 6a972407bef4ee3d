#pragma once

/** The VST 2 binary interface in namespace Vst2, as JUCE's wrapper sees it.
    For code that extends the host with calls Plugin does not wrap (editor). */
namespace Vst2
{
#include "pluginterfaces/vst2.x/aeffect.h"
#include "pluginterfaces/vst2.x/aeffectx.h"
} // namespace Vst2
