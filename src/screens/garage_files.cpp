// The garage's setups and colours: the two lists, selecting and loading,
// saving pending changes, the file operations with their refusals, the skin
// picker and the colour slots of the car model. Built-in setups and colour
// schemes can be chosen but never changed: an edit made while one is
// selected is undone at once and the player is told how to make his own.
//
// Personal files are "data\setups\<code>_<name>.set" and
// "data\colours\<code>_<name>.col"; names are typed into boxes of 15
// characters. Every file is written whole (into a file beside it, then
// renamed over it), and a rename never replaces an existing file.

#include "screens/garage_local.h"
#include "screens/race_front.h"

#include "core/base/car_table.h"
#include "core/base/config.h"
#include "core/base/file_helpers.h"
#include "core/base/log.h"
#include "core/base/message_colours.h"
#include "core/base/player_profile.h"
#include "core/base/tagged_stream.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "platform/files.h"
#include "presentation/chosen_setup.h"
#include "presentation/skins.h"
#include "ui/buttons.h"
#include "ui/colours.h"
#include "ui/dialogs.h"
#include "ui/file_list_buttons.h"
#include "ui/file_picker.h"
#include "ui/messages.h"
#include "ui/rows.h"
#include "vehicle/car.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// The setups list shows at most this many rows at once, built-in and personal together; a longer
// list gets a scroll bar.
constexpr int kSetupRows = 20;
// Shared between the swatch rows of the built-in schemes and the personal files below them, so
// more schemes leave fewer file rows.
constexpr int kColourRowsInAll = 15;
constexpr float kRow = 0.05f;
constexpr float kSetupsLeft = 0.5f, kSetupsRight = 0.95f, kListTop = -0.78f;
constexpr float kColoursLeft = -0.98f, kColoursRight = -0.62f;

// A skin the picker handed over, taken by the next frame (the picker is
// still the garage's child while it hands it over).
char pickedSkin[64] = {};
// Tells TakePickedSkin what the pick is for: true makes a new colours file named after the skin,
// false only puts the skin into the edited colours. OpenSkinPicker sets it before the picker
// shows.
bool pickedForNew = false;

// False when there is no car code or the path does not fit. snprintf returns the length it wanted
// to write, so n >= size means the text was cut; out is filled even then, and callers must test
// the result before using it.
bool SetupPath(char* out, size_t size, const char* name) {
    int n = std::snprintf(out, size, "data\\setups\\%s_%s.set", Garage.carCode, name);
    return Garage.carCode[0] && n > 0 && size_t(n) < size;
}

bool ColoursPath(char* out, size_t size, const char* name) {
    int n = std::snprintf(out, size, "data\\colours\\%s_%s.col", Garage.carCode, name);
    return Garage.carCode[0] && n > 0 && size_t(n) < size;
}

// Returns nothing, so that a failing save can report and leave in one statement: return
// CouldNotSave(path).
void CouldNotSave(const char* path) {
    char line[160];
    std::snprintf(line, sizeof line, "Could not save file : %s", ShownPath(path).c_str());
    UiMessageError(line);
    LogLine(line);
}

void Notice(const char* text) {
    MessageAdd(text, ColourInfo);
    LogPrintf("garage: %s", text);
}

// Index -1 stands for a personal setup, found by Config.setupName; 0 and above is a place in the
// car's built-in list. The colours use the same scheme.
bool PersonalSetupSelected() {
    return Config.setupIndex == -1;
}

bool PersonalColoursSelected() {
    return Config.coloursIndex == -1;
}

// Edits reach the car only here. Until this runs, car->setup still holds the last accepted values,
// which is what RefuseSetupEdit restores from.
void ApplyEditedSetup() {
    Car* car = Garage.car;
    if (!car) return;
    // Done before the copy, so the edited setup and the car's setup receive the same symmetric
    // values.
    if (Garage.editedSetup.flags & SetupSymmetric) SymmetriseCarSetup(Garage.editedSetup);
    car->setup = Garage.editedSetup;
    car->setupIndex = -1;
    ApplyCarSetup(*car, 0);
}

// The built-in choice stays as it was: the page's edit is undone.
void RefuseSetupEdit() {
    if (Garage.car) Garage.editedSetup = Garage.car->setup;
    // The undo above happens in any case; only the message is held back while a child screen lies
    // over the garage.
    if (Garage.screen.child) return;
    GarageMessage(Garage.setupFiles.count > 0
                      ? "Can't change [default] - select a personal setup"
                      : "To create a personal setup, press 'New setup' button");
}

void RefuseColoursEdit() {
    if (Garage.car) Garage.editedColours = Garage.car->colour;
    if (Garage.screen.child) return;
    GarageMessage(Garage.colourFiles.count > 0
                      ? "Can't change [default] - select personal colours"
                      : "To create personal colours, press 'New colours' button");
}

// The car takes the edit at once, but the file does not: it stays pending until SaveSetupIfChanged
// runs or UndoSetup throws it away.
void SetupChangedNow() {
    Garage.setupChanged = 1;
    ApplyEditedSetup();
}

