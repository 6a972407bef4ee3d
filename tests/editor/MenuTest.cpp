/*
 * Checks what the settings menu does with the choices it is given: the exact JSON it writes, how
 * it reads that file back, and the preset text, host text and pages it produces. Choices go in
 * through handleMenuResult, which applies them to the knobs or the desktop scale and saves them. A
 * new editor reads the file while it is being built, so a test of loading must write the file
 * before it opens the editor. The file lies under the temporary HOME, which keeps the user's own
 * settings out of the tests.
 */
#include "InProcessEditor.h"

#include "ParameterNames.h"
#include "editor/SystemOpener.h"
#include "editor/widgets/Knob.h"

namespace
{
using SettingsTest = InProcessEditor;

// Returns the raw content, line endings included. A missing file or a folder of that name cannot
// be loaded and gives an empty string, so callers can compare before and after without checking
// that the file exists.
std::string bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block.toString().toStdString();
}

TEST_F (SettingsTest, FileBytesForChoices)
{
    struct Case
    {
        // These are the codes the setters take, and the three groups do not overlap: 1 and 2 are
        // modes, 3 to 5 sensitivities, and the sizes used here lie between 6 and 11.
        int mode, sensitivity, size;
        const char* text;
    };

    // The layout is fixed to the byte: two spaces of indentation, CRLF between lines and no line
    // ending after the closing brace.
    const Case cases[] = {
        {1, 3, 8, "{\r\n  \"knob_mode\": \"linear\",\r\n  \"knob_sensitivity\": \"normal\",\r\n  \"gui_size\": \"m\"\r\n}"},
        {2, 4, 11, "{\r\n  \"knob_mode\": \"circular\",\r\n  \"knob_sensitivity\": \"medium\",\r\n  \"gui_size\": \"xxl\"\r\n}"},
        {1, 5, 6, "{\r\n  \"knob_mode\": \"linear\",\r\n  \"knob_sensitivity\": \"low\",\r\n  \"gui_size\": \"xs\"\r\n}"},
        {2, 3, 10, "{\r\n  \"knob_mode\": \"circular\",\r\n  \"knob_sensitivity\": \"normal\",\r\n  \"gui_size\": \"xl\"\r\n}"},
    };

    auto& menu = openEditor().menu;
    EXPECT_FALSE (settingsFile().exists()); // nothing is written until a choice

    for (const auto& c : cases)
    {
        // The setters are followed by an explicit save here, while handleMenuResult further down
        // saves by itself.
        menu.setKnobMode (c.mode);
        menu.setKnobSensitivity (c.sensitivity);
        menu.setGuiSize (c.size);
        menu.saveSettings();
        EXPECT_EQ (bytesOf (settingsFile()), c.text);
    }

    menu.handleMenuResult (ORV::Menu::linearItem);
    menu.handleMenuResult (ORV::Menu::normalItem);
    menu.handleMenuResult (ORV::Menu::mediumSizeItem);
    // Linear, normal and m come to 82 bytes. Circular is two letters longer than linear, medium is
    // as long as normal, and xxl is two longer than m, which makes the 86 below.
    EXPECT_EQ (settingsFile().getSize(), 82);
    menu.handleMenuResult (ORV::Menu::circularItem);
    menu.handleMenuResult (ORV::Menu::mediumItem);
    menu.handleMenuResult (ORV::Menu::doubleExtraLargeItem);
    EXPECT_EQ (settingsFile().getSize(), 86);
}

