// The intro and entry screens in their least form, until the front end is
// built: the intro gives the painted skins their compressed copies (one a
// frame, while "Local Skins DDS" is set) and hands over to the entry screen;
// the entry screen
// shows its title, a panel and an exit button, and ends the program when it
// closes.
#include "screens/screens.h"

#include "core/base/config.h"
#include "core/base/input.h"
#include "core/base/log.h"
#include "core/base/start_mode.h"
#include "core/base/ui_text.h"
#include "presentation/skins.h"
#include "ui/ui.h"

#include <cstdio>

namespace {

Screen intro;
bool convertingSkins = false; ///< the intro's skin conversion runs
Screen entry;
char entryTitle[32];

void ExitClicked(Screen* screen, intptr_t, intptr_t) {
    CloseScreen(screen);
}

// A single-player replay handed over (at start or by "/spr NAME") plays in
// the replay view; the replay check mode plays the one it names.
void PlayHandedOverReplay(Screen* screen) {
    bool check = StartMode.mode == kStartReplayCheck;
    if (screen->child || (!check && HandOverKind != kHandOverSpr)) return;
    HandOverKind = kHandOverNone;
    SetScreenChild(screen, OpenReplayView(screen, HandOverName));
}

// A child that has closed is torn down by its own frame on its next call;
// when the entry screen closes first (a key reaches it in between), that call
// is made here, so a race view still logs its results and frees its race and
// world before the program ends. A child still open is closed first.
void TearDownChild(Screen* screen) {
    Screen* child = screen->child;
    if (!child) return;
    if (child->alive) CloseScreen(child);
    RunScreenChild(screen);
    ShowScreen(screen->parent);
}

Screen* EntryFrame(Screen* screen) {
    if (!screen->alive) {
        TearDownChild(screen);
        return nullptr;
    }
    if (HandOverKind == kHandOverSpr) PlayHandedOverReplay(screen);
    RunScreenChild(screen);
    if (ScreenPoll(screen)) return screen;
    DrawScreenTitle(entryTitle, 0, false);
    ButtonAdd(nullptr, -0.5f, -0.4f, 0.5f, 0.4f, 0, VersionText, 0, 2, PanelLabelCentre,
              &InterfaceColours.bigText, nullptr);
    AddStandardButton(screen, 0, ExitClicked, UiTexts[TX_3a_exit_btn]);
    return screen;
}

Screen* IntroFrame(Screen* screen) {
    if (!screen->alive) return nullptr;
    if (convertingSkins && ConvertNextSkin(false)) return screen;
    convertingSkins = false;
    std::snprintf(entryTitle, sizeof entryTitle, "TVN %s", VersionText);
    InitScreen(&entry, nullptr, EntryFrame, ScreenDefaultKey, ScreenDefaultMouse, "entry", 1);
    ActivateScreen(&entry);
    if (RunLocalScript) RunLocalScript("autoexec");
    if (StartMode.viewTrack && StartMode.mode == kStartNormal && StartMode.graphics)
        SetScreenChild(&entry, OpenRaceView(&entry));
    else if (StartMode.mode == kStartReplayCheck || HandOverKind == kHandOverSpr)
        PlayHandedOverReplay(&entry);
    return &entry;
}

} // namespace

Screen* IntroScreen() {
    InitScreen(&intro, nullptr, IntroFrame, nullptr, ScreenDefaultMouse, nullptr, 0);
    convertingSkins = Config.localSkinsDds && ScanSkinsToConvert(false) > 0;
    ShowScreen(&intro);
    return &intro;
}

Screen* EntryScreen() {
    return entry.alive ? &entry : nullptr;
}

void ResetScreens() {
    intro = Screen{};
    convertingSkins = false;
    ResetSkinConversion();
    entry = Screen{};
    entryTitle[0] = 0;
}

void (*RunLocalScript)(const char* name) = nullptr; // program: filled at start-up
int EntryExitReason = 0;
int EntryExitStage = 0;

int CanEnterRaceSetup() {
    return entry.alive && !entry.child ? 1 : 0;
}
int ReplayListIdle() {
    return 0;
}
void ReloadSetupsList() {}

void ToggleSound() {}

Screen* OpenHelpScreen(Screen*, const char*, const char*, int) {
    return nullptr;
}
