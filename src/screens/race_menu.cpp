// The in-race menu: a column of choices over a running game, each with its
// Shift key. Its mode says what runs: 0 a live race ("Escape Menu"), 1 a
// replay shown within a running game ("Replay Menu (in-game)"), 2 a
// single-player replay opened from the replay list and 3 a multiplayer one
// ("Replay Menu (loaded)"). The game goes on behind it; the options menu
// takes its place over the race; any other choice is carried out when the
// menu closes, as a request to the session (offline the session of one
// connection): the pits (or, without a car in the race, the garage) and
// spectate, or join; restart or start the race, qualify, end the race; the
// replay (key 1) and, over a replay, the lap data output; over a loaded
// single-player replay the test drive of its race; Esc resumes.
#include "screens/race_front.h"

#include "core/base/car_table.h"
#include "core/base/config.h"
#include "core/base/game_state.h"
#include "core/base/input.h"
#include "core/base/log.h"
#include "core/base/message_colours.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "net/net.h"
#include "race/game_session.h"
#include "race/lessons.h"
#include "race/race_join.h"
#include "race/race_net.h"
#include "race/race_record.h"
#include "race/raf_recording.h"
#include "race/session_logic.h"
#include "screens/game_keys.h"
#include "screens/screens.h"
#include "ui/dialogs.h"
#include "ui/ui.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

enum MenuMode : int { MenuLive = 0, MenuReplayInGame = 1, MenuLoadedSpr = 2, MenuLoadedMpr = 3 };

enum MenuChoice : int {
    ChoiceResume = 0,
    ChoiceOptions = 1,
    ChoicePits = 2,
    ChoiceReplay = 3,
    ChoiceRestart = 4,
    ChoiceEnd = 5,
    ChoiceLeave = 6,
    ChoiceSpectate = 7,
    ChoiceJoin = 8,
    ChoiceLapData = 9,
    ChoiceQualify = 10,
};

struct RaceMenuRecord {
    Screen screen;
    int choice = ChoiceResume;
    bool chosen = false;
    int mode = 0;
    int labelCount = 0;
    char labels[16][16] = {};
    char joinText[48] = {}; ///< the join countdown line of this frame
};
RaceMenuRecord menu; // alive from CreateRaceMenu until its frame sees it closed

// "SHIFT + <letter>": the next of 16 label buffers, the first again once all
// are used.
const char* AddKeyLabel(char letter) {
    int n = menu.labelCount < 16 ? menu.labelCount++ : 0;
    std::snprintf(menu.labels[n], sizeof menu.labels[n], "SHIFT + %c", letter);
    return menu.labels[n];
}

// A race action waits for a connecting guest: the menu stays with the
// action's word until the guest is in.
bool ChoiceWaits() {
    return menu.choice != ChoiceOptions && menu.choice != ChoiceReplay &&
           menu.choice != ChoiceLapData && !RaceView.multiplayerReplayPlayback &&
           RaceGuestConnecting();
}

void RaceMenuChoose(Screen* screen, intptr_t, intptr_t id) {
    if (menu.chosen) return;
    menu.choice = int(id);
    menu.chosen = true;
    if (!ChoiceWaits()) CloseScreen(screen);
}

const char* ChoiceWord(int choice) {
    switch (choice) {
    case ChoicePits:
        return "pits";
    case ChoiceRestart:
        return "restart";
    case ChoiceEnd:
        return "end race";
    case ChoiceLeave:
        return "leave";
    case ChoiceSpectate:
        return "spectate";
    case ChoiceJoin:
        return "join";
    case ChoiceQualify:
        return "qualify";
    default:
        return "OK";
    }
}

void LapDataNamed(Screen*, const char* name, intptr_t) {
    if (GameSession* game = CurrentGame) SetLapDataOutput(game->viewedCar, name);
}

// A restart asks for the race again; over a loaded single-player replay it
// is the test drive of the replay's race, over a multiplayer one nothing.
void Restart(int mode) {
    if (mode == MenuLoadedMpr) return;
    if (mode != MenuLoadedSpr) {
        VoteRequest(RequestRestartRace);
        return;
    }
    GameSession* game = CurrentGame;
    if (!game || !TestDriveReplay(*game))
        UiMessage("Can't test drive - no real driver in replay", ColourWarning);
}

