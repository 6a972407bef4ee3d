/*
 * Stores a clamped value, refreshes the optional label from it and then calls a hook that derived
 * meters can override to limit repainting.
 */
#include "editor/widgets/Meter.h"

#include "editor/JuceCompat.h"

namespace ORV
{

Meter::Meter (juce::Rectangle<int> bounds)
{
    setBounds (bounds);
    Meter::setValue (0.0);
}

Meter::~Meter() = default;

void Meter::setValue (double newValue)
{
    if (compat::approximatelyEqual (newValue, value))
        return;

    value = juce::jlimit (0.0, 1.0, newValue);

    // Formats the clamped value, and does so without notifying the label's listeners.
    if (label != nullptr)
        label->setText (textFormatter ? textFormatter (value) : juce::String (value), juce::dontSendNotification);

    valueChanged();
}

void Meter::valueChanged()
{
    repaint();
}

} // namespace ORV
