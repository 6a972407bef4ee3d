/*
 * Shows a picture with a version label on top and lets a click on the picture send the whole panel
 * behind its siblings. The constructor fixes the label's text, font and size once; resized() then
 * only moves the label, using its finished width.
 */
#include "editor/About.h"

#include "BinaryData.h"
#include "SharedBinaryData.h"
#include "editor/Assets.h"
#include "editor/BuildInfo.h"
#include "editor/JuceCompat.h"

namespace ORV
{

About::About()
    : juce::Component ("About")
{
    aboutBackground.setImagePlacement (juce::RectanglePlacement::centred);
    setOpaque (true);

    aboutBackground.setImage (imageFromAsset (BinaryData::About_png, BinaryData::About_pngSize));
    // The image covers the whole panel and receives the clicks itself, so mouseUp() sees them only
    // through this listener.
    aboutBackground.addMouseListener (this, true);
    addAndMakeVisible (aboutBackground);

    versionText = juce::String ("VERSION ") + JucePlugin_VersionString + " BUILD " + BuildInfo::buildNumber;

    const auto typeface = juce::Typeface::createSystemTypefaceFor (SharedBinaryData::source_sans_pro_otf,
                                                                   (size_t) SharedBinaryData::source_sans_pro_otfSize);
    const auto font = compat::fontFromTypeface (typeface);

    // Measured at 16 but drawn at the font's own 14, as the label always was.
    versionLabel.setSize (compat::stringWidthInt (font.withHeight (16.0f), versionText), (int) font.getHeight());
    versionLabel.setText (versionText, juce::dontSendNotification);
    versionLabel.setFont (font);
    addAndMakeVisible (versionLabel);
}

About::~About() = default;

void About::mouseUp (const juce::MouseEvent&)
{
    toBack();
}

void About::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0, 0, 0));
    g.fillRect (getBounds());
}

void About::resized()
{
    aboutBackground.setBounds (0, 0, getWidth(), getHeight());
    // Keeps the label's right edge 115 pixels from the panel's: 1000 wide with a 120-pixel label
    // puts it at x = 765.
    versionLabel.setTopLeftPosition (getWidth() - versionLabel.getWidth() - 115, 115);
}

} // namespace ORV