void CarryOut(Screen* owner, int choice, int mode) {
    LogPrintf("race menu: choice %d", choice);
    switch (choice) {
    case ChoicePits:
        IssuePendingRequest(RequestPits, false);
        return;
    case ChoiceReplay:
        if (GameSession* game = CurrentGame) ReplayFromStart(*game);
        return;
    case ChoiceLapData:
        // The name becomes a file name in data\raf: the entry refuses names
        // that would leave the folder.
        if (owner)
            OpenTextEntry(owner, LapDataNamed, "Name of next lap data file", 48, 0, "", 0,
                          DialogFileName, "data\\raf\\%s.raf");
        return;
    case ChoiceJoin:
        IssuePendingRequest(RequestJoin, false);
        return;
    case ChoiceRestart:
        Restart(mode);
        return;
    case ChoiceEnd:
        // A multiplayer replay is watched, not voted on: it ends here.
        if (mode == MenuLoadedMpr)
            EndGame();
        else
            VoteRequest(RequestEnd);
        return;
    case ChoiceLeave:
        RequestLeaveHost();
        return;
    case ChoiceSpectate:
        VoteRequest(RequestSpectate);
        return;
    case ChoiceQualify:
        VoteRequest(RequestQualifying);
        return;
    default:
        return;
    }
}

// The local driver's number plate is still the player's own.
bool OwnPlate(const RaceEntry& entry) {
    return std::memcmp(entry.info.plate, Player.plate, sizeof entry.info.plate) == 0;
}

// "Escape Menu", "Replay Menu (in-game)", "Replay Menu (loaded)".
int MenuTitle(int mode) {
    static const int titles[4] = {TX_3a_esc_menu, TX_3a_repmenig, TX_3a_repmenld, TX_3a_repmenld};
    return titles[std::clamp(mode, 0, 3)];
}

// The replay row: offline, or over a multiplayer replay.
bool ReplayOffered() {
    return !SessionIsOnline() || RaceView.multiplayerReplayPlayback;
}

bool LoadedReplay() {
    return menu.mode == MenuLoadedSpr || menu.mode == MenuLoadedMpr;
}

void DrawMenu(Screen* screen) {
    RaceRecord* race = CurrentRace;
    DrawScreenTitle(UiTexts[MenuTitle(menu.mode)], 4, false);
    if (menu.chosen) {
        AddStandardButton(nullptr, 0, nullptr, ChoiceWord(menu.choice));
        return;
    }
    menu.labelCount = 0;
    float y = -0.75f;
    auto row = [&](const char* text, const char* note, int id) {
        AddRowButtonWithNote(screen, text, note, y, id, RaceMenuChoose);
        y += 0.125f;
    };
    row("Options", AddKeyLabel('O'), ChoiceOptions);
    if (menu.mode == 0) {
        if (const RaceEntry* local = FindLocalPlayer(*race)) {
            if (OwnPlate(*local)) row("Pits", AddKeyLabel('P'), ChoicePits);
            row("Spectate", AddKeyLabel('S'), ChoiceSpectate);
        } else {
            row("Garage", AddKeyLabel('P'), ChoicePits);
            if (CarIndex(Config.selectedCar) >= 0 &&
                AppendJoinCountdown(menu.joinText, sizeof menu.joinText, "Join")) {
                AddRowLabel(menu.joinText, y);
                y += 0.125f;
            } else {
                row("Join", AddKeyLabel('J'), ChoiceJoin);
            }
        }
    }
    if (ReplayOffered()) row("Replay", "1", ChoiceReplay);
    if (menu.mode == MenuReplayInGame || menu.mode == MenuLoadedSpr)
        row("Output lap data", nullptr, ChoiceLapData);
    const bool guest = SessionIsOnline() && !SessionIsHosting() && !LoadedReplay();
    const bool started = race->step > 0 && RaceControl.kind != SessionNone;
    if (guest) {
        // A guest's race actions are votes; it leaves the host instead of
        // ending the race.
        row(started ? "Restart" : "Vote to start race", AddKeyLabel('R'), ChoiceRestart);
        row("Vote to end race", AddKeyLabel('X'), ChoiceEnd);
        if (race->qualifyingMinutes) row("Vote to qualify", AddKeyLabel('Q'), ChoiceQualify);
        row("Resume", "ESC", ChoiceResume);
        AddStandardButton(screen, ChoiceLeave, RaceMenuChoose, "leave");
        return;
    }
    if (menu.mode == MenuLoadedSpr) {
        row(UiTexts[TX_3a_test_drv], nullptr, ChoiceRestart);
    } else if (menu.mode != MenuLoadedMpr) {
        row(started ? "Restart" : "Start race", AddKeyLabel('R'), ChoiceRestart);
        if (race->qualifyingMinutes) row("Qualify", AddKeyLabel('Q'), ChoiceQualify);
    }
    row("Resume", "ESC", ChoiceResume);
    AddStandardButton(screen, ChoiceEnd, RaceMenuChoose, "end race");
}