// ---- setups

void SelectBuiltInSetup(Screen*, intptr_t, intptr_t index) {
    // Must come before Config changes. The save builds its path from Config.setupName and does
    // nothing unless the index is -1, and LoadSelectedSetup below clears the pending flag, so a
    // later save would lose the edit.
    SaveSetupIfChanged();
    Config.setupIndex = int(index);
    Config.setupName[0] = 0;
    LoadSelectedSetup();
}

void SelectPersonalSetup(Screen*, intptr_t, intptr_t entry) {
    // The entry counts personal files only; DrawSetupsList has already taken off the built-in
    // rows.
    if (entry < 0 || entry >= Garage.setupFiles.count) return;
    const char* name = PersonalName(Garage.setupFiles.entries[size_t(entry)].name);
    // A name cut to fit Config.setupName would lead to the path of another file, so it is refused
    // before anything changes.
    if (std::strlen(name) >= sizeof Config.setupName) return GarageMessage("Name is too long");
    SaveSetupIfChanged();
    Config.setupIndex = -1;
    // The name still points into the file list here, so the list must not be rescanned before this
    // copy.
    BoundedCopy(Config.setupName, name, sizeof Config.setupName);
    LoadSelectedSetup();
}

void NewSetupEntered(Screen*, const char* text, intptr_t) {
    if (!text[0]) return GarageMessage("Can't create unnamed setup");
    if (const char* problem = TypedNameProblem(text, true)) return GarageMessage(problem);
    char path[96];
    if (!SetupPath(path, sizeof path, text)) return;
    if (FileExists(path)) return GarageMessage("Name is already used");
    // A pending edit belongs to the setup still selected and is written under that name first. The
    // new file then starts from the same edited values.
    SaveSetupIfChanged();
    // Config is touched only after the file is written, so a failed save leaves the old setup
    // selected.
    if (!SaveCarSetup(Garage.editedSetup, path)) return CouldNotSave(path);
    LogPrintf("garage: setup %s written", text);
    Config.setupIndex = -1;
    BoundedCopy(Config.setupName, text, sizeof Config.setupName);
    Garage.setupsFirstRow = 0;
    // Page 0 is left only when the car has at most one variant: with three variants the player
    // stays on page 0, while from page 1 he goes to page 2 in either case.
    const bool oneConfiguration = !Garage.car || Garage.car->variants.size() <= 1;
    if (GaragePage == 1 || (GaragePage == 0 && oneConfiguration)) GaragePage = 2;
    LoadSelectedSetup();
    RescanGarageFiles();
}

void NewSetup(Screen* screen, intptr_t, intptr_t) {
    OpenTextEntry(screen, NewSetupEntered, "Enter name of new setup", kTypedNameBytes, 0, "", 0,
                  DialogAnyText, nullptr);
}

// Nothing is saved on this path: the selected setup is read again and replaces the edited values.
void UndoSetup(Screen*, intptr_t, intptr_t) {
    Garage.setupChanged = 0;
    LoadSelectedSetup();
}

void DeleteSetupConfirmed(Screen*, intptr_t, intptr_t) {
    char path[96];
    if (!SetupPath(path, sizeof path, Config.setupName)) return;
    // When the file cannot be removed, the selection and any pending edit stay as they were.
    if (!platform::RemoveFile(path)) return GarageMessage("The setup could not be deleted");
    LogPrintf("garage: setup %s deleted", Config.setupName);
    Garage.setupChanged = 0;
    Garage.setupsFirstRow = 0;
    // With its file gone the personal choice cannot stand, so the first built-in setup takes over
    // and the stored name is emptied.
    Config.setupIndex = 0;
    Config.setupName[0] = 0;
    LoadSelectedSetup();
    RescanGarageFiles();
}

void DeleteSetup(Screen* screen, intptr_t, intptr_t) {
    OpenConfirm(screen, DeleteSetupConfirmed, "Delete setup?", Config.setupName, 0, 0, 0);
}

// The setup stays selected throughout. A pending edit also stays pending and is later saved under
// the new name, because SetupPath is given Config.setupName at the time of saving.
void RenameSetupEntered(Screen*, const char* text, intptr_t) {
    if (!text[0]) return GarageMessage("Can't create unnamed setup");
    if (const char* problem = TypedNameProblem(text, true)) return GarageMessage(problem);
    char from[96], to[96];
    if (!SetupPath(from, sizeof from, Config.setupName) || !SetupPath(to, sizeof to, text)) return;
    if (FileExists(to)) return GarageMessage("Name is already used");
    // The rename never replaces a file: the old name stays when it fails.
    if (platform::RenameFile(from, to)) {
        LogPrintf("garage: setup %s renamed %s", Config.setupName, text);
        BoundedCopy(Config.setupName, text, sizeof Config.setupName);
    } else {
        LogPrintf("garage: setup %s not renamed", Config.setupName);
    }
    RescanGarageFiles();
}

