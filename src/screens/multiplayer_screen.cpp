// The multiplayer menu: the front end's road to online play: the list of
// hosts, the join of a specific host, a new host (through the track
// selection while no track is loaded) and the search for a user, with the
// user's own options (window while connecting, skin downloads). While an
// online session runs, the race setup is its child; when the network asks to
// stop (a guest left its host or lost it), the menu closes back to the entry
// screen.

#include "screens/host_screens.h"
#include "screens/race_front.h"
#include "screens/screens.h"
#include "screens/skin_choices.h"

#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "core/base/game_state.h"
#include "core/base/log.h"
#include "core/base/start_mode.h"
#include "core/base/text.h"
#include "core/base/ui_text.h"
#include "net/guest_join.h"
#include "net/handshake.h"
#include "net/host_commands.h"
#include "net/net.h"
#include "net/transport.h"
#include "ui/colours.h"
#include "ui/dialogs.h"
#include "ui/rows.h"
#include "ui/ui.h"
#include "world/world.h"

#include <cstdio>
#include <cstring>

namespace {

struct MultiplayerRecord {
    Screen screen;
    bool hostAfterTrack = false;    ///< the track selection opened for a new host
    bool closing = false;           ///< leaving once the connect threads have ended
    bool restoreFullScreen = false; ///< the window while connecting: full screen again after
    bool searchPending = false;     ///< a user name was entered to search for
    char closingTitle[32] = {};
};
MultiplayerRecord menu; // alive from CreateMultiplayerScreen until its frame sees it closed

// With "Window while connecting" a full-screen program goes to a window
// while the online screens run, and back to full screen when the menu shows
// again.
void ArmWindowRestore() {
    if (!Config.windowedLink || Config.startWindowed == 1 || !StartMode.graphics) return;
    menu.restoreFullScreen = true;
    Timing.toWindowRequest = true;
}

void RestoreFullScreen() {
    if (!menu.restoreFullScreen || Config.startWindowed != 1) return;
    menu.restoreFullScreen = false;
    LoopRequests.fullScreenMode = Config.fullScreenModeIndex;
}

void OpenChild(Screen* screen, Screen* child) {
    if (!child) return;
    ArmWindowRestore();
    SetScreenChild(screen, child);
}

void JoinSpecificClicked(Screen* screen, intptr_t, intptr_t) {
    if (!screen->child) OpenChild(screen, CreateJoinScreen(screen, false));
}

void HostListClicked(Screen* screen, intptr_t, intptr_t) {
    if (!screen->child) OpenChild(screen, CreateHostListScreen(screen));
}

// A new host needs a track: without one the track selection comes first.
void StartNewClicked(Screen* screen, intptr_t, intptr_t) {
    if (screen->child) return;
    if (CurrentWorld) {
        OpenChild(screen, CreateHostScreen(screen, false));
    } else if (StartMode.graphics) {
        menu.hostAfterTrack = true;
        SetScreenChild(screen, NewTrackScreen(screen, 0));
    } else {
        ShowMessage(screen, "no track");
    }
}

// A user name of 3 characters or more is kept and searched for once the
// entry has closed.
void UserNamed(Screen* screen, const char* name, intptr_t) {
    if (!name || std::strlen(name) < 3) {
        ShowMessage(screen, UiTexts[TX_3a_validnam]);
        return;
    }
    BoundedCopy(Config.findUser, name, sizeof Config.findUser);
    menu.searchPending = true;
}

void FindUserClicked(Screen* screen, intptr_t, intptr_t) {
    if (screen->child) return;
    OpenTextEntry(screen, UserNamed, UiTexts[TX_3a_userfind], 24, 0, Config.findUser, 0, DialogName,
                  nullptr);
}

// Leaving waits for the connect threads still running (a closed host list
// leaves its probes to end on their own).
void StartClosing() {
    menu.closing = true;
}

void BackClicked(Screen*, intptr_t, intptr_t) {
    StartClosing();
}

// True while the menu waits for connect threads, its title saying how many.
bool WaitForConnects() {
    const int busy = BusyThreadSlots();
    if (busy == 0) return false;
    ScreenAnimating = true; // the threads end without input
    if (busy == 1)
        BoundedCopy(menu.closingTitle, "Closing 1 connect", sizeof menu.closingTitle);
    else
        std::snprintf(menu.closingTitle, sizeof menu.closingTitle, "Closing %d connects", busy);
    DrawScreenTitle(menu.closingTitle, 2, false);
    return true;
}

void DrawMenu(Screen* screen) {
    DrawScreenTitle(UiTexts[TX_3a_tit_mply], 2, false);
    constexpr float rowHeight = 0.1f;
    struct Row {
        UiTextId text;
        ButtonCallback click;
    };
    static constexpr Row kRows[] = {{TX_3a_dispgame, HostListClicked},
                                    {TX_3a_joingame, JoinSpecificClicked},
                                    {TX_3a_startnew, StartNewClicked},
                                    {TX_3a_finduser, FindUserClicked}};
    float y = -2 * rowHeight;
    // A dedicated host has no rows to offer.
    if (!StartMode.dedicated) {
        for (const Row& row : kRows) {
            ButtonAdd(screen, 0.35f, y, 0.9f, y + rowHeight, 0, UiTexts[row.text], 0, 0,
                      ButtonFadeLeft, &InterfaceColours.bigText, row.click);
            y += rowHeight + 0.025f;
        }
    }
    // The user's own multiplayer options, in the options pages' row layout.
    static constexpr UiTextId kOffOn[] = {TX_3a_smlofbrk, TX_3a_smlonbrk};
    SelectRowLayout(6);
    AddInfoRow(screen, UiTexts[TX_3a_reguname], 0.45f, Player.name, nullptr);
    AddOptionRow(screen, "Window while connecting :", 0.5f, &Config.windowedLink, 2, kOffOn,
                 nullptr, "con_wind");
    AddSkinDownloadRows(screen, 0.575f, 0.05f);
    AddStandardButton(screen, 0, BackClicked, nullptr);
}

Screen* MultiplayerFrame(Screen* screen) {
    if (!screen->alive) {
        if (Screen* child = screen->child) {
            if (child->alive) CloseScreen(child);
            RunScreenChild(screen);
            // The child's close gave this closed screen the input.
            ShowScreen(screen->parent);
        }
        if (SessionIsOnline()) StopNetwork();
        menu = MultiplayerRecord{};
        return nullptr;
    }
    // A guest whose session ended: everything online closes.
    if ((NetworkAsksToStop() || HostExitState >= 2) && !CurrentGame && !menu.closing) {
        LogLine("multiplayer: the session ended");
        StartClosing();
    }
    if (menu.closing) {
        if (Screen* child = screen->child) {
            if (child->alive) CloseScreen(child);
            RunScreenChild(screen);
        }
        if (screen->child) return screen;
        if (WaitForConnects()) return screen;
        RestoreFullScreen();
        CloseScreen(screen);
        return screen;
    }
    const bool childRan = screen->child != nullptr;
    RunScreenChild(screen);
    SkinDownloadChoicesFrame(screen);
    if (screen->child) return screen;
    if (childRan) {
        ScreenAnimating = true; // what follows the child shows at once
        ShowJoinFailure(screen);
        if (menu.hostAfterTrack) {
            menu.hostAfterTrack = false;
            if (CurrentWorld) OpenChild(screen, CreateHostScreen(screen, false));
            if (screen->child) return screen;
        }
    }
    if (menu.searchPending && !screen->child) {
        menu.searchPending = false;
        OpenChild(screen, CreateJoinScreenForUser(screen, Config.findUser));
        if (screen->child) return screen;
    }
    if (SessionIsOnline() && !CurrentGame && !screen->child) {
        SetScreenChild(screen, CreateRaceSetupScreen(screen));
        if (screen->child) return screen;
    }
    RestoreFullScreen();
    if (ScreenPoll(screen)) return screen;
    DrawMenu(screen);
    return screen;
}

void MultiplayerKey(Screen* screen, int key) {
    if (screen->child || menu.closing) return;
    if (key == 13 || key == 27 || key == 'Q' || key == 'X') return StartClosing();
    ScreenDefaultKey(screen, key);
}

int MultiplayerMouse(Screen* screen, MouseEvent* event) {
    return ButtonsHandleMouse(screen, event);
}

} // namespace

// The join screen closed after its join was cancelled: the reason shows here.
void ShowJoinFailure(Screen* screen) {
    GuestJoinRecord& g = GuestJoin;
    if (g.failureKind != kJoinCancelled) return;
    g.failureKind = 0;
    if (!g.failure[0]) return;
    if (g.failureTitle[0])
        ShowMessage2(screen, g.failureTitle, g.failure);
    else
        ShowMessage(screen, g.failure);
}

Screen* CreateMultiplayerScreen(Screen* parent) {
    if (menu.screen.alive) return nullptr;
    menu = MultiplayerRecord{};
    InitScreen(&menu.screen, parent, MultiplayerFrame, MultiplayerKey, MultiplayerMouse, "multi",
               1);
    BeginSkinDownloadChoices();
    ShowScreen(&menu.screen);
    if (StartMode.mode == kStartJoin) {
        StartMode.mode = kStartNormal;
        SetScreenChild(&menu.screen, CreateJoinScreen(&menu.screen, true));
    }
    return &menu.screen;
}