Screen* RaceMenuFrame(Screen* screen) {
    if (screen->alive && GameMode == GameNone && !screen->child) {
        menu.choice = ChoiceResume;
        CloseScreen(screen);
    }
    if (!screen->alive) {
        int choice = menu.chosen ? menu.choice : ChoiceResume;
        const int mode = menu.mode;
        Screen* owner = screen->parent;
        menu = RaceMenuRecord{};
        if (choice == ChoiceOptions && owner) {
            // The options menu becomes the owner's child in this same frame.
            Screen* options = CreateOptionsScreen(owner, 0);
            return options->frame(options);
        }
        CarryOut(owner, choice, mode);
        return nullptr;
    }
    RunScreenChild(screen);
    if (menu.chosen && !ChoiceWaits()) {
        CloseScreen(screen);
        return screen;
    }
    if (!CurrentRace || ScreenPoll(screen)) return screen;
    DrawMenu(screen);
    return screen;
}

void RaceMenuKey(Screen* screen, int key) {
    if (menu.chosen) return;
    if (Input.shiftHeld) {
        int id = key == 'O'                      ? ChoiceOptions
                 : key == 'Q' && !LoadedReplay() ? ChoiceQualify
                 : key == 'R' && !LoadedReplay() ? ChoiceRestart
                 : key == 'S' && menu.mode == 0  ? ChoiceSpectate
                 : key == 'P' && menu.mode == 0  ? ChoicePits
                 : key == 'J' && menu.mode == 0  ? ChoiceJoin
                 : key == 'X'                    ? ChoiceEnd
                                                 : -1;
        if (id >= 0) return RaceMenuChoose(screen, 0, id);
    }
    if (key == '1' && ReplayOffered()) return RaceMenuChoose(screen, 0, ChoiceReplay);
    if (key == 13 || key == 'Q' || key == 'X') return; // only Esc resumes
    ScreenDefaultKey(screen, key);
}

int RaceMenuMouse(Screen* screen, MouseEvent* event) {
    return menu.chosen ? 1 : ButtonsHandleMouse(screen, event);
}

} // namespace

Screen* CreateRaceMenu(Screen* owner, int mode) {
    // A menu whose race view was closed under it is never run again.
    menu = RaceMenuRecord{};
    menu.mode = mode;
    InitScreen(&menu.screen, owner, RaceMenuFrame, RaceMenuKey, RaceMenuMouse, nullptr, 1);
    ShowScreen(&menu.screen);
    LogPrintf("race menu: %s", UiTexts[MenuTitle(mode)]);
    return &menu.screen;
}

bool OpenRaceMenuFromKey() {
    GameSession* game = CurrentGame;
    if (!game || game->introDemo || Lesson.state != 0) return false;
    auto* owner = static_cast<Screen*>(game->owner);
    if (!owner || owner->child) return false;
    const bool replayShown = game->replayView || GameMode == GameReplay;
    int mode = MenuLive;
    if (game->replayViewer && RaceView.multiplayerReplayPlayback)
        mode = MenuLoadedMpr;
    else if (game->replayViewer && replayShown)
        mode = MenuLoadedSpr;
    else if (replayShown)
        mode = MenuReplayInGame;
    SetScreenChild(owner, CreateRaceMenu(owner, mode));
    return true;
}

void ResetRaceMenu() {
    menu = RaceMenuRecord{};
}
