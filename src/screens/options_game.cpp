// The Game page of the options menu: replay saving, the grid order of a
// restarted race, the computer drivers' names, plates and sex, the function
// key texts, and the interface language with, for a language written with a
// script font, the font's face and weight.
#include "screens/options_local.h"
#include "screens/screens.h"

#include "core/base/config.h"
#include "core/base/file_list.h"
#include "core/base/input.h"
#include "core/base/small_files.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "ui/file_list_buttons.h"
#include "ui/glyph_cache.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The numbers are also positions: AddEditListChoice gives button i the value i and takes its text
// from a table in this same order.
enum EditList : int { EditAINames = 0, EditFKeys = 1, EditCtrlKeys = 2, EditAltKeys = 3 };

// The Game page's state between frames, reset when the page opens and again when it closes. Names,
// plates, key texts and options are edited in their own global tables; the record holds display
// copies and the choice of which lists are shown.
struct GamePageRecord {
    Screen screen;
    int editList = EditAINames;
    // Shared by the driver rows and the function key rows. The key lists have up to 12 rows, so
    // AINameCount must not fall below 12.
    char labels[AINameCount][32] = {};
    char plates[AINameCount][16] = {}; ///< as typed, up to 9 characters
    FileList languages;
    int fontListMode = 0; ///< 1: the right column lists the script font's faces
    char weightText[8] = {};
};
GamePageRecord game; // alive from GameOptionsScreen until its frame frees it

constexpr UiTextId kReplaySave[] = {TX_3a_asavnono, TX_3a_asavmanu, TX_3a_asavauto};
constexpr UiTextId kRaceStart[] = {TX_3a_rs_fixed, TX_3a_rs_finis, TX_3a_rs_revfi, TX_3a_rs_randm};

void AISexToggle(Screen*, intptr_t, intptr_t row) {
    // Flips bit 0 and leaves the other bits alone. AddAINameRows shows any value other than 0 as a
    // woman.
    AINames[row].flag ^= 1;
}

// Updates the page's terminated copy and the stored field together, so the button shows the new
// text without the table being read again. The row comes from NumberPlateButton, which passes it
// through the text entry.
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
    // Comes after the language has been selected; LanguageScript compares the resulting code page
    // to decide whether the font column is shown.
    SetTranslationCodePage();
}

// The script whose font draws the current language, -1 for a language drawn
// from the character set's own shapes.
int LanguageScript() {
    for (int s = 0; s < kScriptCount; ++s)
        if (Scripts[s].codePage == TranslationCodePage) return s;
    return -1;
}

// The script's font made anew from its configured face and weight.
void ApplyLanguageFont(int script) {
    if (script < 0) return;
    // Remembers whether the face list is on screen. If it is not, the enumeration below is needed
    // just for making the fonts, and its result is freed again at the end.
    const bool listed = game.fontListMode != 0;
    if (!EnumerateFonts(script)) return;
    // Glyphs cached from the previous face or weight would otherwise still be drawn. If the
    // enumeration fails, the function has returned before this point and both the fonts and the
    // cache stay as they were.
    ClearGlyphCaches();
    CreateFonts(script);
    if (!listed) FreeFontList();
}

void FontListToggle(Screen*, intptr_t, intptr_t) {
    game.fontListMode ^= 1;
    if (!game.fontListMode) {
        FreeFontList();
        return;
    }
    const int script = LanguageScript();
    // Without a script or a list of faces there is nothing to show, so the mode falls back to 0
    // and the column goes on listing languages.
    if (script < 0 || !EnumerateFonts(script)) game.fontListMode = 0;
}

void FontChosen(Screen*, intptr_t, intptr_t face) {
    const int script = LanguageScript();
    if (script < 0 || face < 0 || size_t(face) >= FontFaces.faces.size()) return;
    // The name is copied into the configuration before the font is made anew, because
    // ApplyLanguageFont enumerates the faces again and the entry it came from may not survive
    // that.
    BoundedCopy(Config.fontNames[script], FontFaces.faces[size_t(face)].name,
                sizeof Config.fontNames[script]);
    ApplyLanguageFont(script);
}

void FontWeightStep(Screen*, intptr_t, intptr_t up) {
    const int script = LanguageScript();
    if (script < 0) return;
    int& weight = Config.fontWeights[script];
    // Steps by 100 and stops at the ends: 900 and a step up gives 1000, which is cut back to 900.
    weight = std::clamp(weight + (up ? 100 : -100), 100, 900);
    ApplyLanguageFont(script);
}

