// The replay list ("replay"): the saved single-player and multiplayer
// replays, together or one kind at a time, by name or by date. A selected
// replay shows its summary and can be played, deleted or given a new name.
// The opener hands over one callback per kind, which plays the chosen
// replay; the list then closes.
#include "screens/replay_list.h"
#include "screens/front_end.h"
#include "screens/screens.h"

#include "core/base/config.h"
#include "core/base/file_helpers.h"
#include "core/base/input.h"
#include "core/base/log.h"
#include "core/base/start_mode.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "ui/ui.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Keeps one replay list in static storage and draws it from a scanned file list. ShowReplayList
// creates it, the frame draws rows and buttons, and clicks come back through RowClicked and
// ReplayButtonClicked. A change of sort, kind, name or file ends in Rescan, which rebuilds the
// rows and finds the current replay again, so row indexes hold only until the next scan. Play
// passes the chosen entry to the opener's callback and closes the screen; the next frame sees it
// closed, clears the state and lets the list be opened again.
struct ReplayScreen {
    Screen screen;
    ReplayListState list;
    ReplayChosen onSinglePlayer = nullptr;
    ReplayChosen onMultiplayer = nullptr;
};
// One list exists at a time: alive from CreateReplayScreen until its frame
// sees it closed (ResetReplayList clears it with the screens).
ReplayScreen replayList;
ReplayScreen* replayScreen = nullptr; ///< the open list, null when closed
// Sorting by date (newest first) until the player chooses by name; not saved.
// Program lifetime.
bool sortByDate = true;

// KindAll, KindSpr and KindMpr must stay consecutive and in this order, because the click handler
// stores id - KindAll as the setting: KindMpr gives 2.
enum ReplayButton : int {
    SortByName = 1,
    SortByDate,
    KindAll,
    KindSpr,
    KindMpr,
    PlayButton,
    CancelButton,
    DeleteButton,
    RenameButton,
};

// The argument is not used: there is a single list, so callbacks from any of its dialogs land on
// the same state.
ReplayScreen& Of(Screen*) {
    return replayList;
}

void Rescan(ReplayScreen& r) {
    // The configured kind is clamped here and again when drawing, so a value outside 0 to 2 cannot
    // pick a missing title or filter.
    RescanReplays(r.list, std::clamp(Config.allSprMpr, 0, 2), sortByDate);
    const ReplayListState& l = r.list;
    LogPrintf("replay list: %d replays by %s%s%s", l.files.count, sortByDate ? "date" : "name",
              l.selected >= 0 ? ", selected " : "",
              l.selected >= 0 ? l.files.entries[size_t(l.selected)].name : "");
}

// Shared by the Play button, key 13 and a second click on the selected row, so it checks the
// selection itself.
void Play(Screen* screen) {
    ReplayScreen& r = Of(screen);
    ReplayListState& l = r.list;
    if (l.selected < 0 || l.selected >= l.files.count) return;
    const FileListEntry& e = l.files.entries[size_t(l.selected)];
    // The limit counts the terminating zero, so 63 characters is the longest name that can be
    // played.
    if (std::strlen(e.name) >= size_t(ReplayNameLimit)) {
        UiMessageError(UiTexts[TX_3a_namelong]);
        return;
    }
    ReplayChosen chosen = e.secondFolder ? r.onMultiplayer : r.onSinglePlayer;
    LogPrintf("replay list: play %s", e.name);
    // The callback gets the opener, not this list, and runs before the close, while e still refers
    // to a live entry; the frame clears the files once the screen is closed.
    if (chosen) chosen(screen->parent, e, l.selected);
    CloseScreen(screen);
}

// A click on the row that is already selected plays it, with no time limit between the two clicks.
void RowClicked(Screen* screen, intptr_t, intptr_t row) {
    ReplayListState& l = Of(screen).list;
    if (row == l.selected) {
        Play(screen);
        return;
    }
    SelectReplay(l, int(row));
    // SelectReplay sets the selection to -1 for a row outside the list, so the name is read only
    // after this check.
    if (l.selected >= 0) LogPrintf("replay list: selected %s", l.files.entries[size_t(row)].name);
}

void DeleteConfirmed(Screen* screen, intptr_t, intptr_t) {
    ReplayScreen& r = Of(screen);
    if (!DeleteReplay(r.list)) {
        ShowMessage(screen, UiTexts[TX_3g_repnodel]);
        return;
    }
    LogLine("replay list: deleted");
    Rescan(r);
}

// RenameReplay returns null on success and otherwise the text to show. By then the new name is the
// current replay, so Rescan selects the row again wherever sorting has put it.
void NameEntered(Screen* screen, const char* text, intptr_t) {
    ReplayScreen& r = Of(screen);
    if (const char* refusal = RenameReplay(r.list, text)) {
        UiMessageError(refusal);
        LogPrintf("replay list: not renamed: %s", refusal);
        return;
    }
    LogPrintf("replay list: renamed to %s", text);
    Rescan(r);
}