void RenameSetup(Screen* screen, intptr_t, intptr_t) {
    OpenTextEntry(screen, RenameSetupEntered, "Enter new name for setup", kTypedNameBytes, 0,
                  Config.setupName, 0, DialogAnyText, nullptr);
}

// The button's value arrives as byName, 1 for name and 0 for date. Bit 2 of editorOptions keeps
// the order for setups; it shows only after the rescan, which reads the bit again.
void SortSetups(Screen*, intptr_t, intptr_t byName) {
    Config.editorOptions = byName ? Config.editorOptions | 2 : Config.editorOptions & ~2;
    RescanGarageFiles();
}

// Colours use bit 16, so the two lists are sorted independently.
void SortColours(Screen*, intptr_t, intptr_t byName) {
    Config.editorOptions = byName ? Config.editorOptions | 16 : Config.editorOptions & ~16;
    RescanGarageFiles();
}

// ---- colours

void SelectBuiltInColours(Screen*, intptr_t, intptr_t scheme) {
    // Saved while Config still names the old colours, for the same reason as in
    // SelectBuiltInSetup.
    SaveColoursIfChanged();
    Config.coloursIndex = int(scheme);
    Config.coloursName[0] = 0;
    // The choice is kept twice: in Config for the garage as it stands, and in the player's entry
    // for this car, when there is one. Both must change together.
    if (PlayerCarEntry* entry = PlayerCarSettingsByCode(Garage.carCode)) {
        entry->colourIndex = int32_t(scheme);
        entry->colourName[0] = 0;
    }
    LoadSelectedColours();
}

void SelectColoursRow(Screen*, intptr_t, intptr_t entry) {
    if (entry < 0 || entry >= Garage.colourFiles.count) return;
    const char* name = PersonalName(Garage.colourFiles.entries[size_t(entry)].name);
    if (std::strlen(name) >= sizeof Config.coloursName) return GarageMessage("Name is too long");
    // The save comes first, while Config still names the old file; SelectPersonalColours then
    // replaces the name that the save's path is built from.
    SaveColoursIfChanged();
    SelectPersonalColours(name);
    LoadSelectedColours();
}

// The skin's name serves as both the file name and the skin stored inside it. The rest is copied
// from the edited colours, except for the four colour slots, which start out grey.
void WriteNewColours(const char* skin) {
    char path[96];
    if (!ColoursPath(path, sizeof path, skin)) return;
    SaveColoursIfChanged();
    // Works on a copy, so a failed save leaves the edited colours untouched.
    ColourConfig colours = Garage.editedColours;
    BoundedCopy(colours.name, skin, sizeof colours.name);
    for (int i = 0; i < 4; ++i) colours.colours[i] = RgbColour4{160, 160, 160, 0};
    if (!SaveColourConfig(colours, path)) return CouldNotSave(path);
    LogPrintf("garage: colours %s written", skin);
    // LoadSelectedColours sets this again from the car, but returns early when there is no car;
    // then this assignment is what keeps the edited colours in step with the new file.
    Garage.editedColours = colours;
    SelectPersonalColours(skin);
    Garage.coloursFirstRow = 0;
    GaragePage = 1;
    LoadSelectedColours();
    RescanGarageFiles();
}

void OverwriteColoursConfirmed(Screen*, intptr_t, intptr_t) {
    WriteNewColours(PersonalName(pickedSkin));
}

// A skin picked for new colours: an existing personal colours file of that
// name is only replaced when the player says so.
void TakeNewColoursSkin(Screen* screen) {
    if (std::strlen(pickedSkin) < 5) return GarageMessage("Can't create unnamed colours");
    const char* skin = PersonalName(pickedSkin);
    char path[96];
    if (!ColoursPath(path, sizeof path, skin)) return;
    if (FileExists(path)) {
        LogPrintf("garage: colours %s exist", skin);
        OpenConfirm(screen, OverwriteColoursConfirmed, "Replace colours?", skin, 0, 0, 0);
        return;
    }
    WriteNewColours(skin);
}

void TakeSkinForColours() {
    if (std::strlen(pickedSkin) < 5) return;
    // Only the skin's name changes; the colour slots keep their values. The change is pending like
    // any other edit until SaveColoursIfChanged writes it.
    BoundedCopy(Garage.editedColours.name, PersonalName(pickedSkin),
                sizeof Garage.editedColours.name);
    Garage.coloursChanged = 1;
    // A count of 1 asks for a quicker refresh than the 8 used for colour changes. A countdown
    // already running is left alone.
    if (Garage.skinRefreshCountdown == 0) Garage.skinRefreshCountdown = 1;
}

void SkinPicked(Screen*, const char* name, int);

// The picker over the car's compressed skins, and its painted ones too when
// painted is set.
void ShowSkinPicker(Screen* screen, bool painted) {
    // Both patterns are limited to the current car: with code AB they become
    // data\skins_dds\AB_*.dds and data\skins\AB_*.jpg. The second is handed over only when painted
    // is set.
    char dds[64], jpg[64];
    std::snprintf(dds, sizeof dds, "data\\skins_dds\\%s_*.dds", Garage.carCode);
    std::snprintf(jpg, sizeof jpg, "data\\skins\\%s_*.jpg", Garage.carCode);
    ShowFilePicker(screen, SkinPicked, dds, "Select Skin", 20, nullptr, false,
                   painted ? jpg : nullptr);
}

