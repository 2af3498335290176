// The Driver page of the options menu: the driver profiles (the files
// "data\misc\<name>.ply") - renaming, switching, creating and deleting drivers - and the
// driver's number plate, seat side, units, brake help, gear shift and clutch
// preferences (the clutch for the gearbox of the car in question), driver
// figure and helmet skin.
#include "screens/options_local.h"
#include "screens/screens.h"

#include "core/base/car_table.h"
#include "core/base/config.h"
#include "core/base/file_helpers.h"
#include "core/base/file_list.h"
#include "core/base/frame_timing.h"
#include "core/base/game_state.h"
#include "core/base/input.h"
#include "core/base/log.h"
#include "core/base/player_profile.h"
#include "core/base/start_mode.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "net/player_changes.h"
#include "platform/files.h"
#include "presentation/driver_draw.h"
#include "presentation/humans.h"
#include "race/game_session.h"
#include "render/frame.h"
#include "render/view.h"
#include "ui/file_list_buttons.h"
#include "ui/file_picker.h"
#include "vehicle/car.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// Everything the Driver page keeps between frames, in one static record that DriverOptionsCreate
// resets and fills. The button handlers below work on it and on Player and PlayerProfile directly,
// so an edit takes effect at once and the rows show it when they are next built. The screen is
// embedded, so there can be one Driver page at a time, and resetting the record also wipes the
// Screen that callers point to.
struct DriverPageRecord {
    Screen screen;
    char nameAtOpening[32] = {};
    // 1 is the first start, with its own title, a language list and no key handling; 0 is the
    // ordinary options page, which also saves the options configuration when it closes.
    int mode = 0;
    int driverChanged = 0;
    int helmetChanged = 0;
    char plate[16] = {}; ///< as typed, up to 9 characters
    char prompt[96] = {};
    char gearboxLabel[96] = {};
    FileList drivers;   ///< the other drivers' profiles
    FileList languages; ///< the first start's interface languages (mode 1)
    // The preview: the figure entry shown (-1 none yet) and its pose, and the
    // helmet skin shown with its loaded texture.
    int bodyShown = -1;
    // Kept from frame to frame so that the figure holds one pose; UpdatePreview replaces it when
    // another figure is shown.
    std::vector<FixedTransform> pose;
    char helmetSkin[24] = {};
    // Empty until a texture has been loaded, which UpdatePreview takes as the sign to try the
    // load.
    char helmetTexture[24] = {};
};
DriverPageRecord driver; // alive from DriverOptionsCreate until its frame frees it

// The texts stand in the order of the stored values, so reordering a table would show existing
// profiles with the wrong choice. In kNoYes, for example, 0 is no and 1 is yes.
constexpr UiTextId kSeat[] = {TX_3a_rght_brk, TX_3a_left_brk};
constexpr UiTextId kSpeed[] = {TX_3a_brak_mph, TX_3a_brak_kmh};
constexpr UiTextId kPressure[] = {TX_3a_brak_psi, TX_3a_brak_bar};
constexpr UiTextId kNoYes[] = {TX_3a_smlnobrk, TX_3a_smlysbrk};
constexpr UiTextId kShiftModes[] = {TX_3a_shftauto, TX_3a_shftsequ, TX_3a_shftshft};

// A name whose path cannot be built counts as not existing. The name handlers therefore run
// UsableDriverName before they ask this.
bool ProfileExists(const char* name) {
    char path[300];
    return DataFilePath(path, sizeof path, "data\\misc", name, "ply") && platform::FileExists(path);
}

// The profile file of a driver; none for the unnamed driver of a first start.
std::string ProfileFile(const char* name) {
    char path[300];
    // An empty result also covers a path that does not fit, so callers test for empty before they
    // remove anything.
    if (!name[0] || !DataFilePath(path, sizeof path, "data\\misc", name, "ply")) return {};
    return platform::NativePath(path);
}