void AddEditListChoice(Screen* screen) {
    AddRowLabel(UiTexts[TX_3a_changbtn], -0.55f);
    const RowLayout& l = CurrentRowLayout();
    float half = (l.valueRight - l.valueLeft) / 2;
    static constexpr UiTextId kTexts[] = {TX_3a_ogm_ainm, TX_3g_ogm_fkey, TX_3g_ogm_ctrl,
                                          TX_3g_ogm_alte};
    for (int i = 0; i < 4; ++i) {
        // Places the four choices in two columns and two rows: i = 3 goes to the right half, one
        // row down, with its top at -0.5.
        float left = l.valueLeft + half * float(i % 2), top = -0.55f + 0.05f * float(i / 2);
        bool selected = game.editList == i;
        ButtonAdd(screen, left, top, left + half, top + l.rowHeight, &game.editList, int(kTexts[i]),
                  i, 0, TextEntryButton,
                  selected ? &InterfaceColours.textSelected : &InterfaceColours.textUnselected,
                  ChoiceSet);
    }
}

// One row per computer driver: number, name, plate and sex. The name field writes straight into
// AINames, whereas the plate goes through its own text entry because the stored field need not be
// terminated. The table is saved when the page closes.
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
    // FKeyMessages is one flat table: 8 texts for the plain keys from 0, 12 for Ctrl from 8 and 12
    // for Alt from 20. The third Ctrl key, i = 2, therefore edits entry 10.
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
        // The text field edits the table entry in place, with 64 as its size, so the page needs no
        // copy or handler; closing the page saves the texts.
        char* text = FKeyMessages[first + i];
        ButtonAddText(screen, -0.45f, y, l.valueRight, bottom, text, text, 64, game.labels[i],
                      TextField, &InterfaceColours.textString, nullptr);
    }
}

const char* CurrentLanguage() {
    return LanguageName[0] ? LanguageName : "English";
}

// The face and weight column beside the list (lists its left edge).
void AddFontColumn(Screen* screen, int script, float listLeft, float c) {
    // Everything scales with c, so the column shrinks together with the list beside it. With c = 1
    // and a list starting at 0.65, it runs from 0.3 to 0.6.
    const float r = 0.05f * c, right = listLeft - 0.05f, left = right - 0.3f * c;
    const UiColour* grey = &InterfaceColours.titleGrey;
    const UiColour* text = &InterfaceColours.textUnselected;
    float y = -0.95f;
    // Heading and button stand for the list that is not shown: the current language while faces
    // are listed, the configured face while languages are. Pressing the button swaps the two.
    ButtonAdd(nullptr, left, y, right, y + r, 0,
              UiTexts[game.fontListMode ? TX_3g_lang_cln : TX_3g_font_cln], 0, 0, LabelLeft, grey,
              nullptr);
    y += r;
    const char* current = game.fontListMode ? CurrentLanguage() : Config.fontNames[script];
    ButtonAddText(screen, left, y, right, y + r, 0, current, 0, 0, ButtonText, text,
                  FontListToggle);
    y += 2.5f * r;
    ButtonAdd(nullptr, left, y, right, y + r, 0, UiTexts[TX_3g_wght_cln], 0, 0, LabelLeft, grey,
              nullptr);
    y += r;
    // The arrows take a quarter of the width at either side and the weight the half between them.
    // Their button values, 0 and 1, tell FontWeightStep the direction.
    const float quarter = (right - left) / 4;
    std::snprintf(game.weightText, sizeof game.weightText, "%d", Config.fontWeights[script]);
    ButtonAddText(screen, left, y, left + quarter, y + r, 0, "\x8B", 0, 0, ButtonText, text,
                  FontWeightStep);
    ButtonAddText(nullptr, left + quarter, y, right - quarter, y + r, 0, game.weightText, 0, 0,
                  LabelPlain, text, nullptr);
    ButtonAddText(screen, right - quarter, y, right, y + r, 1, "\x9B", 0, 0, ButtonText, text,
                  FontWeightStep);
}

