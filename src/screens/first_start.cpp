// The first-start walk: five steps, each a screen of its own shown as the
// walk's child (the driver's options, the agreement, the garage, the controls
// and the tips), moved through by the walk's own bottom buttons. "GO" on the
// last step opens the entry screen and saves the settings; stepping back
// from the first two steps leaves for the credits.
#include "screens/front_end.h"
#include "screens/garage.h"
#include "screens/options_local.h"
#include "screens/screens.h"

#include "core/base/input.h"
#include "core/base/log.h"
#include "core/base/ui_text.h"
#include "render/frame.h"
#include "sound/radio.h"
#include "ui/ui.h"

#include <cstdio>

namespace {

constexpr int kStepLeave = -1, kStepDone = 5;

struct FirstStartRecord {
    Screen screen;
    int step = 0;
    int request = 0; ///< +1 forward, -1 back, 0 none
};
FirstStartRecord walk; // alive from NewFirstStartScreen until a step replaces it

void IgnoreKey(Screen*, int) {}

struct TipsRecord {
    Screen screen;
    char title[32] = {};
};
TipsRecord tips;

constexpr UiTextId kTips[] = {TX_3h_tip_pesc, TX_3h_tip_prst, TX_3h_tip_ffwr, TX_3h_tip_rtcg,
                              TX_3h_tip_brak};

Screen* TipsFrame(Screen* screen) {
    if (!screen->alive) return nullptr;
    if (ScreenPoll(screen)) return screen;
    DrawScreenTitle(tips.title, 0, false);
    ButtonAdd(nullptr, -0.87f, -0.75f, 0.87f, -0.25f, 0, "", 0, 2, PanelLabelCentre,
              &InterfaceColours.bigText, nullptr);
    static const UiColour lightGrey{200, 200, 200, 0};
    float y = -0.73f;
    for (UiTextId tip : kTips) {
        ButtonAdd(nullptr, -0.85f, y, 0.85f, y + 0.06f, 0, UiTexts[tip], 0, 0, LabelLeft,
                  &lightGrey, nullptr);
        y += 0.1f;
    }
    return screen;
}

Screen* StepScreen(Screen* parent, int step) {
    switch (step) {
    case 0:
        return DriverOptionsCreate(parent, 1);
    case 1:
        return OpenHelpScreen(parent, UiTexts[TX_3a_agre_tvn], "agreement", 1);
    case 2:
        return CreateGarageScreen(parent, 1);
    case 3:
        return ControlsOptionsCreate(parent, 1);
    default:
        return NewTipsScreen(parent);
    }
}

void FirstStartButton(Screen* screen, intptr_t, intptr_t id) {
    Screen* child = screen->child;
    if (!child || child->child) return;
    walk.request = id == 0 ? -1 : 1;
    CloseScreen(child);
    RunScreenChild(screen); // the closed step goes in this frame
}

void FirstStartKey(Screen* screen, int key) {
    if (key == 27 || key == 'Q' || key == 'X') CloseScreen(screen);
}

// Carries out a step request; returns the screen that replaces the walk, or
// null when the walk goes on.
Screen* ApplyRequest(Screen* screen) {
    if (!walk.request) return nullptr;
    walk.step += walk.request;
    walk.request = 0;
    if (walk.step == 0) walk.step = kStepLeave;
    Screen* parent = screen->parent;
    if (walk.step == kStepDone) {
        Screen* next = CreateEntryScreen(parent);
        if (SaveSettingsFiles) SaveSettingsFiles();
        LogLine("first start: done");
        walk = FirstStartRecord{};
        return next;
    }
    if (walk.step == kStepLeave) {
        walk = FirstStartRecord{};
        LogLine("first start: left");
        return CreateCreditsScreen(parent);
    }
    SetScreenChild(screen, StepScreen(screen, walk.step));
    LogPrintf("first start: step %d", walk.step);
    return nullptr;
}

Screen* FirstStartFrame(Screen* screen) {
    if (Screen* next = ApplyRequest(screen)) return next;
    if (!screen->alive) {
        walk = FirstStartRecord{};
        return nullptr;
    }
    UpdateRadio(false);
    RunScreenChild(screen);
    Screen* child = screen->child;
    if (child && !Frame.skip && !child->child) {
        const char* left = walk.step <= 1 ? UiTexts[TX_3a_exit_btn] : nullptr;
        const char* right = walk.step == 1   ? UiTexts[TX_3g_agre_btn]
                            : walk.step == 4 ? nullptr
                                             : UiTexts[TX_3a_next_btn];
        AddStandardButton(screen, 0, FirstStartButton, left);
        AddRightButton(screen, 1, FirstStartButton, right, 0);
    }
    if (!child && Input.exitState != ExitRunning) CloseScreen(screen);
    return screen;
}

} // namespace

Screen* NewFirstStartScreen(Screen* parent) {
    walk = FirstStartRecord{};
    InitScreen(&walk.screen, parent, FirstStartFrame, FirstStartKey, ScreenDefaultMouse, nullptr,
               1);
    ShowScreen(&walk.screen);
    LogLine("first start");
    SetScreenChild(&walk.screen, StepScreen(&walk.screen, 0));
    return &walk.screen;
}

Screen* NewTipsScreen(Screen* parent) {
    tips = TipsRecord{};
    InitScreen(&tips.screen, parent, TipsFrame, IgnoreKey, ScreenDefaultMouse, nullptr, 1);
    ShowScreen(&tips.screen);
    std::snprintf(tips.title, sizeof tips.title, UiTexts[TX_3h_num_tips], 5);
    LogPrintf("first start: %s", tips.title);
    return &tips.screen;
}

void ResetFirstStart() {
    walk = FirstStartRecord{};
    tips = TipsRecord{};
}

int FirstStartStep() {
    return walk.screen.alive ? walk.step : -2;
}
