/*
 * Builds the settings popup, carries out the chosen item and keeps three choices (knob mode, drag
 * sensitivity, window scale) in a JSON file. Tables tie each choice's menu item, stored text and
 * effect together. A choice goes through handleMenuResult() to a setter, which applies it and
 * records it in `settings`, and then to saveSettings(); loadSettings() runs the same setters
 * without writing the file. Popup and file chooser answer later, so both return through a pointer
 * that turns null with the editor.
 */
#include "editor/Menu.h"

#include "BaseProcessor.h"
#include "editor/BaseEditor.h"
#include "editor/BuildInfo.h"
#include "editor/SystemOpener.h"
#include "editor/widgets/Knob.h"
#include "editor/widgets/Toggle.h"

namespace ORV
{

namespace
{
// Item ids have to be unique across the three tables and the plain menu items, because
// handleMenuResult() tells them apart by id alone.
struct KnobModeChoice
{
    int itemId;
    const char* itemText;
    // Written to the settings file and matched exactly on load, so renaming one makes existing
    // files fall back to the default.
    const char* settingText;
    juce::Slider::SliderStyle style;
};

struct SensitivityChoice
{
    int itemId;
    const char* itemText;
    const char* settingText;
    // Mouse travel in pixels for the knob's full range, so a larger number means a slower knob:
    // 370 needs about 1.7 times the travel of 215.
    int dragPixels;
};

struct SizeChoice
{
    int itemId;
    const char* itemText;
    const char* settingText;
    float scale;
};

// The first row also supplies the text that setKnobMode() stores for an unknown mode, so the
// default belongs there.
const KnobModeChoice knobModes[] = {
    {Menu::linearItem, "Linear", "linear", juce::Slider::RotaryHorizontalVerticalDrag},
    {Menu::circularItem, "Circular", "circular", juce::Slider::Rotary},
};

// The first row is the fallback of setKnobSensitivity(), so reordering the table changes what an
// unknown level does.
const SensitivityChoice sensitivities[] = {
    {Menu::normalItem, "Normal", "normal", 215},
    {Menu::mediumItem, "Medium", "medium", 290},
    {Menu::lowItem, "Low", "low", 370},
};

const SizeChoice sizes[] = {
    {Menu::extraSmallItem, "XS (80%)", "xs", 0.8f},
    {Menu::smallItem, "S (90%)", "s", 0.9f},
    {Menu::mediumSizeItem, "M (100%)", "m", 1.0f},
    {Menu::largeItem, "L (110%)", "l", 1.1f},
    {Menu::extraLargeItem, "XL (150%)", "xl", 1.5f},
    {Menu::doubleExtraLargeItem, "XXL (200%)", "xxl", 2.0f},
};

const juce::Identifier knobModeKey ("knob_mode");
const juce::Identifier knobSensitivityKey ("knob_sensitivity");
const juce::Identifier guiSizeKey ("gui_size");

// Null means that the id belongs to none of this table's rows; handleMenuResult() uses that to
// find the table a result came from.
template <typename Choice, size_t size>
const Choice* findById (const Choice (&choices)[size], int itemId)
{
    for (const auto& choice : choices)
        if (choice.itemId == itemId)
            return &choice;

    return nullptr;
}

// Maps a stored text to its item id. The comparison is case-sensitive: "Medium" does not match
// "medium" and gives the fallback.
template <typename Choice, size_t size>
int idForText (const Choice (&choices)[size], const juce::String& text, int fallback)
{
    for (const auto& choice : choices)
        if (text == choice.settingText)
            return choice.itemId;

    return fallback;
}

// Called afresh for each popup, so the tick follows the current choice.
template <typename Choice, size_t size>
juce::PopupMenu subMenuOf (const Choice (&choices)[size], int tickedId)
{
    juce::PopupMenu subMenu;

    for (const auto& choice : choices)
        subMenu.addItem (choice.itemId, choice.itemText, true, choice.itemId == tickedId);

    return subMenu;
}

/** The deepest nesting of arrays and objects in a JSON text, strings skipped;
    stops counting past `limit`. The parser recurses once per level, so a deep
    text must be refused before it is parsed. */
int jsonNestingDepth (const juce::String& text, int limit)
{
    // For [{"a":"]["}] the depth goes to 1 and 2, the brackets inside the string are passed over,
    // and the result is 2.
    auto depth = 0;
    auto deepest = 0;
    auto inString = false;
    auto escaped = false;

    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (inString)
        {
            // A backslash uses up the character after it, so an escaped quote does not end the
            // string, while a quote after an escaped backslash does.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
        {
            inString = true;
        }
        else if (c == '[' || c == '{')
        {
            deepest = juce::jmax (deepest, ++depth);

            // With a limit of 10, the eleventh open level returns 11 at once, which is enough for
            // the caller's comparison to refuse the text.
            if (deepest > limit)
                return deepest;
        }
        else if (c == ']' || c == '}')
        {
            --depth;
        }
    }

    return deepest;
}

// A missing, oversized, too deeply nested or unparsable file gives a void value, from which
// loadSettings() reads its default for each key.
juce::var readSettingsFile (const juce::File& file)
{
    // The size is tested on disk first, so that an oversized file is not loaded into memory at
    // all.
    if (!file.existsAsFile() || file.getSize() > Menu::maxSettingsFileBytes)
        return {};

    const auto text = file.loadFileAsString();

    // The file may grow between the size check and the load, so the loaded text is measured as
    // well.
    if (text.length() > Menu::maxSettingsFileBytes || jsonNestingDepth (text, Menu::maxSettingsNesting) > Menu::maxSettingsNesting)
        return {};

    return juce::JSON::parse (text);
}

/** Writes a whole text (bytes as they are, no byte-order mark) into a hidden
    file beside the target and moves it into place, so that the target is
    either the old file or the complete new one. JUCE's replaceWithText()
    would move a half-written file over the old one after a failed write. */
bool replaceFileAtomically (const juce::File& target, const juce::String& text)
{
    // Deletes its file when it goes out of scope, so the early returns below leave no partial file
    // beside the target.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        // The inner scope closes the stream before the move, because Windows can refuse to rename
        // a file that is still open.
        juce::FileOutputStream out (temporary.getFile());

        if (out.failedToOpen() || !out.write (text.toRawUTF8(), text.getNumBytesAsUTF8()))
            return false;

        // write() may only have filled the stream's buffer, so an error such as a full disk can
        // first show up after the flush.
        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace

//==============================================================================
Menu::Menu (BaseEditor* owner)
    : editor (owner),
      settings (std::make_unique<juce::DynamicObject>()),
      settingsFilePath (defaultSettingsFilePath()),
      manualsFolder (defaultManualsFolder())
{
}

Menu::~Menu() = default;

juce::String Menu::defaultSettingsFilePath()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getFullPathName()
         + "/" + JucePlugin_Manufacturer + "/settings.json";
}

juce::File Menu::defaultManualsFolder()
{
    return juce::File::getSpecialLocation (juce::File::globalApplicationsDirectory)
        .getChildFile (JucePlugin_Manufacturer)
        .getChildFile ("Manuals");
}

//==============================================================================
void Menu::show()
{
    juce::PopupMenu menu;
    menu.addSubMenu ("Knob Mode", subMenuOf (knobModes, knobMode));
    menu.addSubMenu ("Knob Sensitivity", subMenuOf (sensitivities, knobSensitivity));
    menu.addSubMenu ("GUI Size", subMenuOf (sizes, guiSize));

    juce::PopupMenu::Item separator;
    separator.isSeparator = true;
    separator.itemID = -1;

    menu.addItem (separator);
    menu.addItem (checkForUpdatesItem, "Check for Updates...");
    menu.addItem (openManualItem, "Open Manual...");
    menu.addItem (aboutItem, "About...");
    menu.addItem (separator);
    menu.addItem (hostInfoItem, "Plugin/DAW Info...");
    menu.addItem (savePresetItem, "Save Preset...");

    // The host may close the editor while the popup is open; its result then
    // arrives after the menu is gone.
    menu.showMenuAsync (juce::PopupMenu::Options(),
                        [safeEditor = juce::Component::SafePointer<BaseEditor> (editor)] (int result)
                        {
                            // 0 reports a popup closed without a choice, so no item may use it as
                            // its id.
                            if (result == 0)
                                return;

                            // The menu is a member of the editor, so a live editor guarantees a
                            // live menu. Capturing this menu directly would give no such check.
                            if (auto* owner = safeEditor.getComponent())
                                owner->menu.handleMenuResult (result);
                        });
}

// Results are matched against whole tables, so a new row needs no new branch here. In the settings
// branches the setter must run first, since saveSettings() writes what the setter recorded.
void Menu::handleMenuResult (int itemId)
{
    if (findById (knobModes, itemId) != nullptr)
    {
        setKnobMode (itemId);
        saveSettings();
    }
    else if (findById (sensitivities, itemId) != nullptr)
    {
        setKnobSensitivity (itemId);
        saveSettings();
    }
    else if (findById (sizes, itemId) != nullptr)
    {
        setGuiSize (itemId);
        saveSettings();
    }
    else if (itemId == checkForUpdatesItem)
    {
        SystemOpener::openUrl (juce::URL (BuildInfo::accountPageUrl));
    }
    else if (itemId == openManualItem)
    {
        openManual();
    }
    else if (itemId == aboutItem)
    {
        if (editor != nullptr)
            editor->about.toFront (true);
    }
    else if (itemId == hostInfoItem)
    {
        showHostInfo();
    }
    else if (itemId == savePresetItem)
    {
        savePreset();
    }
}

void Menu::openManual()
{
    const juce::String productName (JucePlugin_Name);
    const auto manual = manualsFolder.getChildFile (productName + ".pdf");

    // A manual that is there but can't be opened is not replaced by the online one.
    if (manual.exists())
    {
        SystemOpener::openDocument (manual);
        return;
    }

    // The online file is named Maker_Product_Manual.pdf, while the local one is just Product.pdf.
    SystemOpener::openUrl (juce::URL (juce::String (BuildInfo::manualsUrl) + JucePlugin_Manufacturer + "_"
                                      + productName + "_Manual.pdf"));
}

//==============================================================================
juce::String Menu::createHostInfoText() const
{
    if (editor == nullptr)
        return {};

    const auto& processor = editor->processor;

    // Two inputs and two outputs read as "2-2", and the sample rate is cut to whole hertz.
    return juce::String ("Plugin: ") + JucePlugin_Name
         + "\nVersion: " + JucePlugin_VersionString + " BUILD " + BuildInfo::buildNumber
         + "\nFormat: " + juce::AudioProcessor::getWrapperTypeDescription (processor.wrapperType)
         + "\n\nOS: " + juce::SystemStats::getOperatingSystemName()
         + " (" + juce::SystemStats::getCpuModel() + " " + juce::SystemStats::getCpuVendor() + ")"
         + "\n\nHost: " + juce::PluginHostType().getHostDescription()
         + "\n\nChannel Config: " + juce::String (processor.lastNumInputs.load()) + "-" + juce::String (processor.lastNumOutputs.load())
         + "\nBlocksize: " + juce::String (processor.lastBlockSize.load()) + " Samples"
         + "\nSamplerate: " + juce::String ((int) processor.lastSampleRate.load()) + " Hz";
}

void Menu::showHostInfo()
{
    if (editor == nullptr)
        return;

    // Returns at once, and the null callback means that nobody waits for the box to be closed.
    juce::NativeMessageBox::showMessageBoxAsync (juce::MessageBoxIconType::NoIcon, JucePlugin_Name,
                                                 createHostInfoText(), editor, nullptr);
}

//==============================================================================
juce::String Menu::createPresetText() const
{
    if (editor == nullptr)
        return {};

    // 8-bit text with CR LF after every line, the last one too.
    const juce::String lineEnd ("\r\n");
    auto text = juce::String ("Preset for ") + JucePlugin_Name + lineEnd + lineEnd;

    for (auto* knob : editor->knobs)
        text << knob->getComponentID() << ": " << juce::String (knob->getValue()) << lineEnd;

    // Writes a line per widget, not per parameter: two toggles bound to the same parameter give
    // two lines with the same id.
    for (auto* toggle : editor->toggles)
    {
        const auto state = toggle->getToggleState() ? 1 : 0;
        juce::String choiceText;

        // A toggle that is on, with the choices "Off" and "On", ends its line with "1 On". For a
        // parameter that is not a choice the name stays empty and only the number is written.
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (
                editor->processor.valueTreeState.getParameter (toggle->getComponentID())))
            choiceText = choice->choices[state];

        text << toggle->getComponentID() << ": " << state << " " << choiceText << lineEnd;
    }

