// The race view's key table. Stage 1 acts in every kind of game; the keys it
// leaves go to stage 2, which knows the replay view and the driving game.
// Key codes are the screen framework's: virtual keys, 256..259 the arrows,
// 260/261 PgUp/PgDn, 264 Home, 267..269 function keys 1..3.

#include "screens/game_keys.h"
#include "screens/race_front.h"

#include "core/base/config.h"
#include "core/base/controls.h"
#include "core/base/game_state.h"
#include "core/base/input.h"
#include "core/base/message_colours.h"
#include "core/base/player_profile.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "external/telvex_buttons.h"
#include "net/mpr_replay.h"
#include "net/mpr_session.h"
#include "net/net.h"
#include "platform/keys.h"
#include "presentation/car_forces.h"
#include "presentation/race_camera.h"
#include "race/car_choice.h"
#include "race/game_session.h"
#include "race/lessons.h"
#include "race/pit_panels.h"
#include "race/race.h"
#include "race/race_net.h"
#include "race/race_packets.h"
#include "race/race_record.h"
#include "race/session_logic.h"
#include "race/spr_replay.h"
#include "render/custom_view.h"
#include "screens/layout_editor.h"
#include "screens/screens.h"
#include "sound/sound.h"
#include "ui/dialogs.h"
#include "ui/screen.h"
#include "vehicle/car.h"

#include <algorithm>
#include <cstdio>

// Turns a key press in the race view into a change of view or display, a vote, a prompt or a menu.
// GameKey drops keys while a request is pending and lets few through during a seek; StageOne then
// takes the key or returns false, and StageTwo gets the rest. StageTwo narrows step by step: intro
// demonstration, replay stepping, replay viewer, keys that drive the car, in-car panels, then the
// general commands, with a beep for a key nobody took. The display state is kept in GameKeys, and
// ReplayView decides in many places which meaning a key has.
GameKeyServices GameKeyHooks;
GameKeyState GameKeys;

void ResetGameKeys() {
    GameKeys = GameKeyState{};
}

