// The race setup's connection rows online: one row per connection in the
// session's order with its name (a click starts a message to that player),
// the admin's kick and ban (or a guest's vote to kick or ban when the host
// allows votes), the host's "options" that opens the Connections screen, and
// the connection's state word. The connection list over the race view has
// the same rows with the drivers' columns: a car handed over or asked for
// ("T"), a setup sent or saved ("S", "SS"), and a state word that views the
// player's car.

#include "screens/host_screens.h"
#include "screens/race_front.h"
#include "screens/screens.h"

#include "core/base/config.h"
#include "core/base/file_helpers.h"
#include "core/base/host_rules.h"
#include "core/base/input.h"
#include "core/base/packet_types.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "net/host_commands.h"
#include "net/net.h"
#include "net/session.h"
#include "net/setup_exchange.h"
#include "race/game_session.h"
#include "race/race_net.h"
#include "race/race_packets.h"
#include "race/race_record.h"
#include "screens/game_keys.h"
#include "ui/colours.h"
#include "ui/dialogs.h"
#include "ui/rows.h"
#include "ui/ui.h"
#include "vehicle/car.h"
#include "vehicle/car_setup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// State shared by both connection lists and by the dialogs their buttons open. A click stores its
// target or its copy of a setup here, and the dialog's callback reads it later, because no
// connection is handed to the dialog. There is one slot of each kind, so a later click replaces
// what an earlier one stored.
struct ConnectionRows {
    char header[40] = {};
    char names[kGameConnections][33] = {};
    char question[128] = {};
    int target = 0; ///< connection id of a pending kick or ban
    // Another driver's setup being saved: kept when its name is asked for.
    CarSetup otherSetup = {};
    // Becomes the prefix of the saved file's name, see OtherSetupNamed. It is taken together with
    // otherSetup, so the two describe the same car.
    char otherCarCode[4] = {};
} rows;

// The host counts as an admin whatever its own admin flag says. The answer decides whether a kick
// or ban click acts directly or only casts a vote.
bool OwnIsAdmin() {
    return Session.isHost || Session.conns[Session.ownIndex].admin;
}

// Falls back to the player name when the connection has no user name, so a row does not go blank
// while the keys are held.
const char* ShownName(int c) {
    // Ctrl and Shift held show the user names.
    if (Input.ctrlHeld && Input.shiftHeld) {
        const char* user = ConnectionUserName(c);
        if (user[0]) return user;
    }
    return Session.conns[c].name;
}

// c was fixed when the row was drawn, so it is checked against the present number of connections
// before the name is read.
void MessageClicked(Screen* screen, intptr_t, intptr_t c) {
    if (c < 0 || c >= Session.connectionCount) return;
    char text[64];
    // The name is cut at 31 bytes, so the text takes at most 2 + 31 + 2 + 3 + 2 = 40 characters
    // and fits the buffer. A player Bob gives "^3Bob^7 - ^8", the start of the chat line.
    std::snprintf(text, sizeof text, "^3%.31s^7 - ^8", ShownName(int(c)));
    OpenChatEntry(screen, text);
}

// A kick travels in the same packet as a ban: the last byte is 0 here and 1 in BanDaysEntered. The
// target comes from rows.target, which KickClicked filled before it opened the question.
void KickConfirmed(Screen*, intptr_t, intptr_t) {
    const uint8_t packet[4] = {ImmediateAdminBan, uint8_t(rows.target), 0, 0};
    SendRacePacketToHost(packet, sizeof packet);
}

// Index 0 is refused along with indices out of range. A guest's click sends its vote at once, with
// 1 for a kick, while an admin is first asked to confirm.
void KickClicked(Screen* screen, intptr_t, intptr_t c) {
    if (c <= 0 || c >= Session.connectionCount) return;
    if (!OwnIsAdmin()) {
        const uint8_t vote[4] = {ImmediateVote, 1, Session.conns[c].id, 0};
        SendRacePacketToHost(vote, sizeof vote);
        return;
    }
    // The id is stored, not the index c, since the packet names its target by id.
    rows.target = Session.conns[c].id;
    std::snprintf(rows.question, sizeof rows.question, UiTexts[TX_3h_kickplyr],
                  Session.conns[c].name, ConnectionUserName(int(c)));
    OpenConfirm(screen, KickConfirmed, rows.question, "Guest will be disconnected", 0, 0, 0);
}

