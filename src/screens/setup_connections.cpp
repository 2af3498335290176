// The race setup's connection rows online: one row per connection in the
// session's order with its name (a click starts a message to that player),
// the admin's kick and ban (or a guest's vote to kick or ban when the host
// allows votes), the host's "options" that opens the Connections screen, and
// the connection's state word.

#include "screens/host_screens.h"
#include "screens/race_front.h"
#include "screens/screens.h"

#include "core/base/config.h"
#include "core/base/input.h"
#include "core/base/packet_types.h"
#include "core/base/text.h"
#include "core/base/ui_text.h"
#include "net/host_commands.h"
#include "net/net.h"
#include "net/session.h"
#include "race/race_net.h"
#include "ui/colours.h"
#include "ui/dialogs.h"
#include "ui/rows.h"
#include "ui/ui.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct ConnectionRows {
    char header[40] = {};
    char names[kGameConnections][33] = {};
    char question[128] = {};
    int target = 0; ///< connection id of a pending kick or ban
} rows;

bool OwnIsAdmin() {
    return Session.isHost || Session.conns[Session.ownIndex].admin;
}

const char* ShownName(int c) {
    // Ctrl and Shift held show the user names.
    if (Input.ctrlHeld && Input.shiftHeld) {
        const char* user = ConnectionUserName(c);
        if (user[0]) return user;
    }
    return Session.conns[c].name;
}

void MessageClicked(Screen* screen, intptr_t, intptr_t c) {
    if (c < 0 || c >= Session.connectionCount) return;
    char text[64];
    std::snprintf(text, sizeof text, "^3%.31s^7 - ^8", ShownName(int(c)));
    OpenChatEntry(screen, text);
}

void KickConfirmed(Screen*, intptr_t, intptr_t) {
    const uint8_t packet[4] = {ImmediateAdminBan, uint8_t(rows.target), 0, 0};
    SendRacePacketToHost(packet, sizeof packet);
}

void KickClicked(Screen* screen, intptr_t, intptr_t c) {
    if (c <= 0 || c >= Session.connectionCount) return;
    if (!OwnIsAdmin()) {
        const uint8_t vote[4] = {ImmediateVote, 1, Session.conns[c].id, 0};
        SendRacePacketToHost(vote, sizeof vote);
        return;
    }
    rows.target = Session.conns[c].id;
    std::snprintf(rows.question, sizeof rows.question, UiTexts[TX_3h_kickplyr],
                  Session.conns[c].name, ConnectionUserName(int(c)));
    OpenConfirm(screen, KickConfirmed, rows.question, "Guest will be disconnected", 0, 0, 0);
}

// The number of days goes with the kind: {'S', id, days, 1}.
void BanDaysEntered(Screen*, const char* text, intptr_t) {
    if (!text || !text[0]) return;
    const int days = std::atoi(text);
    if (days < 0 || days > 255) return;
    const uint8_t packet[4] = {ImmediateAdminBan, uint8_t(rows.target), uint8_t(days), 1};
    SendRacePacketToHost(packet, sizeof packet);
}

void BanClicked(Screen* screen, intptr_t, intptr_t c) {
    if (c <= 0 || c >= Session.connectionCount) return;
    if (!OwnIsAdmin()) {
        const uint8_t vote[4] = {ImmediateVote, 2, Session.conns[c].id, 0};
        SendRacePacketToHost(vote, sizeof vote);
        return;
    }
    rows.target = Session.conns[c].id;
    std::snprintf(rows.question, sizeof rows.question, UiTexts[TX_3h_howlongb],
                  Session.conns[c].name, ConnectionUserName(int(c)));
    OpenTextEntry(screen, BanDaysEntered, rows.question, 4, 0, "", 0, DialogAnyText, nullptr);
}

void OptionsClicked(Screen* screen, intptr_t, intptr_t) {
    if (!screen->child) SetScreenChild(screen, CreateConnectionsScreen(screen));
}

const char* StateWord(int c) {
    if (Session.conns[c].ready) return "ready";
    if (c == Session.ownIndex) return "local";
    if (c == 0) return "direct";
    if (Session.conns[c].admin) return "admin";
    return "remote";
}

} // namespace

void DrawSetupConnections(Screen* screen, float left, float y) {
    const int count = Session.connectionCount;
    std::snprintf(rows.header, sizeof rows.header, "Connections (%d)", count);
    FrontLabel(left, y, left + 0.5f, y + 0.05f, rows.header, PanelLabelLeft);
    y += 0.05f;
    const bool actions = OwnIsAdmin() || (Config.mpFlags & 0x1);
    const float row = count > 24 ? 24.0f / float(count) * 0.05f : 0.05f;
    const UiColour* button = &InterfaceColours.buttonCol;
    for (int k = 0; k < count; ++k) {
        const int c = Session.order[k] < count ? Session.order[k] : k;
        const GameConnection& g = Session.conns[c];
        BoundedCopy(rows.names[c], ShownName(c), sizeof rows.names[c]);
        const UiColour* nameColour =
            c == 0 || g.admin ? &InterfaceColours.textSelected : &InterfaceColours.bigText;
        if (c == Session.ownIndex)
            ButtonAddText(nullptr, left, y, left + 0.3f, y + row, 0, rows.names[c], 0, 0,
                          PanelLabelLeft, nameColour, nullptr);
        else
            ButtonAddText(screen, left, y, left + 0.3f, y + row, c, rows.names[c], 0, 0, ButtonText,
                          nameColour, MessageClicked);
        const bool otherGuest = c != 0 && c != Session.ownIndex && !g.admin;
        if (actions && otherGuest) {
            ButtonAdd(screen, left + 0.3f, y, left + 0.38f, y + row, c, UiTexts[TX_3a_smlb_kik], 0,
                      0, ButtonPlain, button, KickClicked);
            ButtonAdd(screen, left + 0.38f, y, left + 0.46f, y + row, c, UiTexts[TX_3a_smlb_ban], 0,
                      0, ButtonPlain, button, BanClicked);
        } else if (Session.isHost && c == Session.ownIndex) {
            ButtonAdd(screen, left + 0.3f, y, left + 0.46f, y + row, 0, "options", 0, 0,
                      ButtonPlain, button, OptionsClicked);
        }
        FrontLabel(left + 0.46f, y, left + 0.6f, y + row, StateWord(c), PanelLabelRight);
        y += row;
    }
}
