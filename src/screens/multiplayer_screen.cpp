// The multiplayer menu: the front end's road to online play. Of its rows the
// list of hosts and the join of a specific host are built so far; a new host
// and the user search come with the host screens. While an
// online session runs, the race setup is its child; when the network asks to
// stop (a guest left its host or lost it), the menu closes back to the entry
// screen.

#include "screens/race_front.h"
#include "screens/screens.h"

#include "core/base/frame_timing.h"
#include "core/base/game_state.h"
#include "core/base/log.h"
#include "core/base/start_mode.h"
#include "core/base/ui_text.h"
#include "net/guest_join.h"
#include "net/net.h"
#include "net/transport.h"
#include "ui/colours.h"
#include "ui/dialogs.h"
#include "ui/rows.h"
#include "ui/ui.h"

namespace {

struct MultiplayerRecord {
    Screen screen;
};
MultiplayerRecord menu; // alive from CreateMultiplayerScreen until its frame sees it closed

void JoinSpecificClicked(Screen* screen, intptr_t, intptr_t) {
    if (!screen->child) SetScreenChild(screen, CreateJoinScreen(screen, false));
}

void HostListClicked(Screen* screen, intptr_t, intptr_t) {
    if (!screen->child) SetScreenChild(screen, CreateHostListScreen(screen));
}

void BackClicked(Screen* screen, intptr_t, intptr_t) {
    CloseScreen(screen);
}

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

void DrawMenu(Screen* screen) {
    DrawScreenTitle(UiTexts[TX_3a_tit_mply], 2, false);
    constexpr float rowHeight = 0.1f;
    float y = -3 * rowHeight;
    ButtonAdd(screen, 0.35f, y, 0.9f, y + rowHeight, 0, UiTexts[TX_3a_dispgame], 0, 0,
              ButtonFadeLeft, &InterfaceColours.bigText, HostListClicked);
    y += rowHeight;
    ButtonAdd(screen, 0.35f, y, 0.9f, y + rowHeight, 0, UiTexts[TX_3a_joingame], 0, 0,
              ButtonFadeLeft, &InterfaceColours.bigText, JoinSpecificClicked);
    AddStandardButton(screen, 0, BackClicked, nullptr);
}

Screen* MultiplayerFrame(Screen* screen) {
    if (!screen->alive) {
        if (Screen* child = screen->child) {
            if (child->alive) CloseScreen(child);
            RunScreenChild(screen);
        }
        if (SessionIsOnline()) StopNetwork();
        menu = MultiplayerRecord{};
        return nullptr;
    }
    // A guest whose session ended: everything online closes.
    if (NetworkAsksToStop() && !CurrentGame) {
        LogLine("multiplayer: the session ended");
        CloseScreen(screen);
        return screen;
    }
    const bool childRan = screen->child != nullptr;
    RunScreenChild(screen);
    if (screen->child) return screen;
    if (childRan) {
        ScreenAnimating = true; // what follows the child shows at once
        ShowJoinFailure(screen);
    }
    if (SessionIsOnline() && !CurrentGame && !screen->child) {
        SetScreenChild(screen, CreateRaceSetupScreen(screen));
        if (screen->child) return screen;
    }
    if (ScreenPoll(screen)) return screen;
    DrawMenu(screen);
    return screen;
}

void MultiplayerKey(Screen* screen, int key) {
    if (screen->child) return;
    ScreenDefaultKey(screen, key);
}

int MultiplayerMouse(Screen* screen, MouseEvent* event) {
    return ButtonsHandleMouse(screen, event);
}

} // namespace

Screen* CreateMultiplayerScreen(Screen* parent) {
    if (menu.screen.alive) return nullptr;
    menu = MultiplayerRecord{};
    InitScreen(&menu.screen, parent, MultiplayerFrame, MultiplayerKey, MultiplayerMouse, "multi",
               1);
    ShowScreen(&menu.screen);
    if (StartMode.mode == kStartJoin) {
        StartMode.mode = kStartNormal;
        SetScreenChild(&menu.screen, CreateJoinScreen(&menu.screen, true));
    }
    return &menu.screen;
}