// Rebuilds the list from the files on disk and takes out the current driver, so it must run after
// Player.name has changed and the profile files are in their new state. Button indices from before
// the call no longer match the entries after it.
void FillDriverList() {
    FileListClear(driver.drivers);
    FileListScan(driver.drivers, "data\\misc\\*.ply", FileListByName, 24, nullptr, false, nullptr,
                 false);
    FileListRemove(driver.drivers, Player.name);
}

// The profile's plate is a fixed-width field that may be full and then has no terminator, so the
// page keeps a terminated copy for the button and the text entry. The terminator goes one past the
// field, so driver.plate must stay larger than Player.plate.
void TakePlate() {
    std::memcpy(driver.plate, Player.plate, sizeof Player.plate);
    driver.plate[sizeof Player.plate] = 0;
}

// A name typed for a driver: not empty and a plain file name. Shows why not.
bool UsableDriverName(Screen* screen, const char* text) {
    if (!text[0]) {
        OptionsMessage(screen, UiTexts[TX_3a_nosvnonm]);
        return false;
    }
    return NameFitsFileNameOrSay(text);
}

// Renames the current driver by saving the profile under the new name and then removing the old
// file. The rest of the profile is left as it is.
void DriverNameEntered(Screen* screen, const char* text, intptr_t) {
    if (!UsableDriverName(screen, text)) return;
    // Equal length plus a matching start is equality without regard to case. Changing "Bob" to
    // "BOB" therefore skips the check for an existing profile, which could otherwise find the
    // driver's own file and refuse the new spelling.
    bool same =
        std::strlen(text) == std::strlen(Player.name) && StartsWithNoCase(text, Player.name);
    if (!same && ProfileExists(text)) {
        OptionsMessage(screen, UiTexts[TX_3g_plyexist]);
        return;
    }
    // Must be worked out before Player.name is overwritten, since the path is built from that
    // name. It is empty for an unnamed driver, who has no old file to remove.
    std::string oldFile = ProfileFile(Player.name);
    BoundedCopy(Player.name, text, sizeof Player.name);
    SavePlayerProfile(); // the new file first: a failure keeps the old one
    std::string newFile = ProfileFile(Player.name);
    if (!oldFile.empty() && oldFile != newFile && platform::FileExists(newFile))
        platform::RemoveFile(oldFile);
    FillDriverList();
}

// Makes a listed driver the current one. The name is copied in first and the profile loaded after
// it; if the load fails, the error names the driver that was asked for and the previous name is
// put back.
void SwitchDriver(Screen*, int index) {
    if (index < 0 || index >= driver.drivers.count) return;
    // The current driver's settings are written before the load replaces them, while Player.name
    // still names their owner.
    SavePlayerProfile();
    char previous[sizeof Player.name];
    BoundedCopy(previous, Player.name, sizeof previous);
    // The name is copied out of the list here, before FillDriverList rebuilds the entries it comes
    // from.
    BoundedCopy(Player.name, driver.drivers.entries[index].name, sizeof Player.name);
    if (LoadPlayerProfile(0)) {
        driver.driverChanged = 1;
        TakePlate();
        FillDriverList();
        return;
    }
    UiMessageF(ColourError, "%s", NameForMessage(Player.name));
    BoundedCopy(Player.name, previous, sizeof Player.name);
}

// Serves two kinds of button: the current driver's own name, which AddProfileRows gives the index
// -1 and which opens a rename, and the other drivers' rows, whose index is an entry of
// driver.drivers to switch to.
void DriverProfileButton(Screen* screen, intptr_t, intptr_t index) {
    if (index != -1) {
        SwitchDriver(screen, int(index));
        return;
    }
    std::snprintf(driver.prompt, sizeof driver.prompt, UiTexts[TX_3g_newnamex],
                  NameForMessage(Player.name));
    OpenTextEntry(screen, DriverNameEntered, driver.prompt, 24, 0, Player.name, 0, DialogName,
                  nullptr);
}