TEST_F (SettingsTest, LoadCases)
{
    struct Case
    {
        const char* name;
        const char* text; // nullptr: no file; "<dir>": a folder in its place
        juce::Slider::SliderStyle style;
        // The drag distance in pixels that covers the knob's whole range, so a larger number means
        // a less sensitive knob: 215 for normal, 290 for medium and 370 for low.
        int dragPixels;
        float scale;
    };

    constexpr auto linear = juce::Slider::RotaryHorizontalVerticalDrag;
    constexpr auto circular = juce::Slider::Rotary;

    // Each key stands alone: one that is absent, of the wrong type or unknown takes its default,
    // and the others still count. Words must match exactly, so a capital or a leading space is
    // enough to reject them. A file that does not parse gives only defaults, even if a good key
    // comes before the break.
    const Case cases[] = {
        {"missing", nullptr, linear, 215, 1.0f},
        {"folder in its place", "<dir>", linear, 215, 1.0f},
        {"all set", R"({"knob_mode":"circular","knob_sensitivity":"low","gui_size":"xl"})", circular, 370, 1.5f},
        {"medium", R"({"knob_sensitivity":"medium"})", linear, 290, 1.0f},
        {"broken", R"({"knob_mode":"circular",)", linear, 215, 1.0f},
        {"array", R"(["circular","low","xl"])", linear, 215, 1.0f},
        {"number", "2", linear, 215, 1.0f},
        {"wrong types", R"({"knob_mode":2,"knob_sensitivity":true,"gui_size":1.5})", linear, 215, 1.0f},
        {"capital", R"({"knob_mode":"Circular"})", linear, 215, 1.0f},
        {"leading space", R"({"knob_mode":" circular"})", linear, 215, 1.0f},
        {"XL", R"({"gui_size":"XL"})", linear, 215, 1.0f},
        {"extra keys", R"({"colour":"red","knob_mode":"circular","gui_size":"s","x":[1,2]})", circular, 215, 0.9f},
        {"only gui_size", R"({"gui_size":"xs"})", linear, 215, 0.8f},
        {"empty", "", linear, 215, 1.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Clears whatever the previous case left, including a folder in place of the file, so that
        // the case without a file really finds none.
        settingsFile().getParentDirectory().deleteRecursively();
        settingsFile().getParentDirectory().createDirectory();

        if (c.text != nullptr && juce::String (c.text) == "<dir>")
            settingsFile().createDirectory();
        else if (c.text != nullptr)
            settingsFile().replaceWithText (c.text);

        const auto before = bytesOf (settingsFile());
        // The settings are read during construction, so the file has to be in place by now.
        auto& e = openEditor();

        for (auto* knob : e.knobs)
        {
            EXPECT_EQ (knob->getSliderStyle(), c.style);
            EXPECT_EQ (knob->getMouseDragSensitivity(), c.dragPixels);
        }

        EXPECT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), c.scale);
        EXPECT_EQ (bytesOf (settingsFile()), before); // loading writes nothing
        editor.reset();
        // The desktop scale is global to the process and outlives the editor. Without this, the
        // 1.5 of one case could carry over into the next.
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    }
}

TEST_F (SettingsTest, HostileFilesLoadTheDefaults)
{
    // These 100,000 brackets are balanced, so the text is valid JSON, but a parser that recurses
    // once per level could exhaust the stack. A bare array sets no knob mode, so the point is that
    // loading returns at all.
    const juce::String deep = juce::String::repeatedString ("[", 50000) + juce::String::repeatedString ("]", 50000);
    // Brackets inside a string are not nesting, so a depth check that merely counted them would
    // wrongly reject this file. The circular setting must be honoured.
    const juce::String deepInString = "{\"knob_mode\":\"circular\",\"x\":\"" + juce::String::repeatedString ("[", 1000) + "\"}";
    // Well formed and asking for circular, yet the linear default is expected: a file of over
    // 200,000 bytes is refused as a whole.
    const juce::String huge = "{\"knob_mode\":\"circular\",\"pad\":\"" + juce::String::repeatedString ("x", 200000) + "\"}";

    struct Case
    {
        const char* name;
        juce::String text;
        juce::Slider::SliderStyle style;
    };

    const Case cases[] = {
        {"deeply nested", deep, juce::Slider::RotaryHorizontalVerticalDrag},
        {"brackets inside a string", deepInString, juce::Slider::Rotary},
        {"oversized", huge, juce::Slider::RotaryHorizontalVerticalDrag},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        settingsFile().getParentDirectory().createDirectory();
        ASSERT_TRUE (settingsFile().replaceWithText (c.text));
        EXPECT_EQ (openEditor().knobs[0]->getSliderStyle(), c.style);
        editor.reset();
    }
}

