// The settings menu as a user meets it: opened by a right click on the
// faceplate or by the settings button, items chosen with real clicks, and
// what each choice does to the window, the knobs and the settings file.

#include "EditorFixture.h"
#include "ParameterNames.h"

#include <vsthost/EditorRect.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace hosttest;

namespace
{

// The popup's geometry at 100 %: it opens with its top-left corner two
// pixels above and at the mouse; rows of 22 pixels, separators of 10, the
// first row two pixels below the top; submenus open at the right edge,
// their rows level with the row that opened them.
constexpr int menuWidth = 187;
constexpr int rowHeight = 22;
constexpr int separatorHeight = 10;

enum MainRow
{
    knobModeRow,
    knobSensitivityRow,
    guiSizeRow,
    checkForUpdatesRow,
    openManualRow,
    aboutRow,
    hostInfoRow,
    savePresetRow
};

int rowCentreOffset (int row)
{
    const int separatorsAbove = row >= hostInfoRow ? 2 : (row >= checkForUpdatesRow ? 1 : 0);
    return 2 + row * rowHeight + separatorsAbove * separatorHeight + rowHeight / 2 - 2;
}

std::string readFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SettingsMenu : public EditorFixture
{
protected:
    std::string settingsPath() const { return homeFolder + "/.config/Orvanne/settings.json"; }

    /** Opens the menu with a right click at `at` (editor points) and waits
        until it takes clicks. */
    void openMenuAt (Point at)
    {
        menuOrigin = at;
        besideMenu = editor().screenshotOfScreen (besideMenuArea());
        click (at, MouseButton::right);
        pump (std::chrono::milliseconds (400));
    }

    Point rowPoint (int row) const { return {menuOrigin.x + 60, menuOrigin.y + rowCentreOffset (row)}; }

    Point subRowPoint (int parentRow, int row) const
    {
        return {menuOrigin.x + menuWidth + 50, menuOrigin.y + rowCentreOffset (parentRow) + row * rowHeight};
    }

    /** Chooses an item of a submenu: the pointer rests on its parent row until
        the submenu opens, then moves across and clicks. */
    void chooseSubItem (int parentRow, int row)
    {
        openSubmenu (parentRow);
        moveMouse ({rowPoint (parentRow).x + menuWidth - 70, rowPoint (parentRow).y});
        moveMouse (subRowPoint (parentRow, row));
        pump (std::chrono::milliseconds (200));
        click (subRowPoint (parentRow, row));
        pump (std::chrono::milliseconds (200));
    }

    /** Rests the pointer on a row that opens a submenu until the submenu shows
        (or a few seconds pass on a busy machine). */
    void openSubmenu (int parentRow)
    {
        // Where the submenu's first row will be, against the screen before the menu opened.
        const vsthost::Rectangle row{4, rowCentreOffset (parentRow) - 6, 40, 12};
        const auto closed = besideMenu.crop (row);
        moveMouse (rowPoint (parentRow));
        waitFor ([&]
                 { return vsthost::compareImages (editor().screenshotOfScreen (besideMenuArea()).crop (row), closed).numDifferingPixels > 100; });
        pump (std::chrono::milliseconds (150));
    }

    /** True when the tick of a submenu's row shows (bright pixels left of its text). */
    bool isTicked (int parentRow, int row)
    {
        openSubmenu (parentRow);
        const auto centre = subRowPoint (parentRow, row);
        const auto shot = editor().screenshotOfScreen ({menuOrigin.x + menuWidth + 6, centre.y - 6, 12, 12});
        int brightest = 0;

        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x)
                brightest = std::max (brightest, (int) shot.getPixel (x, y).g);

        return brightest > 200;
    }

    /** The screen to the right of the menu, where its submenus open. */
    vsthost::Rectangle besideMenuArea() const { return {menuOrigin.x + menuWidth, menuOrigin.y, 60, 200}; }

    Point menuOrigin;
    vsthost::Image besideMenu;
};

} // namespace

TEST_F (SettingsMenu, OpensAtTheMouseFromThePlateAndTheSettingsButton)
{
    openEditor();
    const auto before = screenshot();

    for (const Point at : {Point{700, 40}, Point{1245, 309}})
    {
        SCOPED_TRACE (at.x);

        if (at.y > 295)
        {
            click (at); // the settings button
            menuOrigin = at;
            pump (std::chrono::milliseconds (400));
        }
        else
        {
            openMenuAt (at);
        }

        const auto shot = editor().screenshotOfScreen ({0, 0, 1600, 600});
        saveShot (shot, at.y > 295 ? "menu-from-settings-button" : "menu-from-plate");
        const vsthost::Rectangle firstRow{at.x + 2, at.y + 2, menuWidth - 4, rowHeight - 4};
        EXPECT_FALSE (imageMatches (shot, firstRow, before.crop (firstRow).isEmpty() ? vsthost::Image (firstRow.width, firstRow.height) : before.crop (firstRow), 4.0, 255))
            << "no menu at the mouse";

        pressKey ("Escape");
        pressKey ("Escape");
        EXPECT_TRUE (imageMatches (screenshot(), before, 0.5, 255)) << "the menu stayed";
    }

    EXPECT_FALSE (std::filesystem::exists (settingsPath())) << "opening and dismissing wrote the settings";
}