void SkinPicked(Screen*, const char* name, int) {
    BoundedCopy(pickedSkin, name, sizeof pickedSkin);
}

// No name is typed for new colours: the picked skin supplies it, and TakePickedSkin carries on
// once the picker has closed.
void NewColours(Screen* screen, intptr_t, intptr_t) {
    OpenSkinPicker(screen, true);
}

void UndoColours(Screen*, intptr_t, intptr_t) {
    Garage.coloursChanged = 0;
    LoadSelectedColours();
}

void DeleteColoursConfirmed(Screen*, intptr_t, intptr_t) {
    char path[96];
    if (!ColoursPath(path, sizeof path, Config.coloursName)) return;
    if (!platform::RemoveFile(path)) return GarageMessage("The colours could not be deleted");
    LogPrintf("garage: colours %s deleted", Config.coloursName);
    Garage.coloursChanged = 0;
    Garage.coloursFirstRow = 0;
    Config.coloursIndex = 0;
    Config.coloursName[0] = 0;
    // The car's own entry in the player's settings records the colours too, so the choice is
    // cleared there as well as in Config.
    ClearCarColourChoice(PlayerCarSettingsByCode(Garage.carCode));
    LoadSelectedColours();
    RescanGarageFiles();
}

void DeleteColours(Screen* screen, intptr_t, intptr_t) {
    OpenConfirm(screen, DeleteColoursConfirmed, "Delete colours?", Config.coloursName, 0, 0, 0);
}

void RenameColoursEntered(Screen*, const char* text, intptr_t) {
    if (!text[0]) return GarageMessage("Can't create unnamed colours");
    if (const char* problem = TypedNameProblem(text, false)) return GarageMessage(problem);
    char from[96], to[96];
    if (!ColoursPath(from, sizeof from, Config.coloursName) || !ColoursPath(to, sizeof to, text))
        return;
    if (FileExists(to)) return GarageMessage("Name is already used");
    // The index is already -1, but SelectPersonalColours also puts the new name into the car's
    // entry, which would otherwise keep the old one.
    if (platform::RenameFile(from, to))
        SelectPersonalColours(text);
    else
        LogPrintf("garage: colours %s not renamed", Config.coloursName);
    RescanGarageFiles();
}

void RenameColours(Screen* screen, intptr_t, intptr_t) {
    OpenTextEntry(screen, RenameColoursEntered, "Enter new name for colours", kTypedNameBytes, 0,
                  Config.coloursName, 0, DialogAnyText, nullptr);
}

// ---- drawing

void ListButton(Screen* screen, float left, float top, float right, intptr_t value,
                const char* text, bool lit, ButtonCallback callback) {
    ButtonAdd(screen, left, top, right, top + kRow, value, text, 0, 0, ButtonPlain,
              lit ? &InterfaceColours.buttonGreen : &InterfaceColours.buttonCol, callback);
}

void SortButtons(Screen* screen, float left, float right, float y, bool byName,
                 ButtonCallback callback) {
    const float middle = (left + right) / 2;
    // The values 1 and 0 are what SortSetups and SortColours receive as byName.
    ListButton(screen, left, y, middle, 1, "name", byName, callback);
    ListButton(screen, middle, y, right, 0, "date", !byName, callback);
}

// Governs the sort, new, undo, delete and rename buttons of both lists; the list rows themselves
// are drawn regardless.
bool FileButtonsShown() {
    return !Garage.firstStartMode && Garage.carCode[0];
}

void ScanList(FileList& list, const char* folder, const char* extension, bool byName) {
    char pattern[96];
    // The code and underscore in the pattern keep other cars' files out: for code AB the setups
    // pattern is data\setups\AB_*.set.
    std::snprintf(pattern, sizeof pattern, "data\\%s\\%s_*.%s", folder, Garage.carCode, extension);
    FileListScan(list, pattern, byName ? FileListByName : FileListByTime, 64, nullptr, false,
                 nullptr, false);
}

} // namespace

// Cuts at the first underscore, so later ones stay in the name: AB_my_set gives my_set. Without an
// underscore the whole text is returned. The result points into fileName and lives only as long as
// it does.
const char* PersonalName(const char* fileName) {
    const char* underscore = std::strchr(fileName, '_');
    return underscore ? underscore + 1 : fileName;
}

const char* TypedNameProblem(const char* name, bool setup) {
    if (!name[0]) return setup ? "Can't create unnamed setup" : "Can't create unnamed colours";
    // The limit counts the closing zero, so the longest usable name has kTypedNameBytes - 1
    // characters.
    if (std::strlen(name) >= size_t(kTypedNameBytes)) return "Name is too long";
    if (!NameFitsFileName(name)) return "Name not usable for a file";
    // Control characters are refused too. The cast to uint8_t matters where char is signed:
    // letters above 127 would otherwise count as negative and be refused.
    for (const char* p = name; *p; ++p)
        if (uint8_t(*p) < 32) return "Name not usable for a file";
    return nullptr;
}

