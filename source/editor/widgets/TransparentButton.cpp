/*
 * Sets up a plain JUCE button with a fixed name.
 */
#include "editor/widgets/TransparentButton.h"

namespace ORV
{

TransparentButton::TransparentButton()
    : juce::Button ("TransparentButton")
{
}

TransparentButton::~TransparentButton() = default;

} // namespace ORV