// Unlike a rename, this makes no exception for the current driver's own name: a name that already
// has a profile file is refused, whatever its case where the file lookup ignores case.
void NewDriverEntered(Screen* screen, const char* text, intptr_t) {
    if (!UsableDriverName(screen, text)) return;
    if (ProfileExists(text)) {
        OptionsMessage(screen, UiTexts[TX_3g_plyexist]);
        return;
    }
    // The old driver is saved before the defaults replace the settings in memory. The new name
    // goes in after the defaults, so they cannot overwrite it, and the second save creates the new
    // driver's file.
    SavePlayerProfile();
    DefaultPlayerProfile();
    BoundedCopy(Player.name, text, sizeof Player.name);
    SavePlayerProfile();
    driver.driverChanged = 1;
    TakePlate();
    FillDriverList();
    LogPrintf("options: new driver %s", NameForMessage(Player.name));
}

void NewDriverButton(Screen* screen, intptr_t, intptr_t) {
    OpenTextEntry(screen, NewDriverEntered, UiTexts[TX_3g_enterply], 24, 0, "", 0, DialogName,
                  nullptr);
}

void DeleteDriverConfirmed(Screen* screen, intptr_t, intptr_t) {
    // The list leaves out the current driver, so a count of 0 means that nobody is left to switch
    // to.
    if (driver.drivers.count == 0) return; // a driver is never left without a name
    std::string file = ProfileFile(Player.name);
    if (!file.empty()) platform::RemoveFile(file);
    Player.name[0] = 0; // nothing is saved under the deleted name
    // Entry 0 is the first of the other drivers. SwitchDriver saves before it loads, which is why
    // the name had to be cleared above: otherwise the file just removed would be written again.
    SwitchDriver(screen, 0);
}

void DeleteDriverButton(Screen* screen, intptr_t, intptr_t) {
    OpenConfirm(screen, DeleteDriverConfirmed, UiTexts[TX_3g_dlselply], "", 0, 0, 0);
}

void DriverPlateEntered(Screen*, const char* text, intptr_t) {
    BoundedCopy(driver.plate, text, sizeof driver.plate);
    size_t n = std::strlen(text);
    if (n > sizeof Player.plate) n = sizeof Player.plate;
    std::memset(Player.plate, 0, sizeof Player.plate);
    std::memcpy(Player.plate, text, n);
}

void DriverPlateButton(Screen* screen, intptr_t, intptr_t) {
    OpenTextEntry(screen, DriverPlateEntered, UiTexts[TX_3a_numplate], 9, 0, driver.plate, 0,
                  DialogAnyText, nullptr);
}

void HelmetSkinChosen(Screen*, const char* name, int) {
    // The picker lists files matching "HEL_*", and the profile stores the name without those four
    // characters: "HEL_red" becomes "red". A name of four characters or fewer would leave nothing
    // to store.
    if (std::strlen(name) <= 4) return;
    BoundedCopy(PlayerProfile.helmetSkin, name + 4, sizeof PlayerProfile.helmetSkin);
    driver.helmetChanged = 1;
}

void HelmetSkinButton(Screen* screen, intptr_t, intptr_t) {
    ShowFilePicker(screen, HelmetSkinChosen, "data\\skins\\HEL_*.jpg", UiTexts[TX_3a_sel_skin], 20,
                   nullptr, false, nullptr);
}

// The auto-clutch flag that a gearbox uses; null for the paddle shift
// gearbox, whose clutch is always automatic.
int* AutoClutchFlag(int gearbox) {
    PlayerProfileData& p = PlayerProfile;
    switch (gearbox) {
    // An H-pattern gearbox has two separate flags: one for a wheel with a real shifter, the other
    // for a wheel in any other shift mode and for mouse or keyboard. Changing the controls or the
    // shift mode can therefore change which flag the row edits.
    case GearboxHPattern:
        return Config.controlType == 1 && p.gearShiftMode == GearShiftShifter
                   ? &p.autoClutchHShifter
                   : &p.autoClutchHSequential;
    case GearboxMotorbike:
    case GearboxSequential:
    case GearboxSequentialCut:
        return &p.autoClutchSequential;
    default:
        return nullptr;
    }
}