// The faces of the script's font, the configured one selected.
void AddFontFaceList(Screen* screen, int script) {
    const int n = int(FontFaces.faces.size());
    // Up to 38 rows of 0.05 fill the height from -0.95 to 0.95. Longer lists are scaled to fit: 76
    // faces give c = 0.5 and rows of 0.025, again 1.9 in all.
    const float c = n > 38 ? 38.0f / float(n) : 1.0f, r = 0.05f * c;
    for (int i = 0; i < n; ++i) {
        const char* face = FontFaces.faces[size_t(i)].name;
        const bool selected = std::strlen(face) == std::strlen(Config.fontNames[script]) &&
                              StartsWithNoCase(face, Config.fontNames[script]);
        const float top = -0.95f + r * float(i);
        ButtonAddText(screen, 0.95f - 0.3f * c, top, 0.95f, top + r, i, face, 0, 0, ButtonText,
                      selected ? &InterfaceColours.textSelected : &InterfaceColours.textUnselected,
                      FontChosen);
    }
    if (n) AddFontColumn(screen, script, 0.95f - 0.3f * c, c);
}

void AddLanguageColumn(Screen* screen) {
    const int script = LanguageScript();
    // The script is checked as well as the mode, so a language without a script font gets the
    // language list even if the mode is still set.
    if (game.fontListMode && script >= 0) {
        AddFontFaceList(screen, script);
        return;
    }
    int n = game.languages.count;
    if (n == 0) return;
    float c = n > 38 ? 38.0f / float(n) : 1.0f;
    float r = 0.05f * c;
    const char* current = CurrentLanguage();
    // Must be given the same left edge as the language buttons below, 0.95 - 0.34 * c, to stay
    // clear of them at every scale.
    if (script >= 0) AddFontColumn(screen, script, 0.95f - 0.34f * c, c);
    for (int i = 0; i < n; ++i) {
        const FileListEntry& e = game.languages.entries[i];
        // The file name, not the displayed name, is compared with the current language, ignoring
        // case.
        bool selected =
            std::strlen(e.name) == std::strlen(current) && StartsWithNoCase(e.name, current);
        const char* text = Input.ctrlHeld && Input.shiftHeld ? e.name : e.displayName;
        float top = -0.95f + r * float(i);
        ButtonAdd(screen, 0.95f - 0.34f * c, top, 0.95f, top + r, i, text, 0, 0, ButtonText,
                  selected ? &InterfaceColours.textSelected : &InterfaceColours.textUnselected,
                  LanguageChosen);
    }
}

// The option rows edit Config directly; the file is written when the page closes.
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

// Draws the page while it is alive. On closing, it frees the face list, which may still be open,
// and writes the names, key texts and configuration.
Screen* GameOptionsFrame(Screen* screen) {
    if (!screen->alive) {
        FreeFontList();
        SaveAINames();
        SaveFKeyMessages();
        SaveOptionsConfiguration();
        FileListClear(game.languages);
        // The Screen passed in is part of this record, so it must not be used after the reset; the
        // null result tells the caller that the page is gone.
        game = GamePageRecord{};
        return nullptr;
    }
    if (OptionsPageBegin(screen, UiTexts[TX_3a_tit_game], 6)) AddGameRows(screen);
    return screen;
}

} // namespace

// Cuts the text to the field and fills the rest with zeros, so nothing of a longer old plate
// remains. A text as long as the field leaves no terminator.
void StoreAIPlate(AINameEntry& row, const char* text) {
    size_t n = std::strlen(text);
    if (n > sizeof row.plate) n = sizeof row.plate;
    std::memset(row.plate, 0, sizeof row.plate);
    std::memcpy(row.plate, text, n);
}

Screen* GameOptionsScreen(Screen* parent) {
    // Fills the record before ShowScreen puts the page up, so that its first frame already finds
    // the languages and plates.
    game = GamePageRecord{};
    FileListScan(game.languages, "data\\language\\*.txt", FileListByName, 64, "help", false,
                 nullptr, false);
    FileListReadLanguageNames(game.languages);
    for (int i = 0; i < AINameCount; ++i) {
        std::memcpy(game.plates[i], AINames[i].plate, sizeof AINames[i].plate);
        // The stored plate may lack a terminator, so one is added just past its width; the page's
        // plate buffers must stay larger than that field.
        game.plates[i][sizeof AINames[i].plate] = 0;
    }
    InitScreen(&game.screen, parent, GameOptionsFrame, ScreenDefaultKey, ScreenDefaultMouse,
               nullptr, 1);
    ShowScreen(&game.screen);
    return &game.screen;
}