void ReplayButtonClicked(Screen* screen, intptr_t, intptr_t id) {
    ReplayScreen& r = Of(screen);
    ReplayListState& l = r.list;
    // Delete and rename index the entries with the selection, so both depend on this check.
    const bool selected = l.selected >= 0 && l.selected < l.files.count;
    switch (id) {
    case SortByName:
    case SortByDate:
        // Kept outside ReplayScreen, so the choice survives closing the list and lasts until
        // ResetReplayList.
        sortByDate = id == SortByDate;
        Rescan(r);
        return;
    case KindAll:
    case KindSpr:
    case KindMpr:
        Config.allSprMpr = int(id - KindAll);
        Rescan(r);
        return;
    case PlayButton:
        Play(screen);
        return;
    case CancelButton:
        CloseScreen(screen);
        return;
    case DeleteButton:
        if (!selected) return;
        OpenConfirm(screen, DeleteConfirmed, UiTexts[TX_3g_deletrep],
                    l.files.entries[size_t(l.selected)].name, 0, 0, 0);
        LogPrintf("replay list: %s %s", UiTexts[TX_3g_deletrep],
                  l.files.entries[size_t(l.selected)].name);
        return;
    case RenameButton:
        if (selected)
            OpenTextEntry(screen, NameEntered, UiTexts[TX_3g_newnmrep], ReplayNameLimit, 0,
                          l.files.entries[size_t(l.selected)].name, 0, DialogAnyText, nullptr);
        return;
    default:
        return;
    }
}

void Button(Screen* screen, float left, float top, float right, float bottom, intptr_t id,
            const char* text, bool lit) {
    ButtonAdd(screen, left, top, right, bottom, id, text, 0, 0, ButtonPlain,
              lit ? &InterfaceColours.textSelected : &InterfaceColours.buttonCol,
              ReplayButtonClicked);
}

void DrawRows(Screen* screen, ReplayListState& l, int kind) {
    constexpr float top = -0.875f, height = 0.05f;
    const int count = l.files.count;
    const bool scrolled = count > ReplayListRows;
    const float right = scrolled ? 0.925f : 0.95f;
    // Limits scrolling so that the last page is full: 40 replays with 35 rows allow first rows 0
    // to 5. The result is written back because the scroll bar works on the same variable through
    // its pointer.
    l.firstRow = std::clamp(l.firstRow, 0, std::max(count - ReplayListRows, 0));
    if (scrolled)
        AddScrollBar(screen, 0.2f, 0.925f, top, 0.95f, top + height * ReplayListRows, &l.firstRow,
                     ReplayListRows, count);
    // The combined list needs a column for the kind, so the name gives up the space from 0.675 to
    // 0.75.
    const float nameRight = kind == 0 ? 0.675f : 0.75f;
    for (int k = 0; k < ReplayListRows && l.firstRow + k < count; ++k) {
        const int row = l.firstRow + k;
        const FileListEntry& e = l.files.entries[size_t(row)];
        const float y = top + height * float(k);
        const UiColour* colour =
            row == l.selected ? &InterfaceColours.textSelected : &InterfaceColours.textUnselected;
        // The button carries the index in the whole list, not the place on the page, so a click
        // stays right after scrolling.
        ButtonAddText(screen, 0.2f, y, nameRight, y + height, row, e.name, 0, 0, ButtonText, colour,
                      RowClicked);
        if (kind == 0)
            ButtonAdd(screen, 0.675f, y, 0.75f, y + height, row, e.secondFolder ? "MPR" : "SPR", 0,
                      0, ButtonText, colour, RowClicked);
        ButtonAddText(nullptr, 0.75f, y, right, y + height, 0, e.date, 0, 0, LabelRight,
                      row == l.selected ? &InterfaceColours.textSelected : nullptr, nullptr);
    }
}

void DrawSummary(Screen* screen, const ReplayListState& l) {
    const int lines = TextPageLineCount(l.summary);
    if (!lines) return;
    // The panel grows with the text: 11 lines give -0.65 + 0.04 + 0.55 = -0.06. The delete and
    // rename buttons hang below this edge, so with no summary lines they are not drawn either.
    const float top = -0.65f, bottom = top + 0.04f + 0.05f * float(lines);
    ButtonAdd(nullptr, -0.5f, top, 0.1f, bottom, 0, "", 0, 2, PanelLabelCentre,
              &InterfaceColours.bigText, nullptr);
    static const UiColour text{200, 200, 200, 0};
    for (int i = 0; i < lines; ++i) {
        // An empty line draws nothing but keeps its height, which leaves the gaps between the
        // groups of the summary.
        if (!l.summary.lines[i][0]) continue;
        const float y = top + 0.02f + 0.05f * float(i);
        ButtonAdd(nullptr, -0.48f, y, 0.08f, y + 0.05f, 0, l.summary.lines[i], 0, 1, LabelPlain,
                  &text, nullptr);
    }
    const float y = bottom + 0.025f;
    Button(screen, -0.2f, y, -0.05f, y + 0.05f, DeleteButton, UiTexts[TX_3a_del_butt], false);
    Button(screen, -0.05f, y, 0.1f, y + 0.05f, RenameButton, UiTexts[TX_3g_rename_b], false);
}

