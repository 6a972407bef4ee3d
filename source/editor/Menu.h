#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ORV
{

class BaseEditor;

/**
    The editor's settings menu: knob mode, knob sensitivity and GUI size (kept
    in the user's settings file), the web pages and the manual, the About
    panel, the host-information box and the preset text export.

    Every result that arrives asynchronously (the popup's, the file chooser's)
    checks that the editor still exists before it touches anything.
    Message thread only.
*/
class Menu
{
public:
    /** Item IDs of the popup; a settings choice is stored as its item's ID. */
    enum ItemId
    {
        linearItem = 1,
        circularItem,
        normalItem,
        mediumItem,
        lowItem,
        extraSmallItem,
        smallItem,
        mediumSizeItem,
        largeItem,
        extraLargeItem,
        doubleExtraLargeItem,
        checkForUpdatesItem,
        openManualItem,
        aboutItem,
        hostInfoItem,
        savePresetItem
    };

    explicit Menu (BaseEditor* owner);
    virtual ~Menu();

    /** Builds the popup afresh and opens it at the mouse; returns at once. */
    void show();

    /** Carries out a chosen item; 0 (dismissed) and unknown IDs do nothing. */
    void handleMenuResult (int itemId);

    /** Applies a knob mode (1 linear, 2 circular) to every registered knob and
        records it in the settings. */
    void setKnobMode (int mode);

    /** Applies a knob sensitivity (3 normal, 4 medium, 5 low). */
    void setKnobSensitivity (int level);

    /** Applies a GUI size (6 xs ... 11 xxl) as the desktop-wide scale. */
    void setGuiSize (int size);

    /** Writes the settings file: the whole text into a temporary file beside
        it, then moved into place, so a failed write leaves the old file. */
    void saveSettings();

    /** Reads the settings file and applies all three settings; a missing,
        unreadable, oversized or malformed file gives the defaults. Call it
        once every knob is registered. */
    void loadSettings();

    /** The text of the preset export for the editor's current controls. */
    juce::String createPresetText() const;

    /** The text of the host-information box. */
    juce::String createHostInfoText() const;

    /** Where the settings file lives. */
    static juce::String defaultSettingsFilePath();

    /** The folder of the maker's manuals in the system's programs folder. */
    static juce::File defaultManualsFolder();

    /** Settings files above this size are not read: the defaults apply. */
    static constexpr juce::int64 maxSettingsFileBytes = 64 * 1024;

    /** Settings files nested deeper than this are not parsed. */
    static constexpr int maxSettingsNesting = 16;

    BaseEditor* editor = nullptr;
    int knobMode = 0;
    int knobSensitivity = 0;
    int guiSize = 0;
    std::unique_ptr<juce::DynamicObject> settings;
    juce::String settingsFilePath;

    /** Where "Open Manual..." looks for the product's manual. */
    juce::File manualsFolder;

protected:
    /** Opens the save dialog of the preset export. */
    void savePreset();

private:
    void openManual();
    void showHostInfo();
    void writePresetFile (const juce::FileChooser& chooser);

    std::unique_ptr<juce::FileChooser> presetChooser;

    JUCE_DECLARE_NON_COPYABLE (Menu)
};

} // namespace ORV
