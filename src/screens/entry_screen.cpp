// The entry screen: the root of the front end once the intro (or a first
// start's walk) is over. It shows the main menu, owns what opens from it,
// takes replays queued from outside onto its replay road and closes into the
// credits.
//
// Of the menu's screens the training lessons, the race setup (single
// player, hot lapping), the multiplayer menu, the replay list, the replays of
// the road and the options menu (its row and Shift+O) exist so far. A track named on the
// command line (/track=) starts the race view as the child at once.
#include "screens/front_end.h"
#include "screens/race_front.h"
#include "screens/screens.h"

#include "core/base/config.h"
#include "core/base/file_helpers.h"
#include "core/base/file_list.h"
#include "core/base/frame_timing.h"
#include "core/base/host_rules.h"
#include "core/base/input.h"
#include "core/base/log.h"
#include "core/base/message_colours.h"
#include "core/base/start_mode.h"
#include "core/base/text.h"
#include "core/base/ui_text.h"
#include "external/external.h"
#include "external/telvex_buttons.h"
#include "net/host_commands.h"
#include "net/net.h"
#include "race/game_session.h"
#include "render/frame.h"
#include "sound/radio.h"
#include "ui/messages.h"
#include "ui/toolkit_services.h"
#include "ui/ui.h"
#include "world/world.h"

#include <cstring>