namespace {

using namespace platform;

void Beep() {
    PlayBeep(3);
}

void Info(const char* text) {
    UiInfoLine(text, ColourInfo);
}

bool Shift() {
    return Input.shiftHeld;
}

bool OwnCarViewed(const GameSession& game) {
    return game.ownCar && game.ownCar == game.viewedCar;
}

// One of the three marks is enough. Playback of a multiplayer replay counts as a replay here, and
// the online checks below exempt it for the same reason.
bool ReplayView(const GameSession& game) {
    return game.replayView || GameMode == GameReplay || RaceView.multiplayerReplayPlayback;
}

// The cast is unchecked, so the session's owner must have been stored as a Screen pointer; a null
// owner stays null.
Screen* GameScreen(const GameSession& game) {
    return static_cast<Screen*>(game.owner);
}

// Shift+M: the mirror mode of the in-car view (the custom view keeps its own).
void CycleMirror() {
    static const char* const names[4] = {"off", "real", "virtual", "all"};
    if (RaceView.viewMode != ViewInCar && RaceView.viewMode != ViewCustom) {
        Beep();
        return;
    }
    int mode;
    if (RaceView.viewMode == ViewInCar) {
        // The new mode indexes names directly, so the modulus and the table's length must stay
        // equal; mode 3 wraps to 0, "off".
        mode = Config.mirrorInternal = (Config.mirrorInternal + 1) % 4;
    } else {
        mode = CarCustomView.mirrorMode = uint8_t((CarCustomView.mirrorMode + 1) % 4);
        CarCustomView.changed = true;
    }
    char text[32];
    std::snprintf(text, sizeof text, "mirror : %s", names[mode]);
    Info(text);
}

// Switching the line off needs no permission. Switching it on is refused with a reason, and the
// forced cockpit view is named first when both reasons hold.
void ToggleRacingLine() {
    if (GameKeys.racingLine) {
        GameKeys.racingLine = 0;
        return;
    }
    const char* reason = RaceCamera.hostForcesCockpit                    ? "Force cockpit view :"
                         : (CurrentRace && CurrentRace->hotLapMode != 0) ? "Hot lapping"
                                                                         : nullptr;
    if (!reason) {
        GameKeys.racingLine = 1;
        return;
    }
    char text[96];
    std::snprintf(text, sizeof text, "%s %s", reason, UiTexts[TX_3h_noraceln]);
    Info(text);
}

// An open overlay is closed and a HUD at another level returns to normal, both with the connection
// list shown. Only from the normal HUD does the key step through the three name settings.
void NameKey() {
    if (GameKeys.analysisOverlay) {
        GameKeys.analysisOverlay = 0;
        Config.showNames = 1;
    } else if (GameKeys.hudLevel == 1) {
        Config.showNames = (Config.showNames + 1) % 3;
    } else {
        GameKeys.hudLevel = 1;
        Config.showNames = 1;
    }
    const char* text = Config.showNames == 0   ? UiTexts[TX_3a_namesoff]
                       : Config.showNames == 1 ? "connection list"
                                               : UiTexts[TX_3a_namesovr];
    Info(text);
}

void HudLevelDown(const GameSession& game) {
    const bool replay = ReplayView(game);
    int& level = GameKeys.hudLevel;
    // A live game alternates between 1 and 0. A replay also has level 2 and runs 1, 0, 2, 1.
    level = level > 0 ? level - 1 : (replay ? 2 : 1);
    if (level == 0 || level == 2) GameKeys.interfaceHidden = 0;
    if (replay && level < 2) GameKeys.cursorShowMs = GameKeys.cursorHideMs = 1500;
}

// The same key closes its overlay only at the normal HUD level. With the HUD at 0 or 2 it brings
// the HUD back and keeps the overlay.
void OverlayKey(int overlay) {
    if (GameKeys.analysisOverlay == overlay && GameKeys.hudLevel == 1) {
        GameKeys.analysisOverlay = 0;
    } else {
        GameKeys.analysisOverlay = overlay;
        GameKeys.hudLevel = 1;
    }
}

void PauseKey() {
    if (RaceOnline() && !RaceView.multiplayerReplayPlayback) {
        Beep();
        return;
    }
    TogglePause();
}

void TimeScaleKey(bool doubled) {
    if (RaceOnline()) return;
    if (doubled)
        DoubleTimeScale();
    else
        HalveTimeScale();
}

void ScrollResults(int by) {
    RaceRecord* race = CurrentRace;
    if (!race) return;
    // The tests come before the subtraction and the addition, so the byte can't wrap. In steps of
    // four from 0 the list stops at 20: 16 still passes the upper test, 20 does not.
    if (by < 0 && race->resultsScroll >= 4) race->resultsScroll = uint8_t(race->resultsScroll - 4);
    if (by > 0 && race->resultsScroll <= 19) race->resultsScroll = uint8_t(race->resultsScroll + 4);
}

void ReplayKey(GameSession& game) {
    // Online the key joins a kick or ban vote; over a multiplayer replay it
    // plays the replay again.
    if (RaceOnline() && !RaceView.multiplayerReplayPlayback) {
        SendKickVote();
        return;
    }
    if (!ReplayRaceSoFar(game)) Info(UiTexts[TX_3g_notrecor]);
}

// Esc on an online host first takes back what is about to happen: a voted
// race action (every peer's votes cancelled in lock step), else a running
// kick or ban vote. True when it did.
bool HostCancelsPending() {
    if (!RaceOnline() || !RaceIsHost() || RaceView.multiplayerReplayPlayback) return false;
    if (RaceControl.action != ActionNone) {
        QueueRaceControl(8, 0, 0, true); // every peer cancels the votes
        return true;
    }
    return CancelRunningVote();
}

// Stage 1; false when the key goes on to stage 2.
bool StageOne(GameSession& game, int key) {
    const bool shift = Shift();
    switch (key) {
    case VkTab:
        CycleViewedCar(game, shift);
        return true;
    case VkEscape:
        // With an overlay open, Esc only closes it; the next Esc goes on to stage 2 and its menu.
        if (!GameKeys.analysisOverlay) return false;
        GameKeys.analysisOverlay = 0;
        return true;
    case '1':
    case VkNumpad0 + 1:
        ReplayKey(game);
        return true;
    case '4':
    case VkNumpad0 + 4:
        ToggleRacingLine();
        return true;
    case 'F':
        if (shift)
            HudLevelDown(game);
        else
            CarForceView = RaceCamera.hostForcesCockpit ? 0 : !CarForceView;
        return true;
    case 'H':
        // Shift+H is the horn choice of stage 2.
        if (shift) return false;
        GameKeys.interfaceHidden ^= 1;
        return true;
    case 'N':
        if (shift)
            ToggleSound();
        else
            NameKey();
        return true;
    case 'P':
        if (!shift) {
            // There is no car to send to the pits in a replay, so the request is refused with a
            // beep.
            PauseKey();
        } else if (ReplayView(game)) {
            Beep();
        } else {
            IssuePendingRequest(RequestPits, true);
        }
        return true;
    case 'V':
        CycleViewMode(game, shift);
        return true;
    case KeyCodePageUp:
        ScrollResults(-4);
        return true;
    case KeyCodePageDown:
        ScrollResults(4);
        return true;
    case KeyCodeHome:
        ViewCar(game, game.ownCar);
        return true;
    case KeyCodeF1:
        SelectAllowedDriverView(game);
        return true;
    case KeyCodeF2:
    case KeyCodeF3:
        TimeScaleKey(key == KeyCodeF3);
        return true;
    default:
        break;
    }
    // Plain letters must go on from here: an unshifted A or S may be a key that drives the car,
    // which stage 2 asks about.
    if (!shift) return false;
    switch (key) {
    case 'A':
        OverlayKey(2);
        return true;
    case 'B':
        ClearLocalProgramButtons();
        return true;
    case 'I':
        ClearHostButtons();
        return true;
    case 'C':
        if (GameKeyHooks.resetControllers) GameKeyHooks.resetControllers();
        Info("Reinitialised Controllers");
        return true;
    case 'L':
        OverlayKey(1);
        return true;
    case 'M':
        CycleMirror();
        return true;
    case 'S':
        if (ReplayView(game))
            Beep();
        else
            IssuePendingRequest(RequestSpectate, true);
        return true;
    case 'U':
        // The demonstration is tested first, so the editor isn't even tried there; a refusal by
        // the editor gives the same beep.
        if (game.introDemo || !EnterLayoutEditor(GameScreen(game))) Beep();
        return true;
    case 'Z':
        GameKeys.showMouse ^= 1;
        Info(GameKeys.showMouse ? "show mouse" : "hide mouse");
        return true;
    default:
        return false;
    }
}

// Runs when the name prompt is answered, by which time the race may be gone. Saving ends the
// recording, and the file is stored only when the recording could be stopped.
void SaveSprAs(Screen*, const char* name, intptr_t) {
    RaceRecord* race = CurrentRace;
    if (!race || !name || !*name) return;
    if (StopSprRecording(*race)) StoreSprFile(name, false);
}

// The multiplayer replay recorded so far, kept under the typed name; the
// recording may have ended while the prompt was open.
void SaveMprAsName(Screen*, const char* name, intptr_t) {
    if (!name || !*name) return;
    if (!MprRecording())
        Info(UiTexts[TX_3g_notrecor]);
    else
        SaveSessionMprAs(name);
}

void SaveReplayKey(GameSession& game) {
    // A very short run isn't offered for saving: at step 500 the key still answers "not recorded",
    // from step 501 it opens the prompt.
    if (!RaceOnline() && !ReplayView(game) && SprRecording() && game.stepCount > 500) {
        OpenTextEntry(GameScreen(game), SaveSprAs, UiTexts[TX_3a_namesprs], 32, 0, nullptr, 0, 0,
                      nullptr);
        return;
    }
    if (RaceOnline() && MprRecording()) {
        OpenTextEntry(GameScreen(game), SaveMprAsName, UiTexts[TX_3a_namemprs], 32, 0, nullptr, 0,
                      0, nullptr);
        return;
    }
    Info(UiTexts[TX_3g_notrecor]);
}

void MessageBlockKey(bool silenced) {
    const uint32_t now = GameServices.realTimeMs ? GameServices.realTimeMs() : 0;
    // Presses within half a second of the last accepted one are dropped. The unsigned difference
    // stays right when the clock wraps.
    if (GameKeys.lastBlockMs && now - GameKeys.lastBlockMs < 500) return;
    // A stored 0 means that there was no press yet, so a press at time 0 is kept as 1. Without a
    // clock, 0 - 1 wraps to a huge number and later presses still pass.
    GameKeys.lastBlockMs = now ? now : 1;
    const int state = silenced ? 2 : 1;
    // The same key again lifts the block, while the other key changes directly between 1 and 2.
    // The packet below carries the resulting state, not the key.
    GameKeys.messageBlock = GameKeys.messageBlock == state ? 0 : state;
    const uint8_t packet[4] = {64, uint8_t(GameKeys.messageBlock), 0, 0};
    QueueRacePacket(packet, 4, true);
}

// Shift+G: a wheel's gear shift mode steps auto, sequential, shifter; other
// controls switch automatic gears on and off. The car takes the change when
// the player's flags come back through the race's packets.
void GearShiftKey(GameSession& game) {
    PlayerProfileData& p = PlayerProfile;
    char text[64];
    if (Config.controlType == 1) {
        static const char* const modes[3] = {"auto", "sequential", "shifter"};
        // Clamping before the step keeps the index into modes valid whatever the profile holds: a
        // stored 7 counts as 2 and steps on to 0, "auto".
        p.gearShiftMode = (std::clamp(p.gearShiftMode, 0, 2) + 1) % 3;
        std::snprintf(text, sizeof text, "SHIFT + G : Gear shift mode - %s",
                      modes[p.gearShiftMode]);
    } else {
        p.autoGearsMouseKb = p.autoGearsMouseKb ? 0 : 1;
        std::snprintf(text, sizeof text, "SHIFT + G : Auto gear shift - %s",
                      p.autoGearsMouseKb ? "On" : "Off");
    }
    Info(text);
    RaceRecord* race = CurrentRace;
    // Without a race, an own car or a slot for it, only the profile changes and nothing is sent.
    const int slot = race && game.ownCar ? FindSlotOfCar(*race, game.ownCar) : -1;
    if (slot >= 0) SendPlayerFlagsIfChanged(race->slots[slot]);
}

void ForceStrengthKey(int by) {
    // The strength is a percentage from 0 to 200: at 198 a step of 5 ends at 200.
    Config.ffStrength = std::clamp(Config.ffStrength + float(by), 0.0f, 200.0f);
    char text[32];
    std::snprintf(text, sizeof text, "force %.0f%%", double(Config.ffStrength));
    Info(text);
}

// The open in-car panel (3 live settings, 4 pit instructions), or the live
// settings of a car whose dashboard shows them; false when none takes it.
bool PanelKey(GameSession& game, int key) {
    if (!OwnCarViewed(game) || ReplayView(game)) return false;
    Car& car = *game.ownCar;
    // The panel functions return the key they were given when they have no use for it, so a
    // different result means that it was taken.
    if (RaceView.infoView == 4) return PitInstructionsKey(car, key) != key;
    if (RaceView.infoView == 3) return LiveSettingsKey(car, key) != key;
    return false;
}

// Space pauses a replay; while paused, comma and full stop step it back and
// forward (Shift: 100 steps). False for the keys it leaves.
bool ReplayViewKey(int key) {
    if (key == VkSpace) {
        TogglePause();
        return true;
    }
    // While the replay runs, comma and full stop are left to the caller.
    if (!RaceControl.paused || (key != VkComma && key != VkPeriod)) return false;
    const uint32_t by = Shift() ? 100 : 1;
    const uint32_t step = CurrentRace ? CurrentRace->step : 0;
    // The steps are unsigned, so going back is compared first: 100 back from step 40 gives 0
    // instead of wrapping.
    SeekReplay(key == VkComma ? (step > by ? step - by : 0) : step + by, true);
    return true;
}

// Shift+O: the options menu over the game, which goes on behind it.
void OptionsKey(GameSession& game) {
    Screen* screen = GameScreen(game);
    // Only one child screen can be open over the game, and the options stay shut during a lesson.
    if (!screen || screen->child || Lesson.state != 0) {
        Beep();
        return;
    }
    SetScreenChild(screen, CreateOptionsScreen(screen, 0));
}

// A replay opened from the replay list: Esc opens its menu, Shift+O the
// options, Shift+X ends it, T and slash the chat entry; nothing else.
void ReplayViewerKey(GameSession& game, int key) {
    if (key == VkEscape) {
        // When the menu doesn't open, Esc ends the replay, so the key still leads out.
        if (!OpenRaceMenuFromKey()) EndGame();
    } else if (Shift() && key == 'O') {
        OptionsKey(game);
    } else if (Shift() && key == 'X') {
        EndGame();
    } else if (key == 'T') {
        OpenChatEntry(GameScreen(game), nullptr);
    } else if (key == VkSlash || key == VkDivide) {
        OpenChatEntry(GameScreen(game), "/");
    }
}

void StageTwo(GameSession& game, int key) {
    if (game.introDemo) {
        if (key == VkEscape || key == VkSpace) EndGame();
        return;
    }
    const bool replay = ReplayView(game);
    // Comes before the viewer's own table, which has no pause or step keys.
    if (replay && ReplayViewKey(key)) return;
    if (replay && game.replayViewer) {
        ReplayViewerKey(game, key);
        return;
    }
    const bool shift = Shift();
    // A key bound to driving ends here, so that steering doesn't also set off a command or a beep.
    // With Shift held, the same key is still a command.
    if (!shift && GameKeyHooks.keyDrivesCar && GameKeyHooks.keyDrivesCar(key)) return;
    // The range test relies on the arrow codes being consecutive. A key the panel leaves falls
    // through to the beep at the end.
    if ((key == VkReturn || (key >= KeyCodeUp && key <= KeyCodeLeft)) && PanelKey(game, key))
        return;
    switch (key) {
    case VkEscape:
        // Each Esc does one thing, in this order: cancel what is pending, open the menu, or else
        // ask for the end of the race.
        if (HostCancelsPending()) return;
        if (!OpenRaceMenuFromKey()) VoteRequest(RequestEnd);
        return;
    case '2':
    case VkNumpad0 + 2:
        SaveReplayKey(game);
        return;
    case 'T':
        // In a replay, T is swallowed without a beep, while slash still opens the chat entry.
        if (!replay) OpenChatEntry(GameScreen(game), nullptr);
        return;
    case VkSlash:
    case VkDivide:
        OpenChatEntry(GameScreen(game), "/");
        return;
    case VkMinus:
    case VkSubtract:
        MessageBlockKey(shift);
        return;
    case VkComma:
    case VkPeriod:
        // A running replay gets here too; only a paused one uses these keys for stepping.
        ForceStrengthKey(key == VkComma ? -5 : 5);
        return;
    default:
        break;
    }
    if (shift && key == 'G') {
        if (!replay) GearShiftKey(game);
        return;
    }
    if (shift && key == 'H') {
        GameKeys.hornType = (GameKeys.hornType + 1) % 5;
        char text[32];
        // The UI text is itself the format and must expect one int. Types 0 to 4 are shown as 1 to
        // 5.
        std::snprintf(text, sizeof text, UiTexts[TX_3a_hrntypev], GameKeys.hornType + 1);
        Info(text);
        return;
    }
    if (shift && key == 'O') {
        OptionsKey(game);
        return;
    }
    if (shift && (key == 'Q' || key == 'R' || key == 'X')) {
        VoteRequest(key == 'Q' ? RequestQualifying : key == 'R' ? RequestRestartRace : RequestEnd);
        return;
    }
    Beep();
}

} // namespace

