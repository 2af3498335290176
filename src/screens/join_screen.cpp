// The join screen: takes the player from a local network address to the
// host's session, one step of the guest's join per frame, and shows how far
// it got. Escape gives up.

#include "screens/race_front.h"
#include "screens/screens.h"

#include "core/base/config.h"
#include "core/base/log.h"
#include "core/base/start_mode.h"
#include "net/guest_join.h"
#include "net/handshake.h"
#include "net/net.h"
#include "net/session_join.h"
#include "net/transport.h"
#include "ui/rows.h"
#include "ui/ui.h"

namespace {

struct JoinScreenRecord {
    Screen screen;
};
JoinScreenRecord join; // alive from CreateJoinScreen until its frame sees it closed

const UiColour kStatusColour{255, 255, 255, 0};
const UiColour kFailureColour{255, 120, 120, 0};

Screen* JoinFrame(Screen* screen) {
    if (!screen->alive) {
        if (GuestJoinRunning()) GuestJoinCancel("");
        join = JoinScreenRecord{};
        return nullptr;
    }
    // The session's part of every frame steps the join; the screen shows it.
    int state = GuestJoin.state;
    if (state == 30) {
        LogLine("join: joined the host's session");
        CloseScreen(screen);
        return screen;
    }
    if (ScreenPoll(screen)) return screen;
    DrawScreenTitle("Join Specific Host", 0, false);
    const char* line = state ? GuestJoin.status : GuestJoin.failure;
    ButtonAdd(nullptr, -0.6f, -0.3f, 0.6f, -0.24f, 0, line, 0, 0, PanelLabelCentre,
              state ? &kStatusColour : &kFailureColour, nullptr);
    return screen;
}

void JoinKey(Screen* screen, int key) {
    if (key == 27 || key == 'Q' || key == 'X') CloseScreen(screen);
}

int JoinMouse(Screen* screen, MouseEvent* event) {
    return ButtonsHandleMouse(screen, event);
}

} // namespace

Screen* CreateJoinScreen(Screen* parent, const char* address, const char* port,
                         const char* password) {
    if (join.screen.alive) return nullptr;
    join = JoinScreenRecord{};
    InitScreen(&join.screen, parent, JoinFrame, JoinKey, JoinMouse, "multi", 1);
    ShowScreen(&join.screen);
    SetAllowedCars(0xFFFFFFFFu, 0);
    GuestJoinStart(address, port, password);
    LogLine("join: started");
    return &join.screen;
}

bool StartHosting() {
    if (!InitNetwork(true, nullptr)) return false;
    StartHostSession();
    char line[64];
    std::snprintf(line, sizeof line, "host: listening on port %d", GamePortNumber());
    LogLine(line);
    return true;
}