TEST_F (SettingsTest, SavingKeepsTheUsersFilesAndTheOldFileOnFailure)
{
    auto& menu = openEditor().menu;
    const auto folder = settingsFile().getParentDirectory();

    // A plain file where the maker's folder belongs stays untouched.
    folder.getParentDirectory().createDirectory();
    ASSERT_TRUE (folder.replaceWithText ("mine"));
    menu.handleMenuResult (ORV::Menu::mediumItem);
    EXPECT_TRUE (folder.existsAsFile());
    EXPECT_EQ (folder.loadFileAsString(), "mine");
    // A save that fails does not undo the choice, which stays in effect for this editor.
    EXPECT_EQ (menu.knobSensitivity, ORV::Menu::mediumItem);

    // The folder is made when missing; a read-only folder keeps the old file.
    ASSERT_TRUE (folder.deleteFile());
    menu.handleMenuResult (ORV::Menu::lowItem);
    ASSERT_TRUE (settingsFile().existsAsFile());
    const auto saved = bytesOf (settingsFile());

    if (::geteuid() != 0) // root writes anywhere
    {
        ASSERT_TRUE (folder.setReadOnly (true));
        menu.handleMenuResult (ORV::Menu::normalItem);
        // Write access has to come back before the test ends, or TearDown could not delete the
        // folder's content.
        folder.setReadOnly (false);
        EXPECT_EQ (bytesOf (settingsFile()), saved);
    }

    // Counted once without and once with hidden entries. One in both cases means that the settings
    // file is the only thing there, even after the save that failed.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false).size(), 1);
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false).size(), 1); // no temporary left
}

TEST_F (SettingsTest, ChoicesApplyAtOnceToEveryKnob)
{
    auto& e = openEditor();
    e.menu.handleMenuResult (ORV::Menu::circularItem);

    for (auto* knob : e.knobs)
        EXPECT_EQ (knob->getSliderStyle(), juce::Slider::Rotary);

    // The sensitivity is chosen first and the mode second, so the loop below also shows that a
    // change of mode keeps the 370 pixels.
    e.menu.handleMenuResult (ORV::Menu::lowItem);
    e.menu.handleMenuResult (ORV::Menu::linearItem);

    for (auto* knob : e.knobs)
    {
        EXPECT_EQ (knob->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (knob->getMouseDragSensitivity(), 370);
    }

    e.menu.handleMenuResult (ORV::Menu::extraLargeItem);
    EXPECT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.5f);
    // The scale belongs to the desktop, so the editor's own logical size stays the same at 1.5.
    EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 1280, 324));

    // Dismissed or unknown results change nothing and write nothing.
    const auto before = bytesOf (settingsFile());
    // With the file gone, any save would bring it back and be noticed. The check on the earlier
    // bytes at the end proves that there was a file to delete.
    settingsFile().deleteFile();

    // A JUCE popup menu returns 0 when it is dismissed. The other numbers stand for results that
    // match no item.
    for (const auto result : {0, -1, 17, 1000})
        e.menu.handleMenuResult (result);

    EXPECT_FALSE (settingsFile().exists());
    EXPECT_FALSE (before.empty());
}

using PresetTextTest = InProcessEditor;

TEST_F (PresetTextTest, FreshInstanceAndChanges)
{
    auto& e = openEditor();
    // Knobs come first and toggles second, each in the order of the editor's lists, which is why
    // Power appears twice. Only the toggles add a word for their state after the number.
    EXPECT_EQ (e.menu.createPresetText(),
               "Preset for Kalvane\r\n\r\n"
               "Cell Select: 0\r\nVULevel: 1\r\nEmphasis: 0.8\r\nMix: 1\r\nMakeup: 0.5\r\nGain: 0.25\r\nPeak Rec: 0\r\n"
               "Power: 1 On\r\nPower: 1 On\r\nMode: 0 Compress\r\nExt Sidechain: 0 Off\r\n");

    parameter (ORV::ParameterID::mode).setValueNotifyingHost (1.0f);
    parameter (ORV::ParameterID::cellSelect).setValueNotifyingHost (1.0f);
    parameter (ORV::ParameterID::gain).setValueNotifyingHost (1.0f / 3.0f);
    parameter (ORV::ParameterID::emphasis).setValueNotifyingHost (0.0f);

    // No messages are dispatched after the changes, so the text must be up to date as soon as the
    // parameters are set. Cell Select appears as its choice, 2, and not as the normalised 1.0; a
    // third is cut to six decimals, and zero has no decimal point.
    const auto text = e.menu.createPresetText();
    EXPECT_TRUE (text.contains ("\r\nMode: 1 Limit\r\n"));
    EXPECT_TRUE (text.contains ("\r\nCell Select: 2\r\n"));
    EXPECT_TRUE (text.contains ("\r\nGain: 0.333333\r\n"));
    EXPECT_TRUE (text.contains ("\r\nEmphasis: 0\r\n"));
}

using HostInfoTest = InProcessEditor;

