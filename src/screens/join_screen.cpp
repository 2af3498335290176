// The join screen: the form that names the host (a local network address and
// port, or a host name on the internet) and the password, then the guest's
// join one step per frame with its status line, the queue's cancel button and
// the host's welcome text. A failure that returns to the form shows its text
// in a box over the form; one that cancels the join closes the screen, and
// the multiplayer menu shows the text. A user search asks the master where a
// user is and offers to join that host; it closes once nothing is left to do.

#include "screens/race_front.h"
#include "screens/screens.h"

#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "core/base/host_rules.h"
#include "core/base/log.h"
#include "core/base/start_mode.h"
#include "core/base/text.h"
#include "core/base/ui_text.h"
#include "net/guest_join.h"
#include "net/handshake.h"
#include "net/master_link.h"
#include "net/net.h"
#include "net/session_join.h"
#include "net/transport.h"
#include "render/skin_files.h"
#include "ui/colours.h"
#include "ui/dialogs.h"
#include "ui/rows.h"
#include "ui/ui.h"
#include "world/track_world.h"
#include "world/world.h"

#include <cstdio>
#include <strings.h>

namespace {

struct JoinScreenRecord {
    Screen screen;
    bool trackLoadStarted = false; ///< the host's track was asked of the loader once
    char selected[32] = {};        ///< a host chosen in the list of hosts, joined by its name
    bool userSearch = false;       ///< opened to find a user
    bool joinFound = false;        ///< the found host is to be joined on the next frame
    char question[96] = {};
    char answer[48] = {};
};
JoinScreenRecord join; // alive from CreateJoinScreen until its frame sees it closed

const UiColour kStatusColour{255, 255, 255, 0};
const UiColour kWelcomeColour{160, 250, 250, 0};
constexpr UiTextId kJoinOnTexts[2] = {TX_3a_typelocl, TX_3a_typeinet};

// The join's track loader: the host's track is loaded once; the screen's
// frames step the load.
int LoadHostTrack() {
    const TrackWorld* w = CurrentWorld;
    bool hosts = w && strcasecmp(w->longName, GuestJoin.hostTrack) == 0;
    if (!hosts) {
        if (join.trackLoadStarted) return -1; // it failed and was unloaded
        join.trackLoadStarted = true;
        return LoadCurrentTrack() ? 1 : -1;
    }
    if (w->failed) return -1;
    return w->stage != 0 ? 1 : 0;
}

void StartJoin() {
    if (GuestJoinRunning()) return;
    join.trackLoadStarted = false;
    // A host chosen in the list, or named on the internet, is found through
    // the master server by its name.
    if (join.selected[0]) {
        if (GuestJoinStartByName(join.selected, Config.serverPass)) LogLine("join: started");
        return;
    }
    if (Config.addressName == 1) {
        char name[32];
        CopyWithoutColours(name, Config.serverName, sizeof name, -1);
        if (GuestJoinStartByName(name, Config.serverPass)) LogLine("join: started");
        return;
    }
    if (GuestJoinStart(Config.serverIp, Config.serverPort, Config.serverPass))
        LogLine("join: started");
}

void JoinClicked(Screen*, intptr_t, intptr_t) {
    StartJoin();
}

void BackClicked(Screen* screen, intptr_t, intptr_t) {
    CloseScreen(screen);
}

void CancelQueueClicked(Screen*, intptr_t, intptr_t) {
    if (GuestJoin.state == 20 && GuestJoin.queuePosition > 0) GuestJoinLeaveQueue();
}

void JoinFoundHost(Screen*, intptr_t, intptr_t) {
    join.joinFound = true;
}

// The master's answer to a user search: where the user is, and for another
// user whether to join that host.
void ShowUserFound(Screen* screen) {
    GuestJoinRecord& g = GuestJoin;
    const int found = g.userFound;
    g.userFound = 0;
    if (found == 2) {
        std::snprintf(join.answer, sizeof join.answer, "User is at %s", g.foundHost);
        ShowMessage(screen, join.answer);
        return;
    }
    BoundedCopy(join.selected, g.foundHost, sizeof join.selected);
    std::snprintf(join.question, sizeof join.question, "Join %s^8 at this host?", g.searchedUser);
    OpenConfirm(screen, JoinFoundHost, join.question, join.selected, 0, 0, 0);
}

void DrawForm(Screen* screen) {
    const float step = CurrentRowLayout().rowHeight + 0.02f;
    float y = -0.5f;
    if (join.selected[0]) {
        AddInfoRow(screen, UiTexts[TX_3a_selhostc], y, join.selected, nullptr);
        y += step;
    } else {
        AddChoiceRow(screen, UiTexts[TX_3a_joingamc], y, &Config.addressName, 2, kJoinOnTexts,
                     nullptr, nullptr, 0);
        y += step * 1.5f;
    }
    if (join.selected[0]) {
    } else if (Config.addressName == 1) {
        AddTextEntryRow8(screen, UiTexts[TX_3a_hostnamc], y, Config.serverName,
                         sizeof Config.serverName, nullptr);
        y += step;
    } else {
        AddTextEntryRow(screen, UiTexts[TX_3a_hostipac], y, Config.serverIp, sizeof Config.serverIp,
                        nullptr);
        y += step;
        AddTextEntryRow(screen, UiTexts[TX_3a_hostprtc], y, Config.serverPort, 6, nullptr);
        y += step;
    }
    AddPasswordRow(screen, UiTexts[TX_3a_hostpasc], y, Config.serverPass, sizeof Config.serverPass,
                   nullptr);
    AddRightButton(screen, 0, JoinClicked, "Join", 0);
}

void DrawProgress(Screen* screen) {
    const GuestJoinRecord& g = GuestJoin;
    ButtonAdd(nullptr, -0.6f, -0.3f, 0.6f, -0.24f, 0, g.status, 0, 0, PanelLabelCentre,
              &kStatusColour, nullptr);
    for (int i = 0; i < g.welcomeLines; ++i) {
        float top = -0.1f + 0.06f * float(i);
        ButtonAdd(nullptr, -0.8f, top, 0.8f, top + 0.05f, 0, g.welcome[i], 0, 0, PanelLabelCentre,
                  &kWelcomeColour, nullptr);
    }
    if (g.state == 20 && g.queuePosition > 0)
        AddRightButton(screen, 0, CancelQueueClicked, UiTexts[TX_3a_cancelbt], 0);
}

Screen* JoinFrame(Screen* screen) {
    if (!screen->alive) {
        if (GuestJoinRunning()) GuestJoinCancel("");
        JoinTrackLoader = nullptr;
        JoinSkinLoader = nullptr;
        join = JoinScreenRecord{};
        return nullptr;
    }
    // The session's part of every frame steps the join; the screen shows it
    // and steps a track load the join asked for.
    GuestJoinRecord& g = GuestJoin;
    if (g.state != 0) ScreenAnimating = true; // the status changes without input
    if (g.state == 30) {
        LogLine("join: joined the host's session");
        CloseScreen(screen);
        return screen;
    }
    if (g.state == 0 && g.failureKind == kJoinCancelled) {
        CloseScreen(screen); // the multiplayer menu shows why
        return screen;
    }
    if (g.state == 15) StepTrackLoad();
    if (g.state == 0 && g.failureKind == kJoinBackToForm) {
        g.failureKind = 0;
        if (g.failure[0]) ShowMessage(screen, g.failure);
    }
    if (g.state == 0 && g.userFound && !screen->child) ShowUserFound(screen);
    RunScreenChild(screen);
    if (join.joinFound && !screen->child) {
        join.joinFound = false;
        StartJoin();
    }
    // A user search ends when its answer was seen and nothing was joined.
    if (join.userSearch && g.state == 0 && !screen->child) {
        CloseScreen(screen);
        return screen;
    }
    // A box over the screen (an error was shown) stops a join still waiting.
    if (screen->child == &MessageDialog.screen && GuestJoinRunning()) GuestJoinBackToForm("");
    if (ScreenPoll(screen)) return screen;
    DrawScreenTitle(join.userSearch ? "User Search" : UiTexts[TX_3a_tit_spec], 5, false);
    if (GuestJoinRunning())
        DrawProgress(screen);
    else if (!join.userSearch)
        DrawForm(screen);
    AddStandardButton(screen, 0, BackClicked, nullptr);
    return screen;
}

void JoinKey(Screen* screen, int key) {
    if (screen->child) return;
    if (GuestJoinRunning()) {
        if (key == 'H') ScreenDefaultKey(screen, key); // the back button gives up
        return;
    }
    if (key == 13) {
        StartJoin();
    } else if (key == 27 || key == 'Q' || key == 'X') {
        CloseScreen(screen);
    } else {
        ScreenDefaultKey(screen, key);
    }
}

int JoinMouse(Screen* screen, MouseEvent* event) {
    return ButtonsHandleMouse(screen, event);
}

} // namespace