namespace {

// The replay road: the menu shows in state Idle; a queued replay shows
// "Loading" for one frame before the blocking open.
enum EntryState : int { EntryIdle = 0, EntryQueued = 1, EntryOpen = 2 };

struct EntryScreenRecord {
    Screen screen;
    int state = EntryIdle;
    int replayKind = 0; ///< 0 single-player, 1 multiplayer
    char replayFile[128] = {};
    bool trackChoiceOpened = false; ///< the track selection opened for a race setup
    bool hostStarted = false;       ///< a host start has opened its race setup
    uint32_t restartTime = 0;       ///< game clock of a pending host restart
};
EntryScreenRecord entry; // alive from CreateEntryScreen until its frame sees it closed

enum MenuRow : int {
    RowSinglePlayer = 1,
    RowMultiplayer = 2,
    RowOptions = 3,
    RowReplays = 4,
    RowTraining = 5,
    RowHotLapping = 6,
};

// Top to bottom as the menu shows them.
struct MenuRowText {
    MenuRow id;
    UiTextId text;
};
constexpr MenuRowText kMenuRows[] = {
    {RowTraining, TX_3g_tr_selct},     {RowMultiplayer, TX_3a_mpselect},
    {RowSinglePlayer, TX_3a_spselect}, {RowHotLapping, TX_3a_hlselect},
    {RowReplays, TX_3g_repl_sel},      {RowOptions, TX_3a_opselect},
};

void OpenOptions(Screen* screen) {
    SetScreenChild(screen, CreateOptionsScreen(screen, 0));
}

// The replay list's two ways to play: the chosen replay goes on the road.
void OnSprReplayChosen(Screen* screen, const FileListEntry& replay, int) {
    QueueReplayFile(screen, replay.name, 0);
}
void OnMprReplayChosen(Screen* screen, const FileListEntry& replay, int) {
    QueueReplayFile(screen, replay.name, 1);
}

// Training opens the lessons, Multiplayer its menu, Options the options menu
// and Replays the replay list; single player and hot lapping lead to the race setup, through the
// track selection while no track is loaded; the other rows' screens are not there yet: a click is
// logged only.
void EntryMenuButton(Screen* screen, intptr_t, intptr_t id) {
    if (id == RowTraining) {
        if (!screen->child) SetScreenChild(screen, CreateLessonScreen(screen));
        return;
    }
    if (id == RowOptions) {
        OpenOptions(screen);
        return;
    }
    if (id == RowReplays) {
        ShowReplayList(screen, OnSprReplayChosen, OnMprReplayChosen);
        return;
    }
    if (id == RowHotLapping) {
        const int site = CurrentWorld ? FindTrackSite(SelectedTrack.mapName) : -1;
        if (site == PellardSite) UnloadTrack(); // no hot laps there
        HotLapping = 1;
    }
    if (id == RowMultiplayer) {
        if (!screen->child) SetScreenChild(screen, CreateMultiplayerScreen(screen));
        return;
    }
    if (id != RowSinglePlayer && id != RowHotLapping) {
        LogPrintf("entry: menu row %d has no screen yet", int(id));
        return;
    }
    if (CurrentWorld) {
        SetScreenChild(screen, CreateRaceSetupScreen(screen));
    } else {
        entry.trackChoiceOpened = true;
        SetScreenChild(screen, NewTrackScreen(screen, 0));
    }
}

// The track selection opened from the menu has closed: the race setup follows
// when a track is now loaded.
void AfterTrackChoice(Screen* screen) {
    entry.trackChoiceOpened = false;
    if (CurrentWorld)
        SetScreenChild(screen, CreateRaceSetupScreen(screen));
    else
        HotLapping = 0;
}

void ExitClicked(Screen* screen, intptr_t, intptr_t) {
    CloseScreen(screen);
}

void ExitConfirmed(Screen* screen, intptr_t, intptr_t) {
    CloseScreen(screen);
}

void EntryScreenKey(Screen* screen, int key) {
    if (CurrentGame) {
        if (Toolkit.forwardKeyToGame) Toolkit.forwardKeyToGame(key);
        return;
    }
    if (screen->child || entry.state != EntryIdle) return;
    switch (key) {
    case 27:
    case 'Q':
    case 'X':
        OpenConfirm(screen, ExitConfirmed, UiTexts[TX_3a_exitprog], "", 0, 0, 0);
        LogPrintf("entry: %s", UiTexts[TX_3a_exitprog]);
        return;
    case 13:
        return; // the menu has no default row
    case 'O':
        if (Input.shiftHeld) OpenOptions(screen);
        return;
    case 'B':
        if (Input.shiftHeld) ClearLocalProgramButtons();
        return;
    case 'I':
        if (Input.shiftHeld) ClearHostButtons();
        return;
    default:
        ScreenDefaultKey(screen, key);
    }
}

int EntryScreenMouse(Screen* screen, MouseEvent* event) {
    if (entry.state != EntryIdle) return 0;
    return ButtonsHandleMouse(screen, event);
}

// One step of the replay road a frame.
void StepReplayRoad(Screen* screen) {
    if (entry.state == EntryQueued) {
        entry.state = EntryOpen;
        return;
    }
    if (entry.state != EntryOpen) return;
    entry.state = EntryIdle;
    UnloadTrack(); // the replay loads its own
    if (entry.replayKind != 0)
        SetScreenChild(screen, OpenMprReplayView(screen, entry.replayFile));
    else
        SetScreenChild(screen, OpenReplayView(screen, entry.replayFile));
}

// A host start opens the race setup and the host's sockets once; a start to
// join (the mp command, or the start option) opens the multiplayer menu,
// which goes on to the join screen. False when a screen was opened.
bool TakeNetworkStart(Screen* screen) {
    if (StartMode.mode == kStartHost && !entry.hostStarted) {
        entry.hostStarted = true;
        OpenRaceSetup();
        if (!StartHosting()) LogLine("host: the network could not be opened");
        return !screen->child;
    }
    if (StartMode.mode == kStartJoin) {
        // The multiplayer menu goes straight on to the join screen.
        SetScreenChild(screen, CreateMultiplayerScreen(screen));
        return !screen->child;
    }
    return true;
}

// The host's automatic restart: an emergency restart removes the guests
// first; the host opens again 3 seconds after the message. False while the
// restart waits.
bool RestartHost() {
    if (HostExitState == 4) {
        if (SessionIsOnline()) RemoveAllGuests();
        HostExitState = 2;
    }
    if (HostExitState == 2) {
        MessageAdd("Host will restart in 3 seconds", ColourLightCyan);
        LogLine("entry: host will restart in 3 seconds");
        HostExitState = 3;
        entry.restartTime = Timing.clock + 3000;
        return false;
    }
    if (HostExitState >= 3) {
        if (int32_t(Timing.clock - entry.restartTime) < 0) return false;
        HostExitState = 0;
        StartMode.mode = kStartHost;
        entry.hostStarted = false;
        return true;
    }
    // A hosted session that ended: with graphics the menu comes back.
    if (HostExitState == 1 && StartMode.graphics) HostExitState = 0;
    return true;
}

// Each frame: quit requests and files handed over from outside.
// Returns false when the screen has closed.
bool TakeRequests(Screen* screen) {
    if (Input.exitState != ExitRunning && EntryExitReason == 1) {
        // Asked to come back to the menu only.
        Input.exitState = ExitRunning;
        EntryExitReason = 0;
    }
    if (Input.exitState != ExitRunning) {
        CloseScreen(screen);
        return false;
    }
    if (!RestartHost()) return true;
    if (!TakeNetworkStart(screen)) return false;
    if (HandOverKind == kHandOverSpr || HandOverKind == kHandOverMpr) {
        if (StartMode.mode == kStartNormal)
            QueueReplayFile(screen, HandOverName, HandOverKind == kHandOverSpr ? 0 : 1);
        HandOverKind = kHandOverNone;
    }
    return true;
}

void DrawMenu(Screen* screen) {
    if (entry.state != EntryIdle) {
        float top = 1 - DrawLogo(0xFFFFFFFFu, 2, 0);
        ButtonAdd(nullptr, 0.2f, top, 0.9f, top + 0.1f, 0, "Loading", 0, 2, PanelLabelCentre,
                  &InterfaceColours.bigText, nullptr);
        return;
    }
    DrawLogo(0xFFFFFFFFu, 1, 1);
    constexpr float rowHeight = 0.1f;
    float y = -3 * rowHeight - 0.0625f;
    for (const MenuRowText& row : kMenuRows) {
        ButtonAdd(screen, 0.35f, y, 0.9f, y + rowHeight, row.id, UiTexts[row.text], 0, 0,
                  ButtonFadeLeft, &InterfaceColours.bigText, EntryMenuButton);
        y += rowHeight + 0.025f;
    }
    AddStandardButton(screen, 0, ExitClicked, UiTexts[TX_3a_exit_btn]);
    TelvexInterfaceFlag = true;
    if (TelvexButtonSummary() & 1) DrawTelvexButtons(screen, true);
}

// Closing: what runs under the screen ends, and with graphics the credits follow unless the
// program was asked to end.
Screen* CloseEntry(Screen* screen) {
    bool credits = StartMode.graphics && Input.exitState == ExitRunning;
    // The race view logs its results and frees its race and track in its own
    // last frame; a child that closed just before the entry did still needs
    // that frame, and one still open is closed first.
    if (Screen* child = screen->child) {
        if (child->alive) CloseScreen(child);
        RunScreenChild(screen);
    }
    Screen* parent = screen->parent;
    UnloadTrack();
    entry = EntryScreenRecord{};
    LogLine(credits ? "entry: closed, credits" : "entry: closed");
    if (credits) return CreateCreditsScreen(parent);
    ShowScreen(parent); // keys no longer reach the closed entry
    return nullptr;
}

Screen* EntryFrameBody(Screen* screen) {
    UpdateRadio(false);
    // A race or replay runs in the child (the race view), which owns its game.
    const bool childRan = screen->child != nullptr;
    RunScreenChild(screen);
    if (screen->child || CurrentGame) return screen;
    if (childRan && entry.trackChoiceOpened) AfterTrackChoice(screen);
    if (screen->child) return screen;
    if (!TakeRequests(screen)) return screen;
    StepReplayRoad(screen);
    if (!screen->child && !Frame.skip) DrawMenu(screen);
    return screen;
}

// The outside programs are served first; their buttons marked to show on
// every screen come last when no screen drew them all.
Screen* EntryScreenFrame(Screen* screen) {
    if (!screen->alive) return CloseEntry(screen);
    TelvexPoll();
    TelvexInterfaceFlag = false;
    Screen* next = EntryFrameBody(screen);
    if (!TelvexInterfaceFlag && (TelvexButtonSummary() & 8) && !Frame.skip)
        DrawTelvexButtons(screen, false);
    return next;
}

} // namespace

