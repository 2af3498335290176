// The ban editor: every ban with the time it has left, shortened or
// lengthened by a day (an hour with the right button), deleted, or a user
// banned by name for 12 hours. Up to 60 bans a page, in two columns.

#include "screens/host_screens.h"
#include "screens/screens.h"

#include "core/base/text.h"
#include "core/base/ui_text.h"
#include "net/bans.h"
#include "platform/time.h"
#include "ui/colours.h"
#include "ui/dialogs.h"
#include "ui/rows.h"
#include "ui/ui.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Times count 100 ns ticks: 3600 seconds of 10,000,000 ticks make an hour.
constexpr uint64_t kPerHour = 36000000000ull;
constexpr uint64_t kPerDay = 24 * kPerHour;
constexpr uint64_t kPerMinute = 600000000ull;

// The editor's whole state. Changed ban lengths stay in Bans with modified set until the editor
// closes, a ban is deleted or a user is added, and are then written together. The text arrays hold
// one page and are refilled by DrawBans.
struct BanEditorRecord {
    Screen screen;
    bool modified = false;
    int first = 0; ///< the first ban shown, a multiple of 60
    char left[kBansPerPage][24] = {};
    char names[kBansPerPage][24] = {};
};
BanEditorRecord editor; // alive from CreateBanEditor until its frame sees it closed

// Buttons carry the ban's index; the press code's bit 2 is the right button.
void ShortenClicked(Screen*, intptr_t press, intptr_t index) {
    // The index was fixed when the button was drawn, so it is checked against the list as it is
    // now.
    if (index < 0 || index >= Bans.count) return;
    Bans.entries[index].hours = BanLengthStep(Bans.entries[index].hours, false, press & 2);
    editor.modified = true;
}

void LengthenClicked(Screen*, intptr_t press, intptr_t index) {
    if (index < 0 || index >= Bans.count) return;
    Bans.entries[index].hours = BanLengthStep(Bans.entries[index].hours, true, press & 2);
    editor.modified = true;
}

void DeleteClicked(Screen*, intptr_t, intptr_t index) {
    if (index < 0 || index >= Bans.count) return;
    // Closes the gap by moving the later bans down one place; for the last ban nothing is moved.
    std::memmove(&Bans.entries[index], &Bans.entries[index + 1],
                 sizeof(BanEntry) * size_t(Bans.count - index - 1));
    --Bans.count;
    SaveBans();
    // SaveBans has just written the whole list, pending length changes included.
    editor.modified = false;
    // Steps back when the last page has emptied: going from 61 bans to 60 with first at 60 gives
    // 59 / 60 * 60 = 0. An empty list gives 0 as well.
    editor.first =
        std::min(editor.first, std::max(0, (Bans.count - 1) / kBansPerPage * kBansPerPage));
}

void PageClicked(Screen*, intptr_t, intptr_t forward) {
    editor.first = BanPageStep(editor.first, Bans.count, forward != 0);
}

// Called with the text entry's result; a missing or empty name adds nothing.
void AddBanNamed(Screen*, const char* name, intptr_t) {
    if (!name || !name[0]) return;
    // Unsaved changes go first: the ban is added to the list as it stands.
    if (editor.modified) SaveBans();
    AddBan(name, 0, platform::FileTimeNow());
    editor.modified = false;
}

void AddBanClicked(Screen* screen, intptr_t, intptr_t) {
    OpenTextEntry(screen, AddBanNamed, UiTexts[TX_3a_user_ban], 24, 0, "", 0, DialogName, nullptr);
}

void BackClicked(Screen* screen, intptr_t, intptr_t) {
    CloseScreen(screen);
}

// Builds the page's labels and buttons anew on every drawn frame. The time is read once, so all
// rows count down from the same moment.
void DrawBans(Screen* screen) {
    const uint64_t now = platform::FileTimeNow();
    const UiColour* text = &InterfaceColours.bigText;
    const UiColour* button = &InterfaceColours.buttonCol;
    constexpr float row = 0.05f;
    for (int k = 0; k < kBansPerPage && editor.first + k < Bans.count; ++k) {
        // Buttons are given i, the place in the whole list, while k is only the place on the page
        // and picks the text buffers.
        const int i = editor.first + k;
        const BanEntry& ban = Bans.entries[i];
        // The first 30 bans fill the left column and the rest the right, so k = 30 starts again at
        // the top row.
        const float left = k < 30 ? -0.95f : 0.05f;
        const float top = -0.75f + row * float(k % 30);
        const float bottom = top + row;
        BoundedCopy(editor.names[k], ban.userName, sizeof editor.names[k]);
        FormatBanTimeLeft(editor.left[k], sizeof editor.left[k], ban.time, ban.hours, now);
        ButtonAddText(nullptr, left, top, left + 0.4f, bottom, 0, editor.names[k], 0, 0,
                      PanelLabelLeft, text, nullptr);
        ButtonAddText(screen, left + 0.4f, top, left + 0.45f, bottom, i, "\x8B", 0, 0, ButtonPlain,
                      button, ShortenClicked);
        ButtonAdd(nullptr, left + 0.45f, top, left + 0.7f, bottom, 0, editor.left[k], 0, 0,
                  PanelLabelCentre, text, nullptr);
        ButtonAddText(screen, left + 0.7f, top, left + 0.75f, bottom, i, "\x9B", 0, 0, ButtonPlain,
                      button, LengthenClicked);
        ButtonAdd(screen, left + 0.77f, top, left + 0.87f, bottom, i, UiTexts[TX_3a_delshort], 0, 0,
                  ButtonPlain, button, DeleteClicked);
    }
    if (Bans.count > kBansPerPage) AddPrevNextButtons(screen, PageClicked);
    AddRightButton(screen, 0, AddBanClicked, UiTexts[TX_3a_goaddban], 0);
    AddStandardButton(screen, 0, BackClicked, nullptr);
}

