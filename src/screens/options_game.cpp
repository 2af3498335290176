// The Game page of the options menu: replay saving, the grid order of a
// restarted race, the computer drivers' names, plates and sex, the function
// key texts, and the interface language.
#include "screens/options_local.h"
#include "screens/screens.h"

#include "core/base/config.h"
#include "core/base/file_list.h"
#include "core/base/input.h"
#include "core/base/small_files.h"
#include "core/base/text.h"
#include "core/base/ui_text.h"
#include "ui/file_list_buttons.h"

#include <cstdio>
#include <cstring>

namespace {

enum EditList : int { EditAINames = 0, EditFKeys = 1, EditCtrlKeys = 2, EditAltKeys = 3 };

struct GamePageRecord {
    Screen screen;
    int editList = EditAINames;
    char labels[AINameCount][32] = {};
    char plates[AINameCount][16] = {}; ///< as typed, up to 9 characters
    FileList languages;
};
GamePageRecord game; // alive from GameOptionsScreen until its frame frees it

constexpr UiTextId kReplaySave[] = {TX_3a_asavnono, TX_3a_asavmanu, TX_3a_asavauto};
constexpr UiTextId kRaceStart[] = {TX_3a_rs_fixed, TX_3a_rs_finis, TX_3a_rs_revfi, TX_3a_rs_randm};

void AISexToggle(Screen*, intptr_t, intptr_t row) {
    AINames[row].flag ^= 1;
}

void NumberPlateEntered(Screen*, const char* text, intptr_t row) {
    BoundedCopy(game.plates[row], text, sizeof game.plates[row]);
    StoreAIPlate(AINames[row], text);
}

void NumberPlateButton(Screen* screen, intptr_t, intptr_t row) {
    OpenTextEntry(screen, NumberPlateEntered, UiTexts[TX_3a_numplate], 9, row, game.plates[row], 0,
                  DialogAnyText, nullptr);
}

void LanguageChosen(Screen*, intptr_t, intptr_t entry) {
    if (entry < 0 || entry >= game.languages.count) return;
    SelectLanguage(game.languages.entries[entry].name);
    SetTranslationCodePage();
}

void AddEditListChoice(Screen* screen) {
    AddRowLabel(UiTexts[TX_3a_changbtn], -0.55f);
    const RowLayout& l = CurrentRowLayout();
    float half = (l.valueRight - l.valueLeft) / 2;
    static constexpr UiTextId kTexts[] = {TX_3a_ogm_ainm, TX_3g_ogm_fkey, TX_3g_ogm_ctrl,
                                          TX_3g_ogm_alte};
    for (int i = 0; i < 4; ++i) {
        float left = l.valueLeft + half * float(i % 2), top = -0.55f + 0.05f * float(i / 2);
        bool selected = game.editList == i;
        ButtonAdd(screen, left, top, left + half, top + l.rowHeight, &game.editList, int(kTexts[i]),
                  i, 0, TextEntryButton,
                  selected ? &InterfaceColours.textSelected : &InterfaceColours.textUnselected,
                  ChoiceSet);
    }
}

void AddAINameRows(Screen* screen) {
    const RowLayout& l = CurrentRowLayout();
    for (int i = 0; i < AINameCount; ++i) {
        float y = -0.4f + 0.05f * float(i), bottom = y + l.rowHeight;
        std::snprintf(game.labels[i], sizeof game.labels[i], UiTexts[TX_3a_aidrvnum], i + 1);
        ButtonAdd(nullptr, l.labelLeft, y, -0.45f, bottom, 0, game.labels[i], 0, 0, LabelLeft,
                  &InterfaceColours.textUnselected, nullptr);
        ButtonAddText(screen, -0.45f, y, -0.1f, bottom, AINames[i].name, AINames[i].name,
                      int(sizeof AINames[i].name), game.labels[i], TextField,
                      &InterfaceColours.textString, nullptr);
        ButtonAddText(screen, -0.1f, y, 0.05f, bottom, i, game.plates[i], 0, 0, ButtonText,
                      &InterfaceColours.textString, NumberPlateButton);
        UiTextId sex = AINames[i].flag ? TX_3a_smallwmn : TX_3a_smallman;
        ButtonAdd(screen, 0.05f, y, 0.15f, bottom, i, UiTexts[sex], 0, 0, ButtonText,
                  &InterfaceColours.textUnselected, AISexToggle);
    }
}

void AddFKeyRows(Screen* screen) {
    const RowLayout& l = CurrentRowLayout();
    int first = game.editList == EditFKeys ? 0 : game.editList == EditCtrlKeys ? 8 : 20;
    int count = game.editList == EditFKeys ? 8 : 12;
    UiTextId format = game.editList == EditFKeys      ? TX_3a_f_keynum
                      : game.editList == EditCtrlKeys ? TX_3a_kactrlfx
                                                      : TX_3a_kaaltefx;
    for (int i = 0; i < count; ++i) {
        float y = -0.4f + 0.05f * float(i), bottom = y + l.rowHeight;
        std::snprintf(game.labels[i], sizeof game.labels[i], UiTexts[format], i + 1);
        ButtonAdd(nullptr, l.labelLeft, y, -0.45f, bottom, 0, game.labels[i], 0, 0, LabelLeft,
                  &InterfaceColours.textUnselected, nullptr);
        char* text = FKeyMessages[first + i];
        ButtonAddText(screen, -0.45f, y, l.valueRight, bottom, text, text, 64, game.labels[i],
                      TextField, &InterfaceColours.textString, nullptr);
    }
}

void AddLanguageColumn(Screen* screen) {
    int n = game.languages.count;
    if (n == 0) return;
    float c = n > 38 ? 38.0f / float(n) : 1.0f;
    float r = 0.05f * c;
    const char* current = LanguageName[0] ? LanguageName : "English";
    for (int i = 0; i < n; ++i) {
        const FileListEntry& e = game.languages.entries[i];
        bool selected =
            std::strlen(e.name) == std::strlen(current) && StartsWithNoCase(e.name, current);
        const char* text = Input.ctrlHeld && Input.shiftHeld ? e.name : e.displayName;
        float top = -0.95f + r * float(i);
        ButtonAdd(screen, 0.95f - 0.34f * c, top, 0.95f, top + r, i, text, 0, 0, ButtonText,
                  selected ? &InterfaceColours.textSelected : &InterfaceColours.textUnselected,
                  LanguageChosen);
    }
}

void AddGameRows(Screen* screen) {
    AddOptionRow(screen, UiTexts[TX_3a_sprsvopt], -0.75f, &Config.sprAutoSave, 3, kReplaySave,
                 nullptr, nullptr);
    AddOptionRow(screen, UiTexts[TX_3a_mprsvopt], -0.7f, &Config.mprAutoSave, 3, kReplaySave,
                 nullptr, nullptr);
    AddOptionRow(screen, UiTexts[TX_3a_nonqracr], -0.65f, &Config.raceStart, 4, kRaceStart, nullptr,
                 nullptr);
    AddEditListChoice(screen);
    if (game.editList == EditAINames)
        AddAINameRows(screen);
    else
        AddFKeyRows(screen);
    AddLanguageColumn(screen);
}

Screen* GameOptionsFrame(Screen* screen) {
    if (!screen->alive) {
        SaveAINames();
        SaveFKeyMessages();
        SaveOptionsConfiguration();
        FileListClear(game.languages);
        game = GamePageRecord{};
        return nullptr;
    }
    if (OptionsPageBegin(screen, UiTexts[TX_3a_tit_game], 6)) AddGameRows(screen);
    return screen;
}

} // namespace

void StoreAIPlate(AINameEntry& row, const char* text) {
    size_t n = std::strlen(text);
    if (n > sizeof row.plate) n = sizeof row.plate;
    std::memset(row.plate, 0, sizeof row.plate);
    std::memcpy(row.plate, text, n);
}

Screen* GameOptionsScreen(Screen* parent) {
    game = GamePageRecord{};
    FileListScan(game.languages, "data\\language\\*.txt", FileListByName, 64, "help", false,
                 nullptr, false);
    FileListReadLanguageNames(game.languages);
    for (int i = 0; i < AINameCount; ++i) {
        std::memcpy(game.plates[i], AINames[i].plate, sizeof AINames[i].plate);
        game.plates[i][sizeof AINames[i].plate] = 0;
    }
    InitScreen(&game.screen, parent, GameOptionsFrame, ScreenDefaultKey, ScreenDefaultMouse,
               nullptr, 1);
    ShowScreen(&game.screen);
    return &game.screen;
}
