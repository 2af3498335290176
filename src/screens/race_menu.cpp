// The in-race menu ("Escape Menu"): a column of choices over a live race
// (from the race setup or the command line), each with its Shift key. The
// game goes on behind it; the options menu takes its place over the race; any
// other choice is carried out when the menu closes, as a request to the
// session (offline the session of one connection): the pits (or, without a
// car in the race, the garage) and spectate, or join; restart or start the
// race, qualify, end the race; the replay of the race so far (key 1) and, over
// a replay, the lap data output; Esc resumes.
#include "screens/race_front.h"

#include "core/base/car_table.h"
#include "core/base/config.h"
#include "core/base/input.h"
#include "core/base/log.h"
#include "net/net.h"
#include "race/game_session.h"
#include "race/lessons.h"
#include "race/race_join.h"
#include "race/race_record.h"
#include "race/raf_recording.h"
#include "race/session_logic.h"
#include "screens/game_keys.h"
#include "screens/screens.h"
#include "ui/dialogs.h"
#include "ui/ui.h"

#include <cstdio>
#include <cstring>

namespace {

enum MenuChoice : int {
    ChoiceResume = 0,
    ChoiceOptions = 1,
    ChoicePits = 2,
    ChoiceReplay = 3,
    ChoiceRestart = 4,
    ChoiceEnd = 5,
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

void RaceMenuChoose(Screen* screen, intptr_t, intptr_t id) {
    if (menu.chosen) return;
    menu.choice = int(id);
    menu.chosen = true;
    CloseScreen(screen);
}

void LapDataNamed(Screen*, const char* name, intptr_t) {
    if (GameSession* game = CurrentGame) SetLapDataOutput(game->viewedCar, name);
}

void CarryOut(Screen* owner, int choice) {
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
        VoteRequest(RequestRestartRace);
        return;
    case ChoiceEnd:
        VoteRequest(RequestEnd);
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

void DrawMenu(Screen* screen) {
    RaceRecord* race = CurrentRace;
    DrawScreenTitle("Escape Menu", 4, false);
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
    if (!SessionIsOnline()) row("Replay", "1", ChoiceReplay);
    if (menu.mode == 1 || menu.mode == 2) row("Output lap data", nullptr, ChoiceLapData);
    row(race->step > 0 && RaceControl.kind != SessionNone ? "Restart" : "Start race",
        AddKeyLabel('R'), ChoiceRestart);
    if (race->qualifyingMinutes) row("Qualify", AddKeyLabel('Q'), ChoiceQualify);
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
        Screen* owner = screen->parent;
        menu = RaceMenuRecord{};
        if (choice == ChoiceOptions && owner) {
            // The options menu becomes the owner's child in this same frame.
            Screen* options = CreateOptionsScreen(owner, 0);
            return options->frame(options);
        }
        CarryOut(owner, choice);
        return nullptr;
    }
    RunScreenChild(screen);
    if (!CurrentRace || ScreenPoll(screen)) return screen;
    DrawMenu(screen);
    return screen;
}

void RaceMenuKey(Screen* screen, int key) {
    if (menu.chosen) return;
    if (Input.shiftHeld) {
        int id = key == 'O'                     ? ChoiceOptions
                 : key == 'Q'                   ? ChoiceQualify
                 : key == 'R'                   ? ChoiceRestart
                 : key == 'S' && menu.mode == 0 ? ChoiceSpectate
                 : key == 'P' && menu.mode == 0 ? ChoicePits
                 : key == 'J' && menu.mode == 0 ? ChoiceJoin
                 : key == 'X'                   ? ChoiceEnd
                                                : -1;
        if (id >= 0) return RaceMenuChoose(screen, 0, id);
    }
    if (key == '1' && !SessionIsOnline()) return RaceMenuChoose(screen, 0, ChoiceReplay);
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
    LogLine("race menu: Escape Menu");
    return &menu.screen;
}

bool OpenRaceMenuFromKey() {
    GameSession* game = CurrentGame;
    if (!game || game->replayView || game->introDemo || Lesson.state != 0) return false;
    auto* owner = static_cast<Screen*>(game->owner);
    if (!owner || owner->child) return false;
    SetScreenChild(owner, CreateRaceMenu(owner, 0));
    return true;
}

void ResetRaceMenu() {
    menu = RaceMenuRecord{};
}