// Takes the same path as key 1, so in an online race it joins the vote instead of replaying.
void ReplayFromStart(GameSession& game) {
    ReplayKey(game);
}

void GameKey(GameSession& game, int key) {
    if (RaceControl.pendingRequest) return;
    if (game.seekActive) {
        // During a seek X works without Shift, and other keys are dropped.
        if (key == VkEscape || key == 'X') EndGame();
        return;
    }
    if (!StageOne(game, key)) StageTwo(game, key);
}

int NextViewMode(int mode, bool backwards, bool ownCarForced) {
    int next = backwards ? (mode == 0 ? 4 : mode - 1) : (mode + 1) % 5;
    // A step that lands on a forbidden mode is moved on in the direction of travel: forwards to
    // the helicopter view, backwards to the in-car view.
    if (ownCarForced && (next == ViewFollow || next == ViewCustom))
        next = backwards ? ViewInCar : ViewHeli;
    return next;
}

void CycleViewMode(GameSession& game, bool backwards) {
    // The host's rule binds only the player's own car; other cars can be watched in all five
    // modes.
    const bool forced = OwnCarViewed(game) && RaceCamera.hostForcesCockpit;
    SelectViewMode(NextViewMode(RaceView.viewMode, backwards, forced));
}

void CycleViewedCar(GameSession& game, bool backwards) {
    RaceRecord* race = CurrentRace;
    if (!race) return;
    Car* order[MaxRacePlayers];
    int count = 0;
    bool listed[MaxRacePlayers] = {};
    if (RaceControl.kind != SessionQualifying) {
        for (int p = 0; p < race->positionCount; ++p) {
            const int slot = race->positions[p];
            // Skips entries that are out of range, repeated or without a car. Since a slot is
            // listed once at most, order can't overflow in the second pass.
            if (slot >= MaxRacePlayers || listed[slot] || !race->slots[slot].car) continue;
            listed[slot] = true;
            order[count++] = race->slots[slot].car;
        }
    }
    for (int slot = 0; slot < MaxRacePlayers; ++slot)
        if (!listed[slot] && race->slots[slot].car) order[count++] = race->slots[slot].car;
    if (count == 0) {
        ViewCar(game, nullptr);
        return;
    }
    int at = -1;
    for (int i = 0; i < count; ++i)
        if (order[i] == game.viewedCar) at = i;
    // A viewed car that isn't in the list leads to the first one. Going back adds count - 1 to
    // avoid a negative remainder: with 4 cars, 0 goes to 3.
    const int next = at < 0 ? 0 : (at + (backwards ? count - 1 : 1)) % count;
    ViewCar(game, order[next]);
}

void ViewCar(GameSession& game, Car* car) {
    game.viewedCar = car;
    RaceView.noCarInView = car == nullptr;
    // Coming back to the own car from another one may carry over a view that is forbidden for it;
    // the in-car view replaces it.
    if (car && car == game.ownCar && ViewModeForbidden(RaceView.viewMode))
        SelectViewMode(ViewInCar);
}

void SelectAllowedDriverView(GameSession&) {
    SelectViewMode(Config.driverPosView == 0 ? ViewInCar : ViewCustom);
}