// Empties both lists before filling them, so names taken from their entries must not be kept
// across this call. Without a car code both lists stay empty.
void RescanGarageFiles() {
    FileListClear(Garage.setupFiles);
    FileListClear(Garage.colourFiles);
    if (!Garage.carCode[0]) return;
    ScanList(Garage.setupFiles, "setups", "set", Config.editorOptions & 2);
    ScanList(Garage.colourFiles, "colours", "col", Config.editorOptions & 16);
}

// Makes the car and the edited setup match the choice in Config. Callers must save first: the
// pending flag is cleared here, even when there is no car.
void LoadSelectedSetup() {
    CarSetup loaded;
    LoadCarSetupFile(loaded, Garage.carCode);
    Garage.setupChanged = 0;
    Car* car = Garage.car;
    if (!car) return;
    if (Config.setupIndex == -1) {
        Garage.editedSetup = loaded;
        car->setupIndex = -1;
        car->setup = loaded;
    } else {
        // The max keeps the clamp's range valid for a car without setups. An index of 5 with three
        // setups becomes 2; with none it becomes 0 and the car keeps the setup it has.
        const int last = std::max(int(car->setups.size()) - 1, 0);
        Config.setupIndex = std::clamp(Config.setupIndex, 0, last);
        car->setupIndex = Config.setupIndex;
        if (!car->setups.empty()) car->setup = car->setups[size_t(Config.setupIndex)].setup;
        Garage.editedSetup = car->setup;
    }
    RebuildCarSkin();
    ApplyCarSetup(*car, 0);
    // Taken once more after ApplyCarSetup, which is handed the whole car, so the edited values
    // equal whatever the car ends up with.
    Garage.editedSetup = car->setup;
}

// The colours' counterpart of LoadSelectedSetup, with the same rule: the pending flag is dropped
// here, so save before calling. An index past the last scheme is pulled back to the last one.
void LoadSelectedColours() {
    ColourConfig loaded;
    LoadCarColoursFile(loaded, Garage.carCode);
    Garage.coloursChanged = 0;
    Car* car = Garage.car;
    if (!car) return;
    if (Config.coloursIndex == -1) {
        car->colourIndex = -1;
        car->colour = loaded;
    } else {
        const int last = std::max(int(car->colours.size()) - 1, 0);
        Config.coloursIndex = std::clamp(Config.coloursIndex, 0, last);
        car->colourIndex = Config.coloursIndex;
        if (!car->colours.empty()) car->colour = car->colours[size_t(Config.coloursIndex)];
    }
    Garage.editedColours = car->colour;
    RebuildCarSkin();
}

void SaveSetupIfChanged() {
    // An edit is written only for a personal setup and a known car; otherwise the call does
    // nothing, so it can stand before any change of selection.
    if (!Garage.setupChanged || !PersonalSetupSelected() || !Garage.carCode[0]) return;
    // Cleared before the write, so a failing save is reported once and not tried again on every
    // call until the next edit.
    Garage.setupChanged = 0;
    char path[96];
    if (!SetupPath(path, sizeof path, Config.setupName)) return;
    if (!SaveCarSetup(Garage.editedSetup, path)) return CouldNotSave(path);
    Notice("Saved setup");
}

void SaveColoursIfChanged() {
    if (!Garage.coloursChanged || !PersonalColoursSelected() || !Garage.carCode[0]) return;
    Garage.coloursChanged = 0;
    char path[96];
    if (!ColoursPath(path, sizeof path, Config.coloursName)) return;
    if (!SaveColourConfig(Garage.editedColours, path)) return CouldNotSave(path);
    Notice("Saved colours");
}

// Only records the choice, in Config and in the car's entry. Nothing is saved or loaded, so
// callers save the old colours before it and call LoadSelectedColours after it where the car must
// change.
void SelectPersonalColours(const char* name) {
    Config.coloursIndex = -1;
    BoundedCopy(Config.coloursName, name, sizeof Config.coloursName);
    if (PlayerCarEntry* entry = PlayerCarSettingsByCode(Garage.carCode)) {
        entry->colourIndex = -1;
        BoundedCopy(entry->colourName, name, sizeof entry->colourName);
    }
}

int GarageSelectColours(const char* name) {
    if (!Garage.screen.alive) return 0;
    // A name from a typed command becomes part of a file name: a plain name only.
    if (TypedNameProblem(name, false)) {
        MessageAdd("Name not usable for a file", ColourError);
        return 1;
    }
    SaveColoursIfChanged();
    SelectPersonalColours(name);
    LoadSelectedColours();
    return 1;
}

