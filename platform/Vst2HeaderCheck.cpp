// JUCE's VST 2 wrapper includes the ABI headers through the same search path as
// this file. Debian also ships unrelated headers of the same name under
// /usr/include; this stops the build if they would be picked up instead of ours.
#include <pluginterfaces/vst2.x/aeffect.h>

#ifndef KALVANE_VST2_AEFFECT_H
#error "The VST 2 ABI headers must come from the project's platform/ folder"
#endif
