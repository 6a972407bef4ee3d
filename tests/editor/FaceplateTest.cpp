/*
 * Drives a real editor over a real processor and reads back what the faceplate shows. A parameter
 * is set as a host would set it, the queued messages are dispatched, and then a control's frame or
 * an image is compared. Control callbacks and the timer callback are also called directly, so no
 * mouse or waiting is needed. The indices into the knob and toggle lists rest on the order that
 * the first test pins down.
 */
#include "InProcessEditor.h"

#include "BaseDsp.h"
#include "ParameterLink.h"
#include "ParameterNames.h"
#include "editor/widgets/ImageMeter.h"
#include "editor/widgets/Knob.h"
#include "editor/widgets/Toggle.h"

namespace
{
using FaceplateTest = InProcessEditor;

TEST_F (FaceplateTest, SizeRegistriesAndChildOrder)
{
    auto& e = openEditor();
    EXPECT_EQ (e.getWidth(), 1280);
    EXPECT_EQ (e.getHeight(), 324);

    juce::StringArray knobIds, toggleIds;

    for (auto* knob : e.knobs)
        knobIds.add (knob->getComponentID());

    for (auto* toggle : e.toggles)
        toggleIds.add (toggle->getComponentID());

    EXPECT_EQ (knobIds.joinIntoString ("|"), "Cell Select|VULevel|Emphasis|Mix|Makeup|Gain|Peak Rec");
    EXPECT_EQ (toggleIds.joinIntoString ("|"), "Power|Power|Mode|Ext Sidechain");
    // Each control needs its own attachment, so a control registered without one would show up
    // here as a difference in size.
    EXPECT_EQ (e.knobAttachments.size(), e.knobs.size());
    EXPECT_EQ (e.toggleAttachments.size(), e.toggles.size());
    // Two toggles carry the ID Power, so only their position and this flag tell them apart. With
    // the power on, the inverted one shows frame 1 and the other frame 0.
    EXPECT_TRUE (e.toggles[0]->inverted);
    EXPECT_FALSE (e.toggles[1]->inverted);

    // Back to front: About, faceplate, banner, settings, 4 toggles, 7 knobs, VU, hot spot.
    EXPECT_EQ (e.getChildComponent (0), &e.about);
    EXPECT_EQ (e.getChildComponent (1), &e.background);
    EXPECT_EQ (e.getChildComponent (e.getNumChildComponents() - 1), &e.aboutHotSpot);
    EXPECT_EQ (e.getNumChildComponents(), 4 + 4 + 7 + 1 + 1);
    EXPECT_EQ (e.aboutHotSpot.getBounds(), juce::Rectangle<int> (590, 180, 95, 94));
    EXPECT_EQ (e.about.versionLabel.getPosition(), juce::Point<int> (740, 75));
    // The selector belongs to the editor but has no parent component, so it is not among the 17
    // children counted above.
    EXPECT_EQ (e.presetManager.getParentComponent(), nullptr);
    EXPECT_TRUE (e.isTimerRunning());
    // The interval is in milliseconds, which gives about 24 callbacks a second.
    EXPECT_EQ (e.getTimerInterval(), 41);
}

TEST_F (FaceplateTest, LayoutOfTheFrameAndAnOutsideResizeUndone)
{
    auto& e = openEditor();
    // Both the position and the size differ from the fixed frame, so the check below fails if
    // either one is left as the caller set it.
    e.setBounds (10, 20, 640, 200);

    EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 1280, 324));
    EXPECT_EQ (e.background.getBounds(), juce::Rectangle<int> (0, 0, 1280, 295));
    EXPECT_EQ (e.bannerButton.getBounds(), juce::Rectangle<int> (2, 297, 171, 27));
    EXPECT_EQ (e.settingsButton.getBounds(), juce::Rectangle<int> (1234, 296, 23, 27));
    EXPECT_EQ (e.presetManager.getBounds(), juce::Rectangle<int> (780, 296, 120, 20));
    EXPECT_EQ (e.about.getBounds(), juce::Rectangle<int> (0, 0, 1280, 295));
}

TEST_F (FaceplateTest, ControlParameterIndexIsTheHostIndex)
{
    auto& e = openEditor();
    juce::Component unnamed, unknown;
    unknown.setComponentID ("No Such Parameter");

    // A component without an ID gets the same answer as one whose ID matches no parameter.
    EXPECT_EQ (e.getControlParameterIndex (unnamed), -1);
    EXPECT_EQ (e.getControlParameterIndex (unknown), -1);

    for (auto* knob : e.knobs)
        EXPECT_EQ (e.getControlParameterIndex (*knob), parameter (knob->getComponentID().toRawUTF8()).getParameterIndex());

    // Knob 5 is Gain. Its host index is one above gainIndex, so the two numberings must not be
    // mixed.
    EXPECT_EQ (e.getControlParameterIndex (*e.knobs[5]), ORV::gainIndex + 1);
}

TEST_F (FaceplateTest, ControlsFollowTheParameters)
{
    auto& e = openEditor();
    auto* cellSelect = e.knobs[0];
    auto* gain = e.knobs[5];

    for (int choice = 0; choice < 3; ++choice)
    {
        // The host value is normalised, so the three choices are sent as 0, 0.5 and 1 and must
        // come back as frames 0, 1 and 2.
        parameter (ORV::ParameterID::cellSelect).setValueNotifyingHost ((float) choice / 2.0f);
        dispatchPendingMessages();
        EXPECT_EQ (cellSelect->getFrameIndex(), choice);
    }

    // The 128 frames span 0 to 127, so 0.5 lands on 63.5 and is cut down to 63.
    for (const auto& [value, frame] : {std::pair{0.0f, 0}, {0.5f, 63}, {1.0f, 127}})
    {
        parameter (ORV::ParameterID::gain).setValueNotifyingHost (value);
        dispatchPendingMessages();
        EXPECT_EQ (gain->getFrameIndex(), frame);
    }

    parameter (ORV::ParameterID::mode).setValueNotifyingHost (1.0f);
    dispatchPendingMessages();
    EXPECT_EQ (e.toggles[2]->getFrameIndex(), 0);
}