namespace {

// Part and material names "M1".."M4" (either case) mark the colour slots.
void MarkSlots(const Object3D& object, bool* slots) {
    // Only the first two characters count: M3 and m3_door both set slots[2].
    auto mark = [slots](const char* name) {
        if ((name[0] == 'M' || name[0] == 'm') && name[1] >= '1' && name[1] <= '4')
            slots[name[1] - '1'] = true;
    };
    for (const Object3DMaterial& m : object.materials) mark(m.name);
    // Sub-objects add their marks to the same array. Marks are only set here, so the caller must
    // clear the array first.
    for (const Object3D& sub : object.subObjects) MarkSlots(sub, slots);
}

} // namespace

// Both arrays are cleared first; slots of the car shown before would otherwise stay marked.
void FindColourSlots(const Car& car) {
    std::fill(std::begin(Garage.bodySlots), std::end(Garage.bodySlots), false);
    std::fill(std::begin(Garage.wheelSlots), std::end(Garage.wheelSlots), false);
    MarkSlots(car.bodyObject, Garage.bodySlots);
    MarkSlots(car.wheelObject, Garage.wheelSlots);
}

void OpenSkinPicker(Screen* screen, bool newColours) {
    if (!Garage.carCode[0]) return GarageMessage("Current car's name is invalid");
    // Drops an earlier pick, so closing the picker without choosing leaves nothing for
    // TakePickedSkin.
    pickedSkin[0] = 0;
    pickedForNew = newColours;
    // With local compressed skins the painted ones that have no copy yet are
    // converted first, one a frame (PollSkinConversion), and the picker lists
    // the copies alone.
    if (Config.localSkinsDds) {
        ScanSkinsToConvert(true);
        Garage.waitingForSkins = 1;
        return;
    }
    ShowSkinPicker(screen, true);
}

// True means this call did some of the waiting work, including the one that opens the picker. If
// ConvertNextSkin succeeds three times, the first three calls return true, the fourth opens the
// picker and returns true, and the fifth returns false.
bool PollSkinConversion(Screen* screen) {
    if (!Garage.waitingForSkins) return false;
    if (ConvertNextSkin(true)) return true;
    Garage.waitingForSkins = 0;
    ShowSkinPicker(screen, false);
    return true;
}

// Called by the frame once the picker is gone.
void TakePickedSkin(Screen* screen) {
    if (!pickedSkin[0]) return;
    if (pickedForNew)
        TakeNewColoursSkin(screen);
    else
        TakeSkinForColours();
    pickedSkin[0] = 0;
}

// Built-in setups and personal files form one run of rows, built-in first, and scroll together.
void DrawSetupsList(Screen* screen) {
    const Car* car = Garage.car;
    float y = kListTop;
    FrontLabel(kSetupsLeft, y, kSetupsRight, y + kRow, "Setups", PanelLabelLeft);
    y += kRow;
    const bool files = FileButtonsShown();
    if (files && Garage.setupFiles.count >= 2) {
        SortButtons(screen, kSetupsLeft, kSetupsRight, y, Config.editorOptions & 2, SortSetups);
        y += kRow;
    }
    const int builtIn = car ? int(car->setups.size()) : 0;
    const int total = builtIn + Garage.setupFiles.count;
    // The list may have become shorter since the last draw, so the first row is pulled back into
    // range: 23 rows allow 0 to 3, and 20 or fewer only 0.
    Garage.setupsFirstRow = std::clamp(Garage.setupsFirstRow, 0, std::max(total - kSetupRows, 0));
    const float barLeft = total > kSetupRows ? kSetupsRight - 0.04f : kSetupsRight;
    const float top = y;
    for (int row = Garage.setupsFirstRow; row < total && row < Garage.setupsFirstRow + kSetupRows;
         ++row) {
        if (row < builtIn) {
            // The precision in the format stops reading after 16 characters, even if the name has
            // no closing zero within them.
            ListButton(screen, kSetupsLeft, y, barLeft, row,
                       GarageText("%.16s", car->setups[size_t(row)].name), Config.setupIndex == row,
                       SelectBuiltInSetup);
        } else {
            // With 3 built-in setups, row 5 is personal entry 2.
            const int entry = row - builtIn;
            const char* name = PersonalName(Garage.setupFiles.entries[size_t(entry)].name);
            // Compared without regard to case, as the file's name may be spelt in other letters
            // than the stored one.
            ListButton(screen, kSetupsLeft, y, barLeft, entry, name,
                       PersonalSetupSelected() && strcasecmp(name, Config.setupName) == 0,
                       SelectPersonalSetup);
        }
        y += kRow;
    }
    if (total > kSetupRows)
        AddScrollBar(screen, kSetupsLeft, barLeft, top, kSetupsRight, y, &Garage.setupsFirstRow,
                     kSetupRows, total);
    if (!files) return;
    const float middle = (kSetupsLeft + kSetupsRight) / 2;
    if (Garage.setupChanged) {
        ListButton(screen, kSetupsLeft, y, middle, 0, "New", false, NewSetup);
        ListButton(screen, middle, y, kSetupsRight, 0, "Undo", false, UndoSetup);
    } else {
        ListButton(screen, kSetupsLeft, y, kSetupsRight, 0, "New setup", false, NewSetup);
    }
    y += kRow;
    if (PersonalSetupSelected()) {
        ListButton(screen, kSetupsLeft, y, middle, 0, "Delete", false, DeleteSetup);
        ListButton(screen, middle, y, kSetupsRight, 0, "Rename", false, RenameSetup);
    }
}

