// The buttons of the text entry dialog for one frame: panel, prompt, entry
// line, the state's buttons, and in editing and renaming the colour picker,
// the character table, the file list and the code page buttons.
#include "core/base/input.h"
#include "core/base/ui_text.h"
#include "ui/charset.h"
#include "ui/dialog_local.h"
#include "ui/text_entry.h"
#include "ui/ui.h"

#include <algorithm>
#include <strings.h>

namespace {

// Builds the dialog's buttons anew on each call from the state in EntryDialog and the shared text
// line. AddTextEntryPanel puts down the background, the prompt, the text and the state's buttons,
// then in editing and renaming either the character table or the file list, and the code page
// buttons unless Rename and Delete took their place. Buttons carry numbers; small callbacks hand
// these to TextEntryCommit, TextEntryAction and TextEntryListPick, so the state changes there and
// the next build shows it.
TextEntryDialog& D = EntryDialog;
InterfaceColourSet& C = InterfaceColours;

constexpr float kLeft = -0.42f, kRight = 0.42f, kTop = -0.47f;
constexpr float kCellWidth = 0.04375f, kCellHeight = 0.045f, kRowHeight = 0.06f;

const UiTextId kCodePageNames[kLetteredCodePages] = {
    TX_3h_cp_latin, TX_3h_cp_cente, TX_3h_cp_turki, TX_3h_cp_balti, TX_3h_cp_japan,
    TX_3h_cp_cyril, TX_3h_cp_greek, TX_3h_cp_tr_ch, TX_3h_cp_si_ch, TX_3h_cp_korea};

bool Editing() {
    return D.state == EntryEditing || D.state == EntryRenaming;
}

void CommitClicked(Screen*, intptr_t, intptr_t value) {
    TextEntryCommit(value);
}
void ActionClicked(Screen*, intptr_t, intptr_t value) {
    TextEntryAction(int(value));
}
void RowClicked(Screen*, intptr_t, intptr_t entry) {
    TextEntryListPick(int(entry));
}
void CharacterClicked(Screen*, intptr_t, intptr_t value) {
    // Bit 0x10000 marks a double-byte character with the lead in bits 8 to 15, 0x20000 a lead
    // byte, neither a plain byte. Lead 0x88 and trail 0x9F arrive as 0x1889F and go in as two
    // keys.
    if (value & 0x10000) {
        TextInputKey(int(value >> 8 & 0xFF));
        TextInputKey(int(value & 0xFF));
    } else if (value & 0x20000) {
        int lead = int(value & 0xFF);
        // A second click on the chosen lead sets 0 and so puts the trail table away.
        D.selectedLead = D.selectedLead == lead ? 0 : lead;
        return;
    } else {
        TextInputKey(int(value));
    }
    ScrollEntryToText();
}
void CodePageChosen(Screen*, intptr_t, int choice) {
    // The chooser offers every lettered page, but fewer may be loaded: with 6 loaded, choice 8
    // becomes 5; with none the page is 0.
    int last = std::max(int(Charset.codePages.size()) - 1, 0);
    KeyboardCodePage = std::clamp(choice, 0, last);
}

const char* StatePrompt() {
    switch (D.state) {
    case EntryRenaming:
        return UiTexts[TX_3g_newnamef];
    case EntryDeleteQuestion:
        return UiTexts[TX_3g_deleteex];
    case EntryOverwriteQuestion:
        return UiTexts[TX_3a_overwrex];
    case EntryRenameRefused:
        return UiTexts[TX_3g_filealre];
    case EntryLoadRefused:
        return UiTexts[TX_3g_cnotfind];
    case EntrySaveRefused:
        return UiTexts[TX_3a_nosvnonm];
    default:
        return D.prompt;
    }
}

float PanelBottom() {
    if (!Editing()) return -0.19f;
    if (D.tableShown) return D.selectedLead ? 1.0f : 0.46f;
    // Reaches 0.02 below the last row: 5 files end at 0.21, 16 or more at 0.87. The table is
    // tested first, as in AddTextEntryPanel, which builds it instead of the rows.
    if (D.files.count > 0) return -0.09f + kRowHeight * float(std::min(D.files.count, 16));
    return -0.19f;
}

void AddStateButtons() {
    Screen* s = &D.screen;
    // Relies on the order of the states: the four that only take an OK come last in the enum.
    if (D.state >= EntryRenameRefused) {
        ButtonAdd(s, -0.13f, -0.29f, 0.13f, -0.21f, 1, UiTexts[TX_3a_capitlok], 0, 0, ButtonText,
                  &C.buttonGreen, CommitClicked);
        return;
    }
    bool question = D.state == EntryDeleteQuestion || D.state == EntryOverwriteQuestion;
    ButtonAdd(s, -0.35f, -0.29f, -0.15f, -0.21f, 0,
              UiTexts[question ? TX_3a_small_no : TX_3a_cancelbt], 0, 0, ButtonText, &C.buttonRed,
              CommitClicked);
    ButtonAdd(s, 0.15f, -0.29f, 0.35f, -0.21f, long(D.value + 1),
              UiTexts[question ? TX_3a_smallyes : TX_3a_capitlok], 0, 0, ButtonText, &C.buttonGreen,
              CommitClicked);
}

void AddColourPicker() {
    for (int i = 0; i <= 8; ++i) {
        float left = -0.1f + 0.0222f * float(i);
        // An empty text marks the current colour: for a swatch the drawing tests only whether the
        // pointer is null.
        ButtonAdd(&D.screen, left, -0.24f, left + 0.0222f, -0.21f, i,
                  TextEntry.colour == i ? "" : nullptr, 0, 0, ButtonSwatch, PaletteColour(i),
                  ActionClicked);
    }
}

// One cell of the table for a byte of the keyboard code page.
void AddCell(float x, float y, int byte) {
    const CharacterEntry& e = Charset.codePages[size_t(KeyboardCodePage)].Entry(uint8_t(byte));
    float r = x + kCellWidth, b = y + kCellHeight;
    const UiColour* colour = &C.textUnselected;
    // The flags are tested before the shape, because with kLeadBytePage the shape is an index into
    // doubleBytePages and not a glyph.
    if (e.flags & 0x20) {
        ButtonAdd(nullptr, x, y, r, b, byte, byte, byte, int(e.flags), CharacterCell, colour,
                  nullptr);
    } else if (e.flags & kLeadBytePage) {
        if (D.selectedLead == byte) colour = &C.textSelected;
        ButtonAdd(&D.screen, x, y, r, b, 0x20000 | byte, byte, byte, int(e.flags), CharacterCell,
                  colour, CharacterClicked);
    } else if (e.shape != kShapeLeadByte && e.shape < kShapeCount &&
               !Charset.shapes[e.shape].points.empty()) {
        ButtonAdd(&D.screen, x, y, r, b, byte, int(e.shape), int(e.overlay), 0, CharacterCell,
                  colour, CharacterClicked);
    } else {
        // Without screen and callback the cell keeps its place in the grid but does nothing when
        // clicked.
        ButtonAdd(nullptr, x, y, r, b, byte, kShapeCount, 0, 0, CharacterCell, colour, nullptr);
    }
}

void AddTrailTable() {
    const CharacterEntry& lead =
        Charset.codePages[size_t(KeyboardCodePage)].Entry(uint8_t(D.selectedLead));
    // selectedLead survives a change of code page, so the byte may not be a lead byte in the
    // present page.
    if (!(lead.flags & kLeadBytePage) || lead.shape >= Charset.doubleBytePages.size()) return;
    const DoubleBytePage& page = Charset.doubleBytePages[lead.shape];
    for (int t = 64; t < 256; ++t) {
        int i = t - 64;
        // Trail 130 is cell 66, in column 2 of row 4, so x is -0.2625 and y is 0.63.
        float x = -0.35f + kCellWidth * float(i % 16), y = 0.45f + kCellHeight * float(i / 16);
        bool present = page.code[i] != 0;
        ButtonAdd(present ? &D.screen : nullptr, x, y, x + kCellWidth, y + kCellHeight,
                  0x10000 | D.selectedLead << 8 | t, D.selectedLead, t, present ? 128 : 0,
                  CharacterCell, &C.textUnselected, present ? CharacterClicked : nullptr);
    }
}

void AddCharacterTable() {
    // AddCell and AddTrailTable index codePages without a check of their own.
    if (KeyboardCodePage < 0 || KeyboardCodePage >= int(Charset.codePages.size())) return;
    for (int byte = 32; byte < 256; ++byte) {
        int i = byte - 32;
        AddCell(-0.35f + kCellWidth * float(i % 16), -0.19f + kCellHeight * float(i / 16), byte);
    }
    if (D.selectedLead) AddTrailTable();
}

// The file rows; true when the Rename and Delete buttons took the place of the
// code page buttons.
bool AddFileRows() {
    Screen* s = &D.screen;
    // Other kinds may also have a path format and list names; they get one sort button and no
    // dates, Rename or Delete.
    bool files = D.kind >= DialogLoadFile;
    const UiColour *on = &C.textSelected, *off = &C.textUnselected;
    if (files) {
        ButtonAdd(s, -0.4f, -0.19f, 0.1f, -0.13f, 9, UiTexts[TX_3a_namesort], 0, 0, ButtonPlain,
                  D.sortByDate ? off : on, ActionClicked);
        ButtonAdd(s, 0.1f, -0.19f, 0.4f, -0.13f, 10, UiTexts[TX_3a_datesort], 0, 0, ButtonPlain,
                  D.sortByDate ? on : off, ActionClicked);
    } else {
        ButtonAdd(s, -0.35f, -0.19f, 0.35f, -0.13f, 9, UiTexts[TX_3a_namesort], 0, 0, ButtonPlain,
                  on, ActionClicked);
    }
    float right = 0.4f, top = -0.11f;
    int count = D.files.count;
    if (count > kEntryListRows) {
        // The list may have shrunk since firstRow was set, for example after a delete.
        D.firstRow = std::clamp(D.firstRow, 0, count - kEntryListRows);
        AddScrollBar(s, -0.4f, right - 0.025f, top, right, top + kRowHeight * kEntryListRows,
                     &D.firstRow, kEntryListRows, count);
        right -= 0.025f;
    } else {
        D.firstRow = 0;
    }
    bool match = false;
    // Looks through the whole list, not just the rows in view, so Rename and Delete stay when the
    // matching row is scrolled away.
    for (int i = 0; i < count; ++i)
        match = match || strcasecmp(D.files.entries[size_t(i)].name, TextEntry.text) == 0;
    for (int row = 0; row < kEntryListRows && D.firstRow + row < count; ++row) {
        int n = D.firstRow + row;
        const FileListEntry& e = D.files.entries[size_t(n)];
        const UiColour* colour = strcasecmp(e.name, TextEntry.text) == 0 ? on : off;
        float y = top + kRowHeight * float(row);
        ButtonAddText(s, -0.4f, y, files ? 0.1f : right, y + kRowHeight, n, e.name, 0, 0,
                      ButtonText, colour, RowClicked);
        if (files)
            ButtonAddText(nullptr, 0.1f, y, right, y + kRowHeight, 0, e.date, 0, 0, ButtonText,
                          colour, nullptr);
    }
    // With Ctrl held the colour picker takes the strip from -0.24 to -0.21, which Delete would
    // cover.
    if (!files || !match || Input.ctrlHeld || D.state != EntryEditing) return false;
    ButtonAdd(s, -0.13f, -0.29f, 0.13f, -0.25f, 11, UiTexts[TX_3g_rename_b], 0, 0, ButtonText, off,
              ActionClicked);
    ButtonAdd(s, -0.13f, -0.25f, 0.13f, -0.21f, 12, UiTexts[TX_3a_del_butt], 0, 0, ButtonText, off,
              ActionClicked);
    return true;
}

void AddCodePageButtons() {
    // Clamped for the label only, as kCodePageNames has kLetteredCodePages entries;
    // KeyboardCodePage itself stays as it is.
    int page = std::clamp(KeyboardCodePage, 0, kLetteredCodePages - 1);
    ButtonAdd(&D.screen, -0.13f, -0.29f, 0.1f, -0.25f, -1, UiTexts[kCodePageNames[page]], 0, 0,
              ButtonText, &C.textUnselected, ActionClicked);
    ButtonAddSymbol(&D.screen, 0.1f, -0.29f, 0.13f, -0.25f, -2, D.tableShown ? "\xB9" : "\xBA", 0,
                    0, ButtonText, &C.textUnselected, ActionClicked);
}

} // namespace