TEST_F (SettingsMenu, ChoicesShowAsTicksAndReachTheFile)
{
    openEditor();
    openMenuAt ({700, 40});
    EXPECT_TRUE (isTicked (knobModeRow, 0));
    EXPECT_FALSE (isTicked (knobModeRow, 1));
    chooseSubItem (knobModeRow, 1); // "Circular"
    EXPECT_TRUE (waitFor ([&]
                          { return std::filesystem::exists (settingsPath()); }));
    EXPECT_EQ (readFile (settingsPath()), "{\r\n  \"knob_mode\": \"circular\",\r\n  \"knob_sensitivity\": \"normal\",\r\n  \"gui_size\": \"m\"\r\n}");

    openMenuAt ({700, 40});
    EXPECT_FALSE (isTicked (knobModeRow, 0));
    EXPECT_TRUE (isTicked (knobModeRow, 1));
    saveShot (editor().screenshotOfScreen ({0, 0, 1600, 600}), "menu-circular-ticked");
    chooseSubItem (knobSensitivityRow, 2); // "Low"
    EXPECT_TRUE (waitFor ([&]
                          { return readFile (settingsPath()).find ("\"low\"") != std::string::npos; }));

    // In circular mode the knob follows the mouse's angle: a press left of
    // Gain's centre turns it towards its start.
    click ({354 + 10, 147 + 25});
    EXPECT_TRUE (waitFor ([&]
                          { return plugin->getParameter (parameterIndex (ORV::ParameterID::gain)) < 0.2f; }))
        << plugin->getParameter (parameterIndex (ORV::ParameterID::gain));
}

TEST_F (SettingsMenu, ExtraLargeResizesTheHostWindow)
{
    openEditor();
    openMenuAt ({700, 40});
    chooseSubItem (guiSizeRow, 4); // "XL (150%)"

    EXPECT_TRUE (waitFor ([&]
                          { return editor().getScreenBounds().width == 1920; }));
    const auto rect = vsthost::getEditorRect (*plugin);
    ASSERT_TRUE (rect.has_value());
    EXPECT_EQ (rect->width, 1920);
    EXPECT_EQ (rect->height, 486);
    ASSERT_FALSE (editor().getResizes().empty());
    EXPECT_EQ (editor().getResizes().back(), (vsthost::Rectangle{0, 0, 1920, 486}));

    const auto shot = screenshot();
    saveShot (shot, "editor-xl");
    EXPECT_EQ (shot.width, 1920);
    EXPECT_EQ (shot.height, 486);
    EXPECT_GE (shot.countColours (64), 64);
    EXPECT_NE (readFile (settingsPath()).find ("\"gui_size\": \"xl\""), std::string::npos);

    // Reopened, the editor comes back at the saved size.
    closeEditor();
    openEditor();
    EXPECT_EQ (screenshot().width, 1920);
}

TEST_F (SettingsMenu, AboutAndHostInformation)
{
    openEditor();
    const auto plate = screenshot();

    openMenuAt ({700, 40});
    click (rowPoint (aboutRow));
    const auto about = screenshot();
    EXPECT_FALSE (imageMatches (about, {0, 0, 1280, 295}, plate.crop ({0, 0, 1280, 295}), 2.0, 255)) << "About did not come to the front";
    click ({200, 200});
    EXPECT_TRUE (imageMatches (screenshot(), plate, 0.5, 255));

    openMenuAt ({700, 40});
    click (rowPoint (hostInfoRow));

    // On a busy machine the box may take a while to come up: wait for its
    // button (left of the menu, which fades out meanwhile).
    const vsthost::Rectangle button{600, 285, 80, 30};
    waitFor ([&]
             { return vsthost::compareImages (editor().screenshotOfScreen (button), plate.crop (button)).numDifferingPixels > 500; },
             std::chrono::milliseconds (10000));
    pump (std::chrono::milliseconds (500));
    const auto box = editor().screenshotOfScreen ({0, 0, 1600, 700});
    saveShot (box, "host-information");
    EXPECT_GT (vsthost::compareImages (box.crop ({0, 0, 1280, 324}), plate).numDifferingPixels, 2000) << "no box appeared";

    // Its one button, "OK", closes it: the box is centred on the editor, the button at its foot.
    // The plate must come back where the box was. Under heavy load JUCE's
    // Linux windows may miss the server's repaint request when the box goes:
    // a further request (as a window manager sends) must then bring it back.
    click ({640, 301});
    pump (std::chrono::milliseconds (500));
    editor().exposeAll();
    const bool closed = waitFor ([&]
                                 { return imageMatches (editor().screenshotOfScreen ({0, 0, 1280, 324}), plate, 0.5, 255); },
                                 std::chrono::milliseconds (10000));
    EXPECT_TRUE (closed) << "see " << saveShot (editor().screenshotOfScreen ({0, 0, 1600, 700}), "host-information-after-ok");
}