void DrawColoursList(Screen* screen) {
    const Car* car = Garage.car;
    float y = kListTop;
    FrontLabel(kColoursLeft, y, kColoursRight, y + kRow, "Colours", PanelLabelLeft);
    y += kRow;
    const bool files = FileButtonsShown();
    if (files && Garage.colourFiles.count >= 2) {
        SortButtons(screen, kColoursLeft, kColoursRight, y, Config.editorOptions & 16, SortColours);
        y += kRow;
    }
    // The built-in schemes: a selection mark and the first body colour, three
    // to a row.
    const int schemes = car ? int(car->colours.size()) : 0;
    // Each scheme takes a third of the width: 30% for the mark, 65% for the swatch and 5% left as
    // a gap. Mark and swatch carry the same value and callback, so a press on either selects the
    // scheme.
    const float pair = (kColoursRight - kColoursLeft) / 3;
    for (int i = 0; i < schemes; ++i) {
        const float left = kColoursLeft + pair * float(i % 3);
        const bool lit = Config.coloursIndex == i;
        ButtonAdd(screen, left, y, left + pair * 0.3f, y + kRow, i, lit ? "*" : "", 0, 0,
                  ButtonPlain, &InterfaceColours.buttonCol, SelectBuiltInColours);
        ButtonAdd(screen, left + pair * 0.3f, y, left + pair * 0.95f, y + kRow, i, "", 0, 0,
                  ButtonSwatch, &car->colours[size_t(i)].colours[0], SelectBuiltInColours);
        // Moves down after the third scheme of a row and after the last one, so a part-filled row
        // still takes its full height.
        if (i % 3 == 2 || i == schemes - 1) y += kRow;
    }
    // Rounds up: 7 schemes need 3 rows, which leaves 15 - 3 = 12 for personal files. At least one
    // file row remains however many schemes there are.
    const int swatchRows = (schemes + 2) / 3;
    const int visible = std::max(kColourRowsInAll - swatchRows, 1);
    const int total = Garage.colourFiles.count;
    Garage.coloursFirstRow = std::clamp(Garage.coloursFirstRow, 0, std::max(total - visible, 0));
    const float barLeft = total > visible ? kColoursRight - 0.04f : kColoursRight;
    const float top = y;
    for (int e = Garage.coloursFirstRow; e < total && e < Garage.coloursFirstRow + visible; ++e) {
        const char* name = PersonalName(Garage.colourFiles.entries[size_t(e)].name);
        ListButton(screen, kColoursLeft, y, barLeft, e, name,
                   PersonalColoursSelected() && strcasecmp(name, Config.coloursName) == 0,
                   SelectColoursRow);
        y += kRow;
    }
    if (total > visible)
        AddScrollBar(screen, kColoursLeft, barLeft, top, kColoursRight, y, &Garage.coloursFirstRow,
                     visible, total);
    if (!files) return;
    const float middle = (kColoursLeft + kColoursRight) / 2;
    if (Garage.coloursChanged) {
        ListButton(screen, kColoursLeft, y, middle, 0, "New", false, NewColours);
        ListButton(screen, middle, y, kColoursRight, 0, "Undo", false, UndoColours);
    } else {
        ListButton(screen, kColoursLeft, y, kColoursRight, 0, "New colours", false, NewColours);
    }
    y += kRow;
    if (PersonalColoursSelected()) {
        ListButton(screen, kColoursLeft, y, middle, 0, "Delete", false, DeleteColours);
        ListButton(screen, middle, y, kColoursRight, 0, "Rename", false, RenameColours);
    }
}

// ---- the pages' callbacks

void OnSetupChanged(Screen*, intptr_t, intptr_t) {
    // The page has already put its value into the edited setup when this runs, so the edit is
    // either applied to the car or overwritten from it.
    if (PersonalSetupSelected())
        SetupChangedNow();
    else
        RefuseSetupEdit();
}

void OnBodyColourChanged(Screen*, intptr_t, intptr_t) {
    if (!PersonalColoursSelected()) return RefuseColoursEdit();
    Garage.coloursChanged = 1;
    // Starts the countdown only when none is running, so a steady stream of changes cannot keep
    // putting the refresh off.
    if (Garage.skinRefreshCountdown == 0) Garage.skinRefreshCountdown = 8;
}

void OnWheelColourChanged(Screen*, intptr_t, intptr_t) {
    if (!PersonalColoursSelected()) return RefuseColoursEdit();
    Garage.coloursChanged = 1;
    // Wheels have a countdown of their own, so a wheel colour does not ask for a new body skin.
    if (Garage.wheelRebuildCountdown == 0) Garage.wheelRebuildCountdown = 8;
}