void OpenCodePageChooser(Screen* screen) {
    OpenListChooser(screen, CodePageChosen, UiTexts[TX_3g_seldefcp], kCodePageNames,
                    kLetteredCodePages, 0, KeyboardCodePage);
}

void AddTextEntryPanel() {
    // Goes in first: backgrounds are drawn in list order, so a later place would cover the other
    // buttons' panels.
    ButtonAdd(nullptr, kLeft, kTop, kRight, PanelBottom(), 0, "", 0, 0, ButtonText,
              PaletteColour(8), nullptr);
    // The -1 stands for no caret; values from 0 on would be taken as the caret's byte.
    ButtonAdd(nullptr, kLeft, -0.45f, kRight, -0.37f, 0, StatePrompt(), -1, 0, LabelBox,
              PaletteColour(0), nullptr);
    if (D.state == EntryNothingToLoad)
        ButtonAdd(nullptr, kLeft, -0.37f, kRight, -0.29f, 0, UiTexts[TX_3g_nofilesl], -1, 0,
                  LabelBox, PaletteColour(0), nullptr);
    else
        ButtonAddText(nullptr, kLeft, -0.37f, kRight, -0.29f, 0, TextEntry.text,
                      Editing() ? TextEntry.caretByte : -1, 0,
                      D.kind == DialogPassword ? PasswordBox : LabelBox, PaletteColour(2), nullptr);
    AddStateButtons();
    if (!Editing()) return;
    if (Input.ctrlHeld) AddColourPicker();
    bool replaced = false;
    if (D.tableShown)
        AddCharacterTable();
    else if (D.files.count > 0)
        replaced = AddFileRows();
    if (!replaced) AddCodePageButtons();
}