// The number of days goes with the kind: {'S', id, days, 1}.
void BanDaysEntered(Screen*, const char* text, intptr_t) {
    // An empty entry sends nothing, so the ban is dropped.
    if (!text || !text[0]) return;
    const int days = std::atoi(text);
    // The days travel in one byte. Without this check 256 would be cut to 0 by the cast below.
    if (days < 0 || days > 255) return;
    const uint8_t packet[4] = {ImmediateAdminBan, uint8_t(rows.target), uint8_t(days), 1};
    SendRacePacketToHost(packet, sizeof packet);
}

// Follows KickClicked, except that the vote's kind is 2 and an admin is asked for a number of
// days, which also serves as the confirmation.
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

// A screen that already has a child keeps it, and the click does nothing.
void OptionsClicked(Screen* screen, intptr_t, intptr_t) {
    if (!screen->child) SetScreenChild(screen, CreateConnectionsScreen(screen));
}

// The first match wins, so the order of the tests matters: a ready admin reads "ready", and the
// own connection reads "local" even at index 0 or with the admin flag.
const char* StateWord(int c) {
    if (Session.conns[c].ready) return "ready";
    if (c == Session.ownIndex) return "local";
    if (c == 0) return "direct";
    if (Session.conns[c].admin) return "admin";
    return "remote";
}

// The race's human driver of connection c that has a car.
RaceEntry* DriverWithCar(int c) {
    // With no race running the loop is not entered and the result is null, so callers need no
    // check of their own for a race.
    RaceRecord* race = CurrentRace;
    for (int i = 0; race && i < race->playerCount; ++i) {
        RaceEntry& e = race->slots[i];
        if (e.info.connection == c && e.car && e.info.type <= PlayerRemoteDriver) return &e;
    }
    return nullptr;
}

// The own car to connection c: its timing, then the offer. Only once its
// pit stop is finished.
void HandOverClicked(Screen*, intptr_t, intptr_t c) {
    RaceEntry* own = DriverWithCar(Session.ownIndex);
    if (!own || c < 0 || c >= Session.connectionCount) return;
    // The state is tested at the click, not when the button is drawn, so "T" can be clicked
    // earlier and then answers with the notice.
    if (own->car->driver.pitLaneState != 4) {
        UiNotice("You can only change drivers when a pit stop is finished");
        return;
    }
    QueueCarTiming(*own->car, own->info.id);
    const uint8_t offer[4] = {FrameTakeOver, 2, Session.conns[c].id, 0};
    QueueRacePacket(offer, sizeof offer, true);
}

// The request opposite to HandOverClicked, in the same packet type: 1 in the second byte asks for
// the other driver's car, 2 offers the own one.
void TakeOverClicked(Screen*, intptr_t, intptr_t c) {
    if (c < 0 || c >= Session.connectionCount) return;
    const uint8_t ask[4] = {FrameTakeOver, 1, Session.conns[c].id, 0};
    QueueRacePacket(ask, sizeof ask, true);
}

void SendSetupClicked(Screen*, intptr_t, intptr_t c) {
    SendSetupTo(int(c));
}

// Runs when the name dialog is answered, and writes the copy that SaveSetupClicked took. Code ABC
// and the text fast give the file name ABC_fast in data\setups. Nothing is saved once the game is
// gone.
void OtherSetupNamed(Screen*, const char* text, intptr_t) {
    if (!text || !text[0] || !CurrentGame) return;
    char name[48];
    std::snprintf(name, sizeof name, "%s_%s", rows.otherCarCode, text);
    char path[96];
    if (!DataFilePath(path, sizeof path, "data\\setups", name, "set")) return;
    // An existing setup is refused, not overwritten. The player has to click again and give
    // another name.
    if (FileExists(path)) {
        UiMessageError(UiText(34));
        return;
    }
    if (!SaveCarSetup(rows.otherSetup, path)) {
        UiMessageError("Could not save setup");
        return;
    }
    UiNotice("Saved setup");
}