// Handles closing first, then the child, then input, and draws only when none of these took the
// frame. While a text entry is open, the editor neither polls nor draws.
Screen* BanEditorFrame(Screen* screen) {
    if (!screen->alive) {
        if (Screen* child = screen->child) {
            // The child is closed and run once more, so that it ends before the record holding its
            // parent is cleared.
            if (child->alive) CloseScreen(child);
            RunScreenChild(screen);
            // The child's close gave this closed screen the input.
            ShowScreen(screen->parent);
        }
        // Saving waits until the child has finished. The reset then clears the screen itself, so
        // it must not be used afterwards, and nullptr is returned.
        if (editor.modified) SaveBans();
        editor = BanEditorRecord{};
        return nullptr;
    }
    RunScreenChild(screen);
    if (screen->child) return screen;
    if (ScreenPoll(screen)) return screen;
    DrawScreenTitle(UiTexts[TX_3a_tit_bans], 5, false);
    DrawBans(screen);
    return screen;
}

void BanEditorKey(Screen* screen, int key) {
    // While a child is open, keys are left alone here so that they do not also act on the editor.
    if (!screen->child) ScreenDefaultKey(screen, key);
}

int BanEditorMouse(Screen* screen, MouseEvent* event) {
    return ButtonsHandleMouse(screen, event);
}

} // namespace

// Writes what remains in days, hours and minutes, dropping the seconds: 48.5 hours give "2 days
// 0:30".
void FormatBanTimeLeft(char* out, size_t size, uint64_t banTime, uint32_t hours, uint64_t now) {
    const uint64_t end = banTime + uint64_t(hours) * kPerHour;
    // An expired ban shows 0:00; the unsigned subtraction would otherwise wrap to a huge time.
    const uint64_t left = end > now ? end - now : 0;
    // The cap keeps the day count to three digits; hours and minutes still come from the real
    // remainder.
    const uint64_t days = std::min<uint64_t>(left / kPerDay, 999);
    const uint64_t rest = left % kPerDay;
    const int h = int(rest / kPerHour);
    const int m = int(rest % kPerHour / kPerMinute);
    if (days == 0)
        std::snprintf(out, size, "%d:%.2d", h, m);
    else if (days == 1)
        std::snprintf(out, size, "1 day %d:%.2d", h, m);
    else
        std::snprintf(out, size, "%d days %d:%.2d", int(days), h, m);
}

// Moves by a whole page and stays put at either end. With 61 bans, forward goes from 0 to 60 and
// then no further.
int BanPageStep(int first, int count, bool forward) {
    if (forward) return first + kBansPerPage < count ? first + kBansPerPage : first;
    return std::max(0, first - kBansPerPage);
}

uint32_t BanLengthStep(uint32_t hours, bool up, bool oneHour) {
    const int64_t step = oneHour ? 1 : 24;
    // Worked out in signed 64 bits so that a step below zero can be seen: 10 hours less a day ends
    // at 0 instead of wrapping. The upper end stops at UINT32_MAX.
    const int64_t next = int64_t(hours) + (up ? step : -step);
    return next <= 0 ? 0 : uint32_t(std::min<int64_t>(next, UINT32_MAX));
}

Screen* CreateBanEditor(Screen* parent) {
    // There is a single record, so a second editor is refused with nullptr while one is open.
    if (editor.screen.alive) return nullptr;
    // Cleared before InitScreen, because the record contains the screen that is set up next.
    editor = BanEditorRecord{};
    InitScreen(&editor.screen, parent, BanEditorFrame, BanEditorKey, BanEditorMouse, "multi", 1);
    LoadBans();
    ShowScreen(&editor.screen);
    return &editor.screen;
}