TEST_F (FaceplateTest, PowerSwapsTheFaceplateAndTheLamp)
{
    // The parameter is set before the editor exists, so the dark state must come from construction
    // and not from a change message.
    parameter (ORV::ParameterID::power).setValueNotifyingHost (0.0f);
    auto& e = openEditor();
    EXPECT_EQ (e.background.getImage(), e.backgroundOff);
    // Images compare equal only when they share the same pixel data, so this proves that two
    // separate images are held and that the checks around it can tell them apart.
    EXPECT_NE (e.backgroundOn, e.backgroundOff);
    EXPECT_EQ (e.toggles[0]->getFrameIndex(), 0); // the lamp's top frame: dark

    parameter (ORV::ParameterID::power).setValueNotifyingHost (1.0f);
    dispatchPendingMessages();
    EXPECT_EQ (e.background.getImage(), e.backgroundOn);
    EXPECT_EQ (e.toggles[0]->getFrameIndex(), 1);
    EXPECT_EQ (e.toggles[1]->getFrameIndex(), 0);

    // The power is on at this point, so the swap to the dark image can only come from the NaN,
    // which counts as off.
    e.powerChanged (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (e.background.getImage(), e.backgroundOff);
}

TEST_F (FaceplateTest, RightButtonCouplingOnlyOnGainAndMakeup)
{
    auto& e = openEditor();
    auto& link = *processor.parameterLink;

    for (int i = 0; i < e.knobs.size(); ++i)
    {
        auto* knob = e.knobs[i];
        const auto linked = knob->getComponentID() == ORV::ParameterID::gain || knob->getComponentID() == ORV::ParameterID::makeup;
        // An empty callback converts to false, so this checks that no other knob has a handler at
        // all.
        EXPECT_EQ ((bool) knob->onRightMouseDown, linked) << knob->getComponentID();

        if (!linked)
            continue;

        knob->onRightMouseDown();
        EXPECT_TRUE (link.enabled.load());
        knob->onRightMouseUp();
        EXPECT_FALSE (link.enabled.load());
    }

    // Closing the window mid-drag ends the coupling.
    e.knobs[5]->onRightMouseDown();
    // This destroys the editor and its knobs, so e must not be used afterwards. The link belongs
    // to the processor and can still be read.
    editor.reset();
    EXPECT_FALSE (link.enabled.load());
}

TEST_F (FaceplateTest, MeterTimerFeedsTheNeedle)
{
    auto& e = openEditor();
    auto* vu = dynamic_cast<ORV::ImageMeter*> (e.meters[ORV::KalvaneEditor::vuMeterKey]);
    ASSERT_NE (vu, nullptr);
    EXPECT_EQ (vu->getBounds(), juce::Rectangle<int> (559, 101, 161, 75));

    e.timerCallback();
    EXPECT_DOUBLE_EQ (vu->value, processor.dsp->getMeterValue (0));
}

TEST_F (FaceplateTest, AboutPanelComesToFrontAndGoesBack)
{
    auto& e = openEditor();
    // The click is posted as a message, so the panel moves only once the queue is dispatched. The
    // mouseUp further down is a direct call and takes effect before it returns.
    e.aboutHotSpot.triggerClick();
    dispatchPendingMessages();
    EXPECT_EQ (e.getChildComponent (e.getNumChildComponents() - 1), &e.about);

    e.about.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {},
                                       0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &e.about, &e.about, juce::Time(), {}, juce::Time(), 1, false));
    EXPECT_EQ (e.getChildComponent (0), &e.about);

    // Measured at 16, drawn at 14.
    const auto& label = e.about.versionLabel;
    EXPECT_EQ (label.getText(), "VERSION 3.0.0 BUILD 332");
    EXPECT_EQ (label.getHeight(), 14);
    EXPECT_EQ (label.getFont().getHeight(), 14.0f);
    EXPECT_GT (label.getWidth(), 100);
}

TEST_F (FaceplateTest, PresetSelectorListsProgramsAndSelectsByPosition)
{
    // The selector works on the processor alone, without an editor. Item IDs are the position plus
    // one, because a combo box reserves ID 0 for no selection.
    ORV::PresetManager selector (processor);
    auto& box = selector.comboBox;
    ASSERT_EQ (box.getNumItems(), 21);
    EXPECT_EQ (box.getItemText (0), "Default");
    EXPECT_EQ (box.getItemId (0), 1);
    EXPECT_EQ (box.getItemText (20), "Pump");
    EXPECT_EQ (box.getItemId (20), 21);
    EXPECT_EQ (box.getTextWhenNothingSelected(), "No preset Selected");

    // The processor drops the first program change a host sends while it loads.
    processor.ignoreNextProgramChange.store (false);

    for (const auto position : {20, 3, 0})
    {
        // The notification is suppressed, so the direct call to presetChosen is what changes the
        // program. Position 20 has ID 21 and must still select program 20.
        box.setSelectedItemIndex (position, juce::dontSendNotification);
        selector.presetChosen();
        EXPECT_EQ (processor.getCurrentProgram(), position);
    }
}
} // namespace