Screen* CreateEntryScreen(Screen* parent) {
    entry = EntryScreenRecord{};
    InitScreen(&entry.screen, parent, EntryScreenFrame, EntryScreenKey, EntryScreenMouse, "entry",
               1);
    Config.welcomeZ = 0; // the first-start walk has run, or was not needed
    if (!Player.name[0]) BoundedCopy(Player.name, "unnamed", sizeof Player.name);
    ResetHostRules();
    ShowScreen(&entry.screen);
    LogLine("entry screen");
    if (StartMode.mode == kStartReplayCheck) QueueReplayFile(&entry.screen, HandOverName, 0);
    if (RunLocalScript) RunLocalScript("autoexec");
    if (StartMode.viewTrack && StartMode.mode == kStartNormal && StartMode.graphics)
        SetScreenChild(&entry.screen, OpenRaceView(&entry.screen));
    return &entry.screen;
}

void QueueReplayFile(Screen*, const char* name, int kind) {
    if (entry.state != EntryIdle) return;
    if (!NameFitsFileName(name) || std::strlen(name) >= sizeof entry.replayFile) {
        LogPrintf("entry: replay name refused: %.63s", name);
        return;
    }
    entry.replayKind = kind;
    BoundedCopy(entry.replayFile, name, sizeof entry.replayFile);
    entry.state = EntryQueued;
}

Screen* EntryScreen() {
    return entry.screen.alive ? &entry.screen : nullptr;
}

int CanEnterRaceSetup() {
    return entry.screen.alive && !entry.screen.child && entry.state == EntryIdle && !CurrentGame
               ? 1
               : 0;
}

void ResetEntryScreen() {
    entry = EntryScreenRecord{};
}