// Handler of the two arrows under the figure; their button values, 0 and 1, arrive as the
// direction. Holding Ctrl and Shift lets the step stop at figures that are not marked selectable.
void DriverBodyStep(Screen*, intptr_t, intptr_t up) {
    const int count = int(Humans.entries.size());
    if (count == 0) return;
    std::vector<int32_t> flags(static_cast<size_t>(count));
    // StepDriverBody works on a bare array of flags, independent of the figure table, so the flags
    // are copied out in the same order and an index means the same figure in both.
    for (int i = 0; i < count; ++i) flags[size_t(i)] = Humans.entries[size_t(i)].flags;
    PlayerProfile.driverFigure =
        StepDriverBody(PlayerProfile.driverFigure, up != 0, Input.ctrlHeld && Input.shiftHeld,
                       flags.data(), count);
}

// Settings for the gearbox of the car in question while gears are not
// changed automatically: its name and its auto-clutch flag.
void AddGearboxRows(Screen* screen, float y) {
    PlayerProfileData& p = PlayerProfile;
    const bool wheel = Config.controlType == 1;
    // Automatic gears are stored in two places: as one of the three shift modes for a wheel, and
    // as a yes/no value for mouse and keyboard.
    const bool automatic = wheel ? p.gearShiftMode == GearShiftAuto : p.autoGearsMouseKb != 0;
    const int gearbox = CurrentGearboxType();
    if (automatic || gearbox == 0) return;
    std::snprintf(driver.gearboxLabel, sizeof driver.gearboxLabel, UiTexts[TX_3g_set_sh_x],
                  GearboxTypeName(gearbox));
    const RowLayout& l = CurrentRowLayout();
    ButtonAdd(nullptr, l.labelLeft, y, l.valueRight, y + l.rowHeight, 0, driver.gearboxLabel, 0, 0,
              LabelLeft, &InterfaceColours.titleGrey, nullptr);
    // The row edits the profile through the pointer. Without a flag the same place shows a fixed
    // yes that cannot be changed.
    if (int* flag = AutoClutchFlag(gearbox))
        AddOptionRow(screen, UiTexts[TX_3a_autoclch], y + 0.05f, flag, 2, kNoYes, nullptr, nullptr);
    else
        AddInfoRow(screen, UiTexts[TX_3a_autoclch], y + 0.05f, UiTexts[TX_3a_smlysbrk], nullptr);
}

// Takes y as the top of the first row and leaves it just below the last button, so the rows that
// follow move down as the list of other drivers grows.
void AddProfileRows(Screen* screen, float& y) {
    const RowLayout& l = CurrentRowLayout();
    AddRowLabel(UiTexts[TX_3a_plyrname], y);
    ButtonAdd(screen, l.valueLeft, y, l.valueRight, y + l.rowHeight, -1, Player.name, 0, 0,
              ButtonText, &InterfaceColours.textString, DriverProfileButton);
    y += 0.075f;
    AddRowLabel(UiTexts[TX_3g_otherply], y);
    // With no other driver, the button for a new one takes the whole width and there is no delete
    // button; otherwise the two share the row below the list.
    if (driver.drivers.count == 0) {
        ButtonAdd(screen, l.valueLeft, y, l.valueRight, y + l.rowHeight, 0, UiTexts[TX_3g_adnewply],
                  0, 0, ButtonText, &InterfaceColours.bigText, NewDriverButton);
        y += l.rowHeight;
    } else {
        y = FileListAddButtons(driver.drivers, screen, DriverProfileButton, l.valueLeft,
                               l.valueRight, y, l.rowHeight, 6, -1);
        float middle = (l.valueLeft + l.valueRight) / 2;
        ButtonAdd(screen, l.valueLeft, y, middle, y + l.rowHeight, 0, UiTexts[TX_3a_new_butt], 0, 0,
                  ButtonText, &InterfaceColours.bigText, NewDriverButton);
        ButtonAdd(screen, middle, y, l.valueRight, y + l.rowHeight, 0, UiTexts[TX_3a_del_butt], 0,
                  0, ButtonText, &InterfaceColours.bigText, DeleteDriverButton);
        y += l.rowHeight;
    }
}