Screen* CreateJoinScreen(Screen* parent, bool startNow) {
    if (join.screen.alive) return nullptr;
    join = JoinScreenRecord{};
    GuestJoin = GuestJoinRecord{};
    InitScreen(&join.screen, parent, JoinFrame, JoinKey, JoinMouse, "multi", 1);
    ShowScreen(&join.screen);
    ResetHostRules();
    JoinTrackLoader = LoadHostTrack;
    JoinSkinLoader = LoadSkinTexture;
    if (startNow) StartJoin();
    return &join.screen;
}

Screen* CreateJoinScreenForHost(Screen* parent, const char* address, const char* name,
                                const char* port) {
    Screen* screen = CreateJoinScreen(parent, false);
    if (!screen) return nullptr;
    BoundedCopy(join.selected, name, sizeof join.selected);
    BoundedCopy(Config.serverIp, address, sizeof Config.serverIp);
    BoundedCopy(Config.serverPort, port, sizeof Config.serverPort);
    return screen;
}

Screen* CreateJoinScreenForUser(Screen* parent, const char* user) {
    Screen* screen = CreateJoinScreen(parent, false);
    if (!screen) return nullptr;
    join.userSearch = true;
    GuestJoinStartUserSearch(user);
    LogPrintf("join: searching for %.23s", user);
    return screen;
}

bool StartHosting() {
    if (!InitNetwork(true, nullptr)) return false;
    StartHostSession();
    // The host's cars and rules are the session's from its start: a joiner
    // is given them, and every race on this host runs by them.
    SetAllowedCars(uint32_t(Config.mpRules), uint32_t(Config.mpFlags));
    LogPrintf("host: cars %05X, rules %03X", HostRules.allowedCars, HostRules.flags);
    // An internet or hidden host registers with the master server when one
    // is set; the session's frames show how that ends.
    if (Config.connToMaster != 0 && Config.masterServer[0] && !StartMasterConnectThread())
        LogLine("host: could not create master thread");
    char line[64];
    std::snprintf(line, sizeof line, "host: listening on port %d", GamePortNumber());
    LogLine(line);
    return true;
}