TEST_F (HostInfoTest, TextBeforeAndAfterPrepare)
{
    auto& e = openEditor();
    const auto before = juce::StringArray::fromLines (e.menu.createHostInfoText());
    ASSERT_EQ (before.size(), 11);
    EXPECT_EQ (before[0], "Plugin: Kalvane");
    EXPECT_EQ (before[1], "Version: 3.0.0 BUILD 332");
    EXPECT_TRUE (before[3].isEmpty());
    EXPECT_TRUE (before[4].startsWith ("OS: "));
    EXPECT_TRUE (before[6].startsWith ("Host: "));
    EXPECT_EQ (before[8], "Channel Config: 0-0");
    EXPECT_EQ (before[9], "Blocksize: 0 Samples");
    EXPECT_EQ (before[10], "Samplerate: 0 Hz");
    // This text uses bare line feeds, unlike the preset text. It is checked on the raw string,
    // because splitting into lines would hide a carriage return.
    EXPECT_FALSE (e.menu.createHostInfoText().containsChar ('\r'));

    // The sample rate is truncated and not rounded, so 44100.9 reads as 44100.
    for (const auto& [rate, text] : {std::pair{48000.0, "Samplerate: 48000 Hz"}, {44100.9, "Samplerate: 44100 Hz"}})
    {
        // The editor stays open while the processor is prepared, so the text has to be built from
        // the processor's current state on each call.
        processor.prepareToPlay (rate, 512);
        const auto after = juce::StringArray::fromLines (e.menu.createHostInfoText());
        EXPECT_EQ (after[8], "Channel Config: 2-2");
        EXPECT_EQ (after[9], "Blocksize: 512 Samples");
        EXPECT_EQ (after[10], text);
    }
}
} // namespace

namespace
{
using OpenerTest = InProcessEditor;

/** Records what the menu would open instead of starting a browser. */
struct RecordingOpener
{
    // The opener is set through a static call and captures this object, so the object must stay at
    // one address for as long as the callback is installed. Returning true reports each target as
    // opened.
    RecordingOpener()
    {
        ORV::SystemOpener::setOpener ([this] (const juce::String& target)
                                      { targets.add (target); return true; });
    }

    // Removes the callback before the object it points to is gone.
    ~RecordingOpener() { ORV::SystemOpener::setOpener (nullptr); }

    juce::StringArray targets;
};

TEST_F (OpenerTest, ManualPresentOrAbsentAndTheWebPages)
{
    RecordingOpener opener;
    auto& menu = openEditor().menu;
    // Points the menu into the temporary home, so a manual installed on the machine cannot change
    // the outcome.
    menu.manualsFolder = home.getChildFile ("Programs/Orvanne/Manuals");

    EXPECT_EQ (ORV::Menu::defaultManualsFolder(),
               juce::File::getSpecialLocation (juce::File::globalApplicationsDirectory).getChildFile ("Orvanne/Manuals"));

    // Absent: only the online manual.
    menu.handleMenuResult (ORV::Menu::openManualItem);
    ASSERT_EQ (opener.targets.size(), 1);
    EXPECT_TRUE (opener.targets[0].startsWith ("https://"));
    EXPECT_TRUE (opener.targets[0].endsWith ("/Orvanne_Kalvane_Manual.pdf"));

    // Present (a folder of that name counts): the file, and not the browser.
    const auto manual = menu.manualsFolder.getChildFile ("Kalvane.pdf");
    ASSERT_TRUE (manual.createDirectory());
    opener.targets.clear();
    menu.handleMenuResult (ORV::Menu::openManualItem);
    EXPECT_EQ (opener.targets, juce::StringArray (manual.getFullPathName()));

    // An executable file is never opened, and nothing replaces it.
    ASSERT_TRUE (manual.deleteRecursively());
    ASSERT_TRUE (manual.replaceWithText ("#!/bin/sh\n"));
    ASSERT_TRUE (manual.setExecutePermission (true));
    opener.targets.clear();
    menu.handleMenuResult (ORV::Menu::openManualItem);
    // Empty means that the online manual was not used as a substitute either: the fallback applies
    // to an absent manual and not to a refused one.
    EXPECT_TRUE (opener.targets.isEmpty());

    menu.handleMenuResult (ORV::Menu::checkForUpdatesItem);
    ASSERT_EQ (opener.targets.size(), 1);
    EXPECT_TRUE (opener.targets[0].startsWith ("https://"));
}
} // namespace