void AddDrivingRows(Screen* screen, float y);
void AddLanguageRows(Screen* screen, float top);

void AddDriverRows(Screen* screen) {
    const RowLayout& l = CurrentRowLayout();
    float y = -0.75f;
    AddProfileRows(screen, y);
    y += 0.075f;
    AddRowLabel(UiTexts[TX_3a_numplate], y);
    ButtonAdd(screen, l.valueLeft, y, l.valueRight, y + l.rowHeight, 0, driver.plate, 0, 0,
              ButtonText, &InterfaceColours.textString, DriverPlateButton);
    PlayerProfileData& p = PlayerProfile;
    AddOptionRow(screen, UiTexts[TX_3a_poschoos], y + 0.05f, &p.driverPosition, 2, kSeat, nullptr,
                 nullptr);
    AddOptionRow(screen, UiTexts[TX_3a_speedcho], y + 0.1f, &p.speedDisplay, 2, kSpeed, nullptr,
                 nullptr);
    AddOptionRow(screen, UiTexts[TX_3a_pressure], y + 0.15f, &p.pressureDisplay, 2, kPressure,
                 nullptr, nullptr);
    // The first start offers the interface languages in place of the
    // driving preferences.
    if (driver.mode == 1) {
        // The languages start 0.275 below the number plate row, the driving rows 0.225 below it;
        // both leave room for the three option rows at 0.05, 0.1 and 0.15.
        AddLanguageRows(screen, y + 0.15f + 0.125f);
    } else {
        AddDrivingRows(screen, y + 0.15f + 0.075f);
    }
    const UiColour* text = &InterfaceColours.textUnselected;
    ButtonAddText(screen, 0.5f, 0.42f, 0.65f, 0.47f, 0, "\x8B", 0, 0, ButtonText, text,
                  DriverBodyStep);
    ButtonAddText(screen, 0.65f, 0.42f, 0.8f, 0.47f, 1, "\x9B", 0, 0, ButtonText, text,
                  DriverBodyStep);
    ButtonAdd(screen, 0.5f, 0.495f, 0.8f, 0.545f, 0, PlayerProfile.helmetSkin, 0, 0, ButtonText,
              &InterfaceColours.textString, HelmetSkinButton);
}

void AddDrivingRows(Screen* screen, float y) {
    PlayerProfileData& p = PlayerProfile;
    // Control type 1 is the wheel. It has its own brake help and shift settings, so the same rows
    // edit different profile fields depending on the controls in use.
    bool wheel = Config.controlType == 1;
    AddOptionRow(screen, UiTexts[TX_3a_hlpbrake], y,
                 wheel ? &p.brakeHelpWheel : &p.brakeHelpMouseKb, 2, kNoYes, nullptr, nullptr);
    if (wheel)
        AddChoiceRow(screen, UiTexts[TX_3a_shifttyp], y + 0.05f, &p.gearShiftMode, 3, kShiftModes,
                     nullptr, nullptr, 0);
    else
        AddOptionRow(screen, UiTexts[TX_3a_autogear], y + 0.05f, &p.autoGearsMouseKb, 2, kNoYes,
                     nullptr, nullptr);
    AddGearboxRows(screen, y + 0.1f);
}

void DriverLanguageChosen(Screen*, intptr_t, intptr_t entry) {
    // The handler checks the mode as well as the index, because the language list is filled in
    // mode 1 only.
    if (driver.mode != 1 || entry < 0 || entry >= driver.languages.count) return;
    SelectLanguage(driver.languages.entries[size_t(entry)].name);
    SetTranslationCodePage();
    LogPrintf("driver: language %s", driver.languages.entries[size_t(entry)].name);
}