// Searches by connection alone instead of calling DriverWithCar, so that a missing driver and a
// driver without a car get different messages.
void SaveSetupClicked(Screen* screen, intptr_t, intptr_t c) {
    RaceRecord* race = CurrentRace;
    RaceEntry* e = nullptr;
    for (int i = 0; race && i < race->playerCount && !e; ++i)
        if (race->slots[i].info.connection == c) e = &race->slots[i];
    if (!e) return UiMessageError("Driver not found");
    if (!e->car) return UiMessageError("Driver's car not found");
    // Copied by value, because the car may change or be gone by the time the name has been typed.
    rows.otherSetup = e->car->setup;
    BoundedCopy(rows.otherCarCode, e->car->carCode, sizeof rows.otherCarCode);
    OpenTextEntry(screen, OtherSetupNamed, "Name of SETUP to SAVE", 16, 0, "", 0, 0, nullptr);
}

void ViewClicked(Screen*, intptr_t, intptr_t c) {
    RaceEntry* e = DriverWithCar(int(c));
    if (CurrentGame && e) ViewCar(*CurrentGame, e->car);
}

// The state word over the race: the connection's race action vote, else
// its driver's control tag.
const char* RaceStateWord(int c) {
    // Indexed by the vote itself. The empty entry 0 only keeps the numbers 1 to 3 in line with
    // their words.
    static constexpr const char* votes[] = {"", "end", "restart", "qualify"};
    const int vote = Session.conns[c].actionVote;
    if (vote >= 1 && vote <= 3) return votes[vote];
    const RaceEntry* e = DriverWithCar(c);
    if (!e) return "";
    const uint16_t flags = e->info.controlFlags;
    // The flags are tested in order and the first one set decides: 0x0C00 holds both 0x400 and
    // 0x800 and shows "M". With none of the three set the word is "W".
    return flags & 0x400 ? "M" : flags & 0x800 ? "Kn" : flags & 0x1000 ? "Ks" : "W";
}

} // namespace