void DrawReplayList(Screen* screen) {
    ReplayListState& l = Of(screen).list;
    const int kind = std::clamp(Config.allSprMpr, 0, 2);
    static const UiTextId titles[3] = {TX_3g_repl_sel, TX_3a_tit_sprs, TX_3a_tit_mprs};
    DrawScreenTitle(UiTexts[titles[kind]], 0, false);
    DrawRows(screen, l, kind);
    Button(screen, 0.2f, -0.95f, 0.75f, -0.9f, SortByName, "name", !sortByDate);
    Button(screen, 0.75f, -0.95f, 0.95f, -0.9f, SortByDate, "date", sortByDate);
    Button(screen, 0.2f, 0.9f, 0.35f, 0.95f, KindAll, "ALL", kind == 0);
    Button(screen, 0.35f, 0.9f, 0.675f, 0.95f, KindSpr, "SPR", kind == 1);
    Button(screen, 0.675f, 0.9f, 0.95f, 0.95f, KindMpr, "MPR", kind == 2);
    const bool selected = l.selected >= 0 && l.selected < l.files.count;
    if (selected)
        ButtonAdd(screen, -1, 0.675f, -0.75f, 0.825f, PlayButton, UiTexts[TX_3g_play_btn], 0, 0,
                  ButtonStandard, &InterfaceColours.buttonGreen, ReplayButtonClicked);
    ButtonAdd(screen, -1, 0.85f, -0.75f, 1.0f, CancelButton, UiTexts[TX_3a_cancelbt], 0, 0,
              ButtonStandard, &InterfaceColours.buttonCol, ReplayButtonClicked);
    if (selected) DrawSummary(screen, l);
}

Screen* ReplayListFrame(Screen* screen) {
    ReplayScreen& r = Of(screen);
    // Clearing replayScreen is what allows ShowReplayList to open the list again. The files are
    // cleared before the assignment overwrites the struct that holds them.
    if (!screen->alive) {
        FileListClear(r.list.files);
        replayScreen = nullptr;
        r = ReplayScreen{};
        return nullptr;
    }
    RunScreenChild(screen);
    const bool requested = HandOverKind == kHandOverSpr || HandOverKind == kHandOverMpr;
    // A requested replay closes the list only when no dialog is open over it; until then the
    // request waits for a later frame.
    if (requested && !screen->child) {
        CloseScreen(screen); // the opener takes the requested replay
        return screen;
    }
    if (ScreenPoll(screen)) return screen;
    DrawReplayList(screen);
    return screen;
}

void ReplayListKey(Screen* screen, int key) {
    // Keys are ignored while a dialog is open, so key 13 meant for the dialog does not also start
    // a replay.
    if (screen->child) return;
    if (key == 13) {
        Play(screen);
        return;
    }
    ScreenDefaultKey(screen, key);
}

Screen* CreateReplayScreen(Screen* opener, ReplayChosen onSinglePlayer,
                           ReplayChosen onMultiplayer) {
    ReplayScreen* r = &replayList;
    *r = ReplayScreen{};
    InitScreen(&r->screen, opener, ReplayListFrame, ReplayListKey, ScreenDefaultMouse, "replay", 1);
    // Set after the reset above, which would wipe them. The scan then runs before the screen is
    // shown, so the first frame already has its rows.
    r->onSinglePlayer = onSinglePlayer;
    r->onMultiplayer = onMultiplayer;
    replayScreen = r;
    Rescan(*r);
    ShowScreen(&r->screen);
    return &r->screen;
}

} // namespace

Screen* ShowReplayList(Screen* opener, ReplayChosen onSinglePlayer, ReplayChosen onMultiplayer) {
    // With a child already open, or the list in use elsewhere, nothing is created and the caller
    // gets the opener's present child, which may be null.
    if (opener->child || replayScreen) return opener->child;
    return SetScreenChild(opener, CreateReplayScreen(opener, onSinglePlayer, onMultiplayer));
}

// Gives 1 only while the list is open with no dialog over it.
int ReplayListIdle() {
    return replayScreen && replayScreen->screen.alive && !replayScreen->screen.child ? 1 : 0;
}

void ResetReplayList() {
    replayList = ReplayScreen{};
    replayScreen = nullptr;
    sortByDate = true;
    ResetCurrentReplay();
}