// The languages in columns of a third of them each, 0.35 apart from x -0.65,
// one every 0.06 from y: a button with the language's own name (its file name
// while Ctrl and Shift are held; the current language lit) and its flag.
void AddLanguageRows(Screen* screen, float top) {
    const int count = driver.languages.count;
    if (count == 0) return;
    const float rowHeight = CurrentRowLayout().rowHeight;
    // The flag is 1.5 times as wide as the row is high, corrected for the screen's aspect. The
    // width leaves the text at least 0.1; at its usual minimum of 0.34, neighbouring columns are
    // 0.01 apart.
    const float flag = 1.5f * rowHeight / Frame.aspect, width = std::max(flag + 0.1f, 0.34f);
    // Rounds a third of the count up. Ten languages give (10 - 1) / 3 + 1 = 4 per column, so the
    // columns hold 4, 4 and 2, and entry 5 lands in column 1, row 1.
    const int perColumn = (count - 1) / 3 + 1;
    const char* current = LanguageName[0] ? LanguageName : "English";
    for (int i = 0; i < count; ++i) {
        const FileListEntry& e = driver.languages.entries[size_t(i)];
        const float x = -0.65f + 0.35f * float(i / perColumn);
        const float y = top + 0.06f * float(i % perColumn);
        const bool selected = strcasecmp(e.name, current) == 0;
        const char* text = Input.ctrlHeld && Input.shiftHeld ? e.name : e.displayName;
        ButtonAdd(screen, x, y, x + width - flag, y + rowHeight, i, text, 0, 0, ButtonText,
                  selected ? &InterfaceColours.textSelected : &InterfaceColours.textUnselected,
                  DriverLanguageChosen);
        ButtonAdd(screen, x + width - flag, y, x + width, y + rowHeight, i, nullptr,
                  FileListLanguageIndex(e.name) + 1, 0, IconButton, nullptr, DriverLanguageChosen);
    }
}

// A new figure or helmet skin takes its pose or paint; the figure index
// wraps to the first figure when out of range, and its stored pose is picked
// with the frame seed, never a race's generator.
void UpdatePreview() {
    const int count = int(Humans.entries.size());
    int body = PlayerProfile.driverFigure;
    if (body < 0 || body >= count) body = 0;
    // bodyShown starts at -1, which no corrected index equals, so the first frame picks a pose.
    // Later frames keep it until the figure changes.
    if (body != driver.bodyShown) {
        driver.bodyShown = body;
        driver.pose = DriverFigurePose(body, unsigned(Timing.seed));
    }
    // The empty texture name keeps the load being tried on later frames, so a page opened while
    // there is no device still gets its helmet once there is one.
    if (std::strcmp(driver.helmetSkin, PlayerProfile.helmetSkin) != 0 || !driver.helmetTexture[0]) {
        BoundedCopy(driver.helmetSkin, PlayerProfile.helmetSkin, sizeof driver.helmetSkin);
        if (DeviceExists())
            LoadDriverHelmet(driver.helmetSkin, driver.helmetTexture, sizeof driver.helmetTexture);
    }
}

// The figure above its arrows at the page's right, on a menu background.
void DrawPreview() {
    if (CurrentScreenMode() != 0 || StartMode.dedicated != kDedicatedNo) return;
    UpdatePreview();
    // The centre 0.65 is the middle of the two arrow buttons, which run from 0.5 to 0.8.
    Preview.centreX = 0.65f;
    Preview.centreY = 0.0f;
    Preview.widthFraction = 0.4f;
    Preview.heightFraction = 0.6f;
    DrawDriverPreview(driver.bodyShown, driver.pose,
                      driver.helmetTexture[0] ? driver.helmetTexture : nullptr);
}