// Draws the header and one row per connection downwards from y, and passes each connection's index
// to its buttons as the value their callbacks receive.
void DrawSetupConnections(Screen* screen, float left, float y) {
    const int count = Session.connectionCount;
    std::snprintf(rows.header, sizeof rows.header, "Connections (%d)", count);
    FrontLabel(left, y, left + 0.5f, y + 0.05f, rows.header, PanelLabelLeft);
    y += 0.05f;
    const bool actions = OwnIsAdmin() || HostRule(HostFlagVote);
    // Beyond 24 connections the rows shrink so that the list keeps the height of 24 full rows, 1.2
    // in all: with 32 connections a row is 24 / 32 * 0.05 = 0.0375 high.
    const float row = count > 24 ? 24.0f / float(count) * 0.05f : 0.05f;
    const UiColour* button = &InterfaceColours.buttonCol;
    for (int k = 0; k < count; ++k) {
        // An order entry at or past the count names no present connection, so the row's own number
        // is used instead.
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
        // The host, the own row and admins get no kick or ban buttons.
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

// A null screen draws a display-only list of header and names. With a screen the columns follow,
// each at a fixed offset from the one before.
void DrawConnectionList(Screen* screen, bool online) {
    const int count = std::min(Session.connectionCount, kGameConnections);
    const float left = -0.98f;
    float y = -0.7f;
    std::snprintf(rows.header, sizeof rows.header, "Connections (%d)", count);
    FrontLabel(left, y, left + 0.5f, y + 0.04f, rows.header, PanelLabelLeft);
    y += 0.04f;
    // The same shrinking as in DrawSetupConnections, here from 36 rows: 48 connections give rows
    // of 0.03, still 1.44 in all.
    const float row = count > 36 ? 36.0f / float(count) * 0.04f : 0.04f;
    const bool replay = Session.replayPlayback;
    const bool interactive = screen != nullptr;
    const bool actions =
        interactive && online && !replay && (OwnIsAdmin() || HostRule(HostFlagVote));
    const RaceEntry* ownCar = DriverWithCar(Session.ownIndex);
    const UiColour* button = &InterfaceColours.buttonCol;
    // A null callback turns the cell into a plain label of the same place and size, so a column
    // can show its text without taking clicks.
    auto cell = [&](float x, float width, int c, const char* text, ButtonCallback callback) {
        ButtonAdd(callback ? screen : nullptr, x, y, x + width, y + row, c, text, 0, 0,
                  callback ? ButtonPlain : PanelLabelLeft, button, callback);
    };
    for (int k = 0; k < count; ++k) {
        const int c = Session.order[k] < count ? Session.order[k] : k;
        const GameConnection& g = Session.conns[c];
        const bool own = c == Session.ownIndex;
        // The user names, or the player names while Ctrl and Shift are held.
        const char* user =
            online && !(Input.ctrlHeld && Input.shiftHeld) ? ConnectionUserName(c) : "";
        BoundedCopy(rows.names[c], user[0] ? user : g.name, sizeof rows.names[c]);
        const UiColour* nameColour = c == 0 || (g.admin && OwnIsAdmin())
                                         ? &InterfaceColours.textSelected
                                         : &InterfaceColours.bigText;
        const bool clickable = interactive && !own && !replay;
        ButtonAddText(clickable ? screen : nullptr, left, y, left + 0.3f, y + row, c, rows.names[c],
                      0, 0, clickable ? ButtonText : PanelLabelLeft, nameColour,
                      clickable ? MessageClicked : nullptr);
        if (!interactive) {
            y += row;
            continue;
        }
        float x = left + 0.3f;
        if (actions) {
            // Admins get no buttons against other admins. A guest who may vote does get them on an
            // admin's row.
            if (c != 0 && !own && !(OwnIsAdmin() && g.admin)) {
                cell(x, 0.08f, c, UiTexts[TX_3a_smlb_kik], KickClicked);
                cell(x + 0.08f, 0.08f, c, UiTexts[TX_3a_smlb_ban], BanClicked);
            } else if (Session.isHost && own) {
                cell(x, 0.16f, 0, "options", OptionsClicked);
            }
            // Advances whether or not the row got buttons, so the later columns line up: with the
            // action column "T" starts at -0.52, without it at -0.68.
            x += 0.16f;
        }
        if (online && !own) {
            const RaceEntry* theirs = DriverWithCar(c);
            // "T" needs exactly one of the two to have a car: the own car can be offered, theirs
            // can be asked for. With two cars or none there is nothing to exchange.
            if (ownCar && !theirs) {
                // A hand-over already offered to them waits for their answer.
                const bool offered = ownCar->car->pendingPit[0] == g.id;
                cell(x, 0.05f, c, "T", offered ? nullptr : HandOverClicked);
            } else if (!ownCar && theirs) {
                cell(x, 0.05f, c, "T", TakeOverClicked);
            }
        }
        x += 0.05f;
        if (online && !own && !replay) {
            // Once a setup has come from this connection the cell splits in two: the left "S"
            // sends the own setup and needs an own car, the right "S" saves theirs and does not.
            // Until then one double-width "SS" sends.
            if (SetupReceivedFrom(c)) {
                if (ownCar) cell(x, 0.05f, c, "S", SendSetupClicked);
                cell(x + 0.05f, 0.05f, c, "S", SaveSetupClicked);
            } else if (ownCar) {
                cell(x, 0.1f, c, "SS", SendSetupClicked);
            }
        }
        x += 0.1f;
        ButtonAddText(screen, x, y, x + 0.14f, y + row, c, RaceStateWord(c), 0, 0, ButtonText,
                      g.actionVote ? &InterfaceColours.textSelected : &InterfaceColours.bigText,
                      ViewClicked);
        y += row;
    }
}
