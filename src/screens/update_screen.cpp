// The update screen: opened by the List of Hosts when the master announces a
// new update. It lists the download mirrors and the files, downloads each
// file with its size and CRC-32 checked, and shows the progress. The files
// are only saved in the update folder: the program never runs or installs
// them, and the screen says where they are.

#include "screens/screens.h"

#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "core/base/log.h"
#include "core/base/text.h"
#include "core/base/ui_text.h"
#include "net/auto_update.h"
#include "net/downloads.h"
#include "ui/colours.h"
#include "ui/dialogs.h"
#include "ui/rows.h"
#include "ui/ui.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Shows the state of the shared Update structure and moves it forward once per frame.
// CreateUpdateScreen allocates one record holding the screen and its texts; UpdateFrame then runs
// any child screen, calls UpdateStep, polls input and draws. Buttons and keys meet in StartClicked
// and CancelClicked, which lead to UpdateStart and UpdateCancel. Closing takes two stages:
// CloseScreen is called first, and the frame that finds the screen no longer alive clears the
// update and frees the record.
constexpr int kFileRows = 12;
constexpr int kMirrorRows = 8;

struct UpdateScreenRecord {
    Screen screen;
    char mirrorCells[kMirrorRows][2][48] = {};
    char fileCells[kFileRows][2][48] = {};
    char total[48] = {};
    char progress[48] = {};
};
UpdateScreenRecord* shown; // alive from CreateUpdateScreen until its frame sees it closed

const UiColour kTextColour{255, 255, 255, 0};
const UiColour kHeadColour{255, 255, 160, 0};
const UiColour kCurrentColour{160, 255, 160, 0};
const UiColour kBarColour{96, 160, 255, 0};

// The null screen and null callback make this plain text: a click on it has no handler to call.
void Label(float left, float top, float right, float bottom, const char* text,
           const UiColour* colour) {
    ButtonAddText(nullptr, left, top, right, bottom, 0, text, 0, 0, PanelLabelLeft, colour,
                  nullptr);
}

// Does nothing once a download has started or while Update.receiving is set, so a second click
// cannot start it twice. UpdateStart returns null on success, otherwise a text to show.
void Start(Screen* screen, int mirror) {
    if (Update.started || Update.receiving) return;
    if (const char* error = UpdateStart(mirror)) ShowMessage(screen, error);
}

void MirrorClicked(Screen* screen, intptr_t, intptr_t mirror) {
    Start(screen, int(mirror));
}

// A single mirror leaves nothing to choose, so mirror 0 starts at once. Otherwise a message is
// shown and the start comes from MirrorClicked.
void StartClicked(Screen* screen, intptr_t, intptr_t) {
    if (Update.mirrors.size() == 1)
        Start(screen, 0);
    else if (!Update.started)
        ShowMessage(screen, UiTexts[TX_3h_plsselmr]);
}

void CancelClicked(Screen* screen, intptr_t, intptr_t) {
    // Called before the test below, which therefore sees the state it leaves. When the close is
    // put off, UpdateFrame does it once the download is no longer busy.
    UpdateCancel();
    // Before or after the download the screen closes at once; during it the
    // transfer ends first.
    if (!DownloadBusy() || !Update.started) CloseScreen(screen);
}

void DrawMirrors(Screen* screen) {
    UpdateScreenRecord& s = *shown;
    constexpr float top = -0.6f, row = 0.045f;
    Label(-0.8f, top - row, 0.2f, top, UiTexts[TX_3h_dlm_titl], &kHeadColour);
    Label(0.2f, top - row, 0.8f, top, UiTexts[TX_3h_cnt_titl], &kHeadColour);
    // The cell array has eight rows; without this limit a longer mirror list would write past its
    // end.
    const int count = std::min(int(Update.mirrors.size()), kMirrorRows);
    for (int i = 0; i < count; ++i) {
        const UpdateMirror& m = Update.mirrors[size_t(i)];
        // A mirror with an empty description is listed by its prefix.
        BoundedCopy(s.mirrorCells[i][0], m.description[0] ? m.description : m.prefix, 48);
        BoundedCopy(s.mirrorCells[i][1], m.location, 48);
        const float y = top + row * float(i);
        const UiColour* colour = i == Update.mirror ? &kCurrentColour : &kTextColour;
        // Both cells of a row carry the same index and callback, so either column picks the
        // mirror.
        ButtonAddText(screen, -0.8f, y, 0.2f, y + row - 0.005f, i, s.mirrorCells[i][0], 0, 1,
                      PanelLabelLeft, colour, MirrorClicked);
        ButtonAddText(screen, 0.2f, y, 0.8f, y + row - 0.005f, i, s.mirrorCells[i][1], 0, 1,
                      PanelLabelLeft, colour, MirrorClicked);
    }
}