    return text;
}

void Menu::savePreset()
{
    // Held in a member because launchAsync() returns immediately and the chooser has to outlive
    // this call.
    presetChooser = std::make_unique<juce::FileChooser> ("Save Preset...",
                                                         juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                                                         "*.h", true, false, nullptr);

    // The chooser belongs to this menu, so it goes with the editor and never
    // calls back into a destroyed one; the pointer check covers the rest.
    presetChooser->launchAsync (juce::FileBrowserComponent::saveMode
                                    | juce::FileBrowserComponent::canSelectFiles
                                    | juce::FileBrowserComponent::warnAboutOverwriting,
                                [safeEditor = juce::Component::SafePointer<BaseEditor> (editor)] (const juce::FileChooser& chooser)
                                {
                                    if (auto* owner = safeEditor.getComponent())
                                        owner->menu.writePresetFile (chooser);
                                });
}

void Menu::writePresetFile (const juce::FileChooser& chooser)
{
    const auto target = chooser.getResult();

    // A cancelled dialog yields an empty File, and nothing is written.
    if (target == juce::File())
        return;

    replaceFileAtomically (target, createPresetText());
}

//==============================================================================
void Menu::setKnobMode (int mode)
{
    knobMode = mode;
    const auto* choice = findById (knobModes, mode);

    // Knobs in the LinearVertical style keep it, whatever mode is chosen. An unknown mode leaves
    // every knob's style as it is.
    if (choice != nullptr && editor != nullptr)
        for (auto* knob : editor->knobs)
            if (knob->getSliderStyle() != juce::Slider::LinearVertical)
                knob->setSliderStyle (choice->style);

    settings->setProperty (knobModeKey, choice != nullptr ? choice->settingText : knobModes[0].settingText);
}

void Menu::setKnobSensitivity (int level)
{
    knobSensitivity = level;
    const auto* choice = findById (sensitivities, level);
    const auto pixels = choice != nullptr ? choice->dragPixels : sensitivities[0].dragPixels;

    if (editor != nullptr)
        for (auto* knob : editor->knobs)
            knob->setMouseDragSensitivity (pixels);

    settings->setProperty (knobSensitivityKey, choice != nullptr ? choice->settingText : "");
}

void Menu::setGuiSize (int size)
{
    guiSize = size;
    const auto* choice = findById (sizes, size);
    // An unknown size is applied and stored as medium, so `applied` is not null below as long as
    // the table keeps its medium row.
    const auto* applied = choice != nullptr ? choice : findById (sizes, mediumSizeItem);

    auto& desktop = juce::Desktop::getInstance();
    const auto previousScale = desktop.getGlobalScaleFactor();
    // The scale belongs to the whole JUCE desktop, not to this editor, so other JUCE windows
    // sharing that desktop are rescaled with it.
    desktop.setGlobalScaleFactor (applied->scale);

    // The new scale has to be in place before the host is asked, because the requested size is
    // computed from it: going from 1.0 to 1.5 asks for 1500 pixels where it was 1000. An unchanged
    // scale sends no request.
    if (editor != nullptr && previousScale != desktop.getGlobalScaleFactor())
        editor->fitHostWindowToScale();

    settings->setProperty (guiSizeKey, applied->settingText);
}

void Menu::loadSettings()
{
    const auto parsed = readSettingsFile (juce::File (settingsFilePath));

    // Two defaults work together: the one given to getProperty() covers a missing key, the one
    // given to idForText() covers a text that no row has. The setters run even without a file, so
    // `settings` holds all three keys before the first save.
    setKnobMode (idForText (knobModes, parsed.getProperty (knobModeKey, "linear").toString(), linearItem));
    setKnobSensitivity (idForText (sensitivities, parsed.getProperty (knobSensitivityKey, "normal").toString(), normalItem));
    setGuiSize (idForText (sizes, parsed.getProperty (guiSizeKey, "m").toString(), mediumSizeItem));
}

void Menu::saveSettings()
{
    const juce::File file (settingsFilePath);
    const auto folder = file.getParentDirectory();

    // A plain file where the maker's folder belongs is the user's: it stays,
    // and the choice lives on in memory only.
    if (!folder.isDirectory() && (folder.exists() || !folder.createDirectory()))
        return;

    juce::MemoryOutputStream text;
    // The whole object is written each time, spread over several lines; the decimal limit has no
    // effect on these text values.
    settings->writeAsJSON (text, 0, false, 15);

    replaceFileAtomically (file, text.toString());
}

} // namespace ORV