TEST_F (SettingsMenu, TheOnlineManualGoesToTheSystemOpenerAsOneArgument)
{
    // The opener is found on PATH: a stand-in records its arguments.
    const auto bin = homeFolder + "/bin";
    const auto log = homeFolder + "/opened.txt";
    std::filesystem::create_directories (bin);
    {
        std::ofstream script (bin + "/xdg-open");
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << log << "'; done\n";
    }
    std::filesystem::permissions (bin + "/xdg-open", std::filesystem::perms::owner_all);
    const std::string path = std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "";
    ::setenv ("PATH", (bin + ":" + path).c_str(), 1);

    openEditor();
    openMenuAt ({700, 40});
    click (rowPoint (openManualRow));
    EXPECT_TRUE (waitFor ([&]
                          { return std::filesystem::exists (log); }));
    const auto opened = readFile (log);
    EXPECT_EQ (std::count (opened.begin(), opened.end(), '\n'), 1) << opened;
    EXPECT_EQ (opened.rfind ("https://", 0), 0u) << opened;
    EXPECT_NE (opened.find ("/Orvanne_Kalvane_Manual.pdf\n"), std::string::npos) << opened;

    ::setenv ("PATH", path.c_str(), 1);
}

namespace
{

std::vector<std::string> filesUnder (const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ignored;

    for (const auto& entry : std::filesystem::recursive_directory_iterator (folder, ignored))
        names.push_back (entry.path().string());

    std::sort (names.begin(), names.end());
    return names;
}

// JUCE's own save dialog (no zenity or kdialog here) is 600 x 500, centred on
// the 2200 x 1300 screen of the fixture's server.
const Point dialogFileBox{1100, 837};
const Point dialogCancelButton{1257, 876};
const Point dialogSaveButton{1345, 876};

} // namespace

TEST_F (SettingsMenu, SavePresetWritesTheControlsThroughTheDialog)
{
    const auto target = homeFolder + "/Documents/my preset.txt";
    std::filesystem::create_directories (homeFolder + "/Documents");
    plugin->setParameter (parameterIndex (ORV::ParameterID::mode), 1.0f);

    openEditor();
    openMenuAt ({700, 40});
    click (rowPoint (savePresetRow));
    pump (std::chrono::milliseconds (800));
    saveShot (editor().screenshotOfScreen ({0, 0, 1600, 900}), "save-preset-dialog");

    ASSERT_TRUE (screen::click (dialogFileBox));
    ASSERT_TRUE (screen::xdotool ({"type", "--delay", "5", target}));
    pump (std::chrono::milliseconds (300));
    ASSERT_TRUE (screen::click (dialogSaveButton));
    EXPECT_TRUE (waitFor ([&]
                          { return std::filesystem::exists (target); },
                          std::chrono::milliseconds (4000)));
    EXPECT_EQ (readFile (target), "Preset for Kalvane\r\n\r\n"
                                  "Cell Select: 0\r\nVULevel: 1\r\nEmphasis: 0.8\r\nMix: 1\r\nMakeup: 0.5\r\nGain: 0.25\r\nPeak Rec: 0\r\n"
                                  "Power: 1 On\r\nPower: 1 On\r\nMode: 1 Limit\r\nExt Sidechain: 0 Off\r\n");
}

TEST_F (SettingsMenu, ACancelledOrOrphanedDialogWritesNothing)
{
    std::filesystem::create_directories (homeFolder + "/Documents");
    openEditor();
    const auto before = filesUnder (homeFolder);

    openMenuAt ({700, 40});
    click (rowPoint (savePresetRow));
    pump (std::chrono::milliseconds (800));
    ASSERT_TRUE (screen::click (dialogFileBox));
    ASSERT_TRUE (screen::xdotool ({"type", "--delay", "5", homeFolder + "/Documents/cancelled.txt"}));
    ASSERT_TRUE (screen::click (dialogCancelButton));
    pump (std::chrono::milliseconds (300));
    EXPECT_EQ (filesUnder (homeFolder), before) << "a cancelled dialog left a file";

    // The window closes while the dialog is open; answering afterwards does nothing.
    openMenuAt ({700, 40});
    click (rowPoint (savePresetRow));
    pump (std::chrono::milliseconds (800));
    ASSERT_TRUE (screen::click (dialogFileBox));
    ASSERT_TRUE (screen::xdotool ({"type", "--delay", "5", homeFolder + "/Documents/orphan.txt"}));
    closeEditor();
    pressKey ("Return");
    pump (std::chrono::milliseconds (500));
    EXPECT_EQ (filesUnder (homeFolder), before);

    // Likewise a popup whose editor went away.
    openEditor();
    openMenuAt ({700, 40});
    closeEditor();
    click (rowPoint (guiSizeRow));
    pressKey ("Return");
    pump (std::chrono::milliseconds (300));
    EXPECT_EQ (filesUnder (homeFolder), before);

    openEditor();
    EXPECT_GE (screenshot().countColours (64), 64);
}