namespace {

int Wrap(int value, int lowest, int highest) {
    const int span = highest - lowest + 1;
    // An empty range has no value to wrap to, and a span of 0 would divide by zero below.
    if (span <= 0) return lowest;
    // The remainder of a negative number is negative in C++, hence the added span: for 0 to 6, -1
    // gives (-1 + 7) % 7 = 6, and 7 gives 0.
    return lowest + ((value - lowest) % span + span) % span;
}

// The choice callbacks test first: nothing changes on a built-in setup.
bool ChoiceAllowed() {
    // The car is required as well, since some of the callbacks read Garage.car without a test of
    // their own.
    if (PersonalSetupSelected() && Garage.car) return true;
    RefuseSetupEdit();
    return false;
}

} // namespace

void OnTyreChoice(Screen*, intptr_t, intptr_t value) {
    if (!ChoiceAllowed()) return;
    CarSetup& s = Garage.editedSetup;
    // The low bit gives the direction and the rest the target: 0 and 1 step axle 0, 2 and 3 axle
    // 1, 4 and up the tyre face. So 3 steps axle 1 upwards.
    const int step = (value & 1) ? 1 : -1;
    if (value >= 4) {
        s.tyreFace = uint8_t(Wrap(s.tyreFace + step, 0, 6));
    } else {
        // The range the stepping starts from; CarTyreTypeRange can narrow it for this car.
        int lowest = 0, highest = 7;
        CarTyreTypeRange(*Garage.car, lowest, highest);
        CarAxleSetup& axle = s.axles[value >= 2 ? 1 : 0];
        axle.tyreType = uint8_t(Wrap(axle.tyreType + step, lowest, highest));
    }
    SetupChangedNow();
}

void OnDifferentialChoice(Screen*, intptr_t, intptr_t value) {
    if (!ChoiceAllowed()) return;
    CarSetup& s = Garage.editedSetup;
    const int step = (value & 1) ? 1 : -1;
    if (value >= 4) {
        // Both directions do the same here, as there are only two states.
        s.centreViscousOn = uint8_t(s.centreViscousOn ? 0 : 1);
    } else {
        CarAxleSetup& axle = s.axles[value >= 2 ? 1 : 0];
        axle.diffType = uint8_t(Wrap(axle.diffType + step, 0, 3));
    }
    SetupChangedNow();
}

void OnConfigurationChoice(Screen*, intptr_t, intptr_t value) {
    if (!ChoiceAllowed()) return;
    // Counts at least one variant, so the highest index is not negative; a car with one or none
    // stays at 0.
    const int count = std::max(int(Garage.car->variants.size()), 1);
    Garage.editedSetup.bodyVariant =
        uint8_t(Wrap(Garage.editedSetup.bodyVariant + (value ? 1 : -1), 0, count - 1));
    SetupChangedNow();
    // The body variant has changed, so the skin is rebuilt, after the new setup has reached the
    // car.
    RebuildCarSkin();
}

void OnPassengerChoice(Screen*, intptr_t, intptr_t value) {
    if (!ChoiceAllowed()) return;
    const int seat = int(value) / 4, occupant = int(value) % 4;
    uint8_t& p = Garage.editedSetup.passengers;
    // Each seat has two bits, and value is seat * 4 + occupant. Value 6 is seat 1, occupant 2:
    // bits 2 and 3 are cleared, then 2 << 2 = 8 is set, so 5 becomes 9 and seat 0 keeps its 1.
    p = uint8_t((p & ~(3 << (seat * 2))) | (occupant << (seat * 2)));
    SetupChangedNow();
}

void OnSetupFlag(Screen*, intptr_t, intptr_t value) {
    if (!ChoiceAllowed()) return;
    static constexpr uint8_t Bits[3] = {SetupSymmetric, SetupTractionControl, SetupAbs};
    uint8_t& flags = Garage.editedSetup.flags;
    const uint8_t before = flags;
    // Half the value picks the flag and its low bit switches it on or off: 3 turns traction
    // control on, 2 turns it off.
    const uint8_t bit = Bits[std::clamp(int(value) / 2, 0, 2)];
    flags = (value & 1) ? uint8_t(flags | bit) : uint8_t(flags & ~bit);
    // Pressing the state already set is no edit, so nothing becomes pending.
    if (flags == before) return;
    if (bit == SetupSymmetric && (flags & bit)) SymmetriseCarSetup(Garage.editedSetup);
    SetupChangedNow();
}

void OnSkinButton(Screen* screen, intptr_t, intptr_t) {
    // Tested before the picker opens, because the picked skin goes straight into the edited
    // colours.
    if (!PersonalColoursSelected()) return RefuseColoursEdit();
    OpenSkinPicker(screen, false);
}

void OnStrategyChanged(Screen*, intptr_t, intptr_t) {
    // Only marks the strategy as changed; it does not depend on whether a personal setup is
    // selected.
    Garage.strategyChanged = 1;
}
