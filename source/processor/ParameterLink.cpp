/*
 * Keeps two parameters moving together: a change of either arrives in parameterChanged(), becomes
 * a normalised step against lastValues and is passed on to the other. Setting the follower
 * notifies this listener again, and busy reduces that nested call to an update of lastValues. The
 * constructor seeds both values so that the first step has a real starting point.
 */
#include "ParameterLink.h"

ParameterLink::ParameterLink (juce::AudioProcessorValueTreeState& state,
                              const juce::String& firstID,
                              const juce::String& secondID,
                              Mode modeToUse)
    : valueTreeState (state),
      firstParameterID (firstID),
      secondParameterID (secondID),
      mode (modeToUse)
{
    valueTreeState.addParameterListener (firstParameterID, this);
    valueTreeState.addParameterListener (secondParameterID, this);

    auto currentValue = [this] (const juce::String& id)
    {
        auto* p = valueTreeState.getParameter (id);
        return p != nullptr ? p->getValue() : 0.0f;
    };

    lastValues[0].store (currentValue (firstParameterID));
    lastValues[1].store (currentValue (secondParameterID));
}

void ParameterLink::parameterChanged (const juce::String& parameterID, float newValue)
{
    const auto k = parameterID == firstParameterID ? 0 : 1;

    auto* changed = valueTreeState.getParameter (parameterID);
    // Steps are taken in 0..1, since the two parameters may have different ranges.
    const auto a = changed != nullptr ? changed->convertTo0to1 (newValue) : newValue;

    if (!enabled.load() || busy.exchange (true))
    {
        lastValues[k].store (a);
        return;
    }

    auto* other = valueTreeState.getParameter (k == 0 ? secondParameterID : firstParameterID);

    if (other == nullptr)
    {
        lastValues[k].store (a);
        busy.store (false);
        return;
    }

    // Must come before lastValues[k] is overwritten. With 0.5 stored, 0.7 arriving and the other
    // at 0.4, the step of 0.2 gives 0.6 for sameDirection and 0.2 for oppositeDirection.
    const auto step = a - lastValues[k].load();
    const auto g = other->getValue();

    float follower = a;

    if (mode == oppositeDirection)
        follower = g - step;
    else if (mode == sameDirection)
        follower = step + g;

    lastValues[k].store (a);

    // The parameter clamps what it is given; the host and the listeners must be
    // told the value it actually holds, not the unclamped follower.
    other->beginChangeGesture();
    other->setValue (follower);
    other->sendValueChangedMessageToListeners (other->getValue());
    other->endChangeGesture();

    busy.store (false);
}
