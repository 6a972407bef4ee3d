#pragma once

#include "editor/BaseEditor.h"

namespace ORV
{

class KalvaneProcessor;

/**
    The product's faceplate: its knobs, switches, power lamp and VU meter on
    the frame's registries, the faceplate image that follows Power, and the
    right-button coupling of the Gain and Makeup knobs. Message thread only.
*/
class KalvaneEditor : public BaseEditor
{
public:
    explicit KalvaneEditor (KalvaneProcessor& processorToUse);
    ~KalvaneEditor() override;

    /** Shows the faceplate of a Power value (1 is "On"). */
    void powerChanged (float value);

    /** Couples Gain and Makeup while the right button is held on either. */
    void enableParameterLink();
    void disableParameterLink();

    /** The meter key of the VU meter. */
    static constexpr int vuMeterKey = 0;

    /** The meter timer's period. */
    static constexpr int meterIntervalMs = 41;

    juce::Image backgroundOn;
    juce::Image backgroundOff;

private:
    KalvaneProcessor& kalvaneProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KalvaneEditor)
};

} // namespace ORV