// Runs the page for one frame. Once alive is 0 it closes the page instead: it sends the changes,
// saves, empties the record and returns null.
Screen* DriverOptionsFrame(Screen* screen) {
    if (!screen->alive) {
        // The other peers learn of the driver's changes; a refused change
        // (a guest connecting, a name another driver has) keeps the page.
        if (!SendPlayerChanges() && Input.exitState == ExitRunning) {
            // Setting alive again cancels the closing, and the page is drawn from the next frame
            // on. While the program is exiting this branch is not taken, so a refusal cannot hold
            // up the exit.
            screen->alive = 1;
            return screen;
        }
        SendOwnPlayerFlags();
        if (driver.mode == 0) SaveOptionsConfiguration();
        FileListClear(driver.drivers);
        FileListClear(driver.languages);
        // This also resets the Screen that the parameter points to, so nothing may use it after
        // this line.
        driver = DriverPageRecord{};
        return nullptr;
    }
    if (OptionsPageBegin(screen, UiTexts[driver.mode == 1 ? TX_3a_wlcm_tvn : TX_3a_tit_plyr], 6)) {
        AddDriverRows(screen);
        DrawPreview();
    }
    return screen;
}

// On the first start keys are dropped, so the default key handling cannot act on that page.
void DriverOptionsKey(Screen* screen, int key) {
    if (driver.mode == 0) ScreenDefaultKey(screen, key);
}

} // namespace

// Walks from index in one direction, wrapping at both ends, to the next figure whose flag bit 0 is
// set, or simply to the next one when any is set. With 5 figures, a step down from 0 gives (0 + 5
// - 1) % 5 = 4.
int StepDriverBody(int index, bool up, bool any, const int32_t* flags, int count) {
    if (count <= 0) return index;
    int body = index;
    // The last of the count tries comes back to a valid starting figure, so every figure is looked
    // at once and the loop ends even if none is selectable.
    for (int tries = 0; tries < count; ++tries) {
        body = up ? (body + 1) % count : (body + count - 1) % count;
        // A negative index can leave a negative remainder: going up from -7 with 5 figures gives
        // -6 % 5 = -1, which becomes 4.
        if (body < 0) body += count;
        if (any || (flags[body] & 1)) return body;
    }
    return index; // no selectable body: the figure stays
}

// During a game the player's own car decides. Without a game, without an own car, or with a car
// code the table does not know, the car selected in the configuration does. A result of 0 makes
// AddGearboxRows show nothing.
int CurrentGearboxType() {
    if (CurrentGame) {
        if (const Car* car = GameOwnCar()) {
            const int row = CarIndexFromShort(car->carCode);
            if (row >= 0) return CarNameTable[row].gearbox;
        }
    }
    return CarGearboxType(Config.selectedCar);
}

const char* GearboxTypeName(int gearbox) {
    switch (gearbox) {
    case GearboxHPattern:
        // The same wheel-and-shifter test as in AutoClutchFlag. The two must agree, or the label
        // would name one way of shifting while the row below edits the clutch flag of the other.
        return UiTexts[Config.controlType == 1 && PlayerProfile.gearShiftMode == GearShiftShifter
                           ? TX_3h_box_hpat
                           : TX_3h_seq_hpat];
    case GearboxMotorbike:
        return UiTexts[TX_3h_box_bike];
    case GearboxSequential:
        return UiTexts[TX_3h_box_sequ];
    case GearboxSequentialCut:
        return UiTexts[TX_3h_box_seqi];
    default:
        return UiTexts[TX_3h_box_semi];
    }
}

Screen* DriverOptionsCreate(Screen* parent, int mode) {
    // The reset comes first because everything after it fills the record; ShowScreen comes last,
    // when the plate and the lists are ready to be drawn.
    driver = DriverPageRecord{};
    driver.mode = mode;
    InitScreen(&driver.screen, parent, DriverOptionsFrame, DriverOptionsKey, ScreenDefaultMouse,
               mode == 1 ? "garage" : nullptr, 1);
    BoundedCopy(driver.nameAtOpening, Player.name, sizeof driver.nameAtOpening);
    TakePlate();
    FillDriverList();
    if (mode == 1) {
        FileListScan(driver.languages, "data\\language\\*.txt", FileListByName, 64, "help", false,
                     nullptr, false);
        FileListReadLanguageNames(driver.languages);
    }
    ShowScreen(&driver.screen);
    return &driver.screen;
}