void DrawFiles() {
    UpdateScreenRecord& s = *shown;
    constexpr float top = -0.15f, row = 0.04f;
    const int count = std::min(int(Update.files.size()), kFileRows);
    for (int i = 0; i < count; ++i) {
        const UpdateFile& f = Update.files[size_t(i)];
        char* name = s.fileCells[i][0];
        BoundedCopy(name, f.name, 48);
        // Cuts the extension from the copy, leaving Update.files as it is: "a.b.zip" shows as
        // "a.b".
        if (char* dot = std::strrchr(name, '.')) *dot = 0;
        FormatUpdateSize(s.fileCells[i][1], 48, double(f.size) / 1048576.0);
        const float y = top + row * float(i);
        const UiColour* colour = i == Update.current ? &kCurrentColour : &kTextColour;
        Label(-0.8f, y, 0.4f, y + row, name, colour);
        Label(0.4f, y, 0.8f, y + row, s.fileCells[i][1], colour);
    }
    char size[24];
    FormatUpdateSize(size, sizeof size, double(Update.totalSize) / 1048576.0);
    std::snprintf(s.total, sizeof s.total, "Total : %s", size);
    // The total sits directly under the last listed file: with 3 files its top is -0.15 + 3 * 0.04
    // = -0.03.
    Label(0.4f, top + row * float(count), 0.8f, top + row * float(count + 1), s.total,
          &kHeadColour);
}

void DrawProgress() {
    UpdateScreenRecord& s = *shown;
    if (!Update.started || Update.finished || Update.result != UpdateRunning) return;
    const UpdateFile& f = Update.files[size_t(Update.current)];
    const uint64_t got = DownloadProgress();
    // Until the first byte arrives a connecting text stands in for the percentage. After that 500
    // of 2000 bytes give 25; a size of 0 is divided as 1, and the result stops at 100.
    if (got == 0)
        BoundedCopy(s.progress, UiTexts[TX_3h_connectn], sizeof s.progress);
    else
        std::snprintf(s.progress, sizeof s.progress, "File progress : %d%%",
                      int(std::min<uint64_t>(got * 100 / std::max<uint32_t>(f.size, 1), 100)));
    Label(-0.8f, 0.38f, 0.8f, 0.43f, s.progress, &kTextColour);
    // Counts the finished files plus the bytes of the current one; a total of 0 gives 0 instead of
    // a division by zero.
    const double done =
        Update.totalSize ? double(Update.doneSize + got) / double(Update.totalSize) : 0.0;
    // The bar starts at 30% of its width so that it can be seen from the start. Half done gives
    // 0.65, a right edge at -0.8 + 1.6 * 0.65 = 0.24.
    const float length = float(0.3 + 0.7 * std::min(done, 1.0));
    ButtonAdd(nullptr, -0.8f, 0.44f, -0.8f + 1.6f * length, 0.47f, 0, "", 0, 0, PanelLabelCentre,
              &kBarColour, nullptr);
}

Screen* UpdateFrame(Screen* screen) {
    if (!screen->alive) {
        // A cancelled or finished check is not offered again in this run.
        if (Update.result == UpdateCancelled || Update.finished) Config.updateSetting = 0;
        // A running transfer is cancelled before the update data is cleared.
        if (DownloadBusy()) CancelDownload();
        UpdateClear();
        // The screen is a member of this record, so the pointer passed in is dead from here on;
        // the null return tells the caller so.
        delete shown;
        shown = nullptr;
        return nullptr;
    }
    RunScreenChild(screen);
    // While a message is open this frame ends here: UpdateStep is not called and nothing of this
    // screen is drawn.
    if (screen->child) return screen;
    if (Update.receiving || (Update.started && !Update.finished)) ScreenAnimating = true;
    // UpdateStep stands first in the condition so that it runs on each frame that gets here,
    // whatever the other tests say.
    if (!UpdateStep() && Update.result == UpdateCancelled && !DownloadBusy()) {
        LogLine("update: cancelled");
        CloseScreen(screen);
        return screen;
    }
    if (ScreenPoll(screen)) return screen;
    DrawScreenTitle(UiTexts[TX_3h_newupdat], 5, false);
    if (Update.receiving) {
        Label(-0.8f, -0.7f, 0.8f, -0.65f, UiTexts[TX_3a_waitmrep], &kTextColour);
    } else {
        if (!Update.started) DrawMirrors(screen);
        DrawFiles();
        DrawProgress();
        if (Update.text[0]) Label(-0.8f, 0.3f, 0.8f, 0.35f, Update.text, &kTextColour);
        if (!Update.started && !Update.mirrors.empty())
            AddRightButton(screen, 0, StartClicked, UiTexts[TX_3h_start_dl], 0.1f);
    }
    // The same button and callback serve both cases; just the caption changes once nothing is left
    // to cancel.
    const bool over = Update.finished || Update.result != UpdateRunning;
    AddStandardButton(screen, 0, CancelClicked,
                      over ? UiTexts[TX_3a_backbutt] : UiTexts[TX_3a_cancelbt]);
    return screen;
}

void UpdateKey(Screen* screen, int key) {
    if (screen->child) return;
    if (key == 13)
        StartClicked(screen, 0, 0);
    else if (key == 27 || key == 'Q' || key == 'X')
        CancelClicked(screen, 0, 0);
    else
        ScreenDefaultKey(screen, key);
}

int UpdateMouse(Screen* screen, MouseEvent* event) {
    return ButtonsHandleMouse(screen, event);
}

} // namespace

Screen* CreateUpdateScreen(Screen* parent) {
    // One record serves the whole program, so a second request gets null until UpdateFrame has
    // freed the first.
    if (shown) return nullptr;
    shown = new UpdateScreenRecord{};
    InitScreen(&shown->screen, parent, UpdateFrame, UpdateKey, UpdateMouse, "multi", 1);
    ShowScreen(&shown->screen);
    LogLine("update: screen opened");
    return &shown->screen;
}
