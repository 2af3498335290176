// Start New Host: the host's visibility, name, passwords, address and port,
// the options panel with its limits, upload budget and rules, and the start.
// A local host goes online and the screen closes; the multiplayer menu then
// shows the race setup as the host's lobby. The Connections screen of a
// running host shows the same options panel (changes reach the guests at
// once), the master link and the bans with the way to the ban editor.

#include "screens/host_screens.h"
#include "screens/race_front.h"
#include "screens/screens.h"

#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "core/base/log.h"
#include "core/base/packet_types.h"
#include "core/base/start_mode.h"
#include "core/base/text.h"
#include "core/base/ui_text.h"
#include "net/bans.h"
#include "net/host_commands.h"
#include "net/master_link.h"
#include "net/net.h"
#include "net/transport.h"
#include "race/race_net.h"
#include "ui/colours.h"
#include "ui/dialogs.h"
#include "ui/rows.h"
#include "ui/ui.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Upload rates in kbit/s, indexed by Config.modemType 0 to 2, so the order must match the first
// three entries of kConnectionTexts. The fourth connection type has no entry here and takes its
// rate from Config.uploadBandwidth.
constexpr float kPresetKbits[3] = {33.6f, 128, 256};
// Indexed by Config.connToMaster. Index 0 is the local host; the other two go through the master
// server.
constexpr UiTextId kVisibilityTexts[3] = {TX_3a_vis_locl, TX_3a_vis_inet, TX_3a_vid_hidn};
constexpr UiTextId kConnectionTexts[4] = {TX_3a_modem56k, TX_3a_m512_128, TX_3a_mdm1_256,
                                          TX_3a_mdm_cust};
constexpr UiTextId kNoYes[2] = {TX_3a_smlnobrk, TX_3a_smlysbrk};
const UiColour kErrorColour{255, 64, 64, 0};

// The single instance below holds the screen and the progress of the start. StartHost moves the
// stage from 0 to 1, OpenHost to 2 or back to 0, and AwaitRegistration back to 0 on a refusal.
struct HostScreenRecord {
    Screen screen;
    int stage = 0; ///< 0 form, 1 opening, 2 registering with the master server
};
HostScreenRecord host; // alive from CreateHostScreen until its frame sees it closed

struct ConnectionsRecord {
    Screen screen;
    // Kept in the record rather than on the frame function's stack, because the row label is given
    // a pointer to this text.
    char bansText[32] = {};
};
ConnectionsRecord connections; // alive from CreateConnectionsScreen until it closes

// The panel's texts live until the frame is drawn.
struct PanelTexts {
    char preset[40], available[40], perCar[40], cars[40], required[40];
} panel;

// These values are packed into the stepper buttons and unpacked by StepRow, so a new row needs
// both a case there and a Stepper call in HostOptionsPanel.
enum PanelRow : int {
    RowMaxGuests,
    RowAdminSlots,
    RowMaxCars,
    RowGuestCars,
    RowHostCars,
    RowPacketRate,
};

bool Hosting() {
    return SessionIsHosting();
}

// The stepper arrows carry row x 2 (down) or row x 2 + 1 (up).
void StepRow(Screen*, intptr_t, intptr_t value) {
    // For example, RowMaxCars is 2, so its arrows carry 4 and 5: 4 gives row 2 with a step of -1,
    // and 5 gives row 2 with +1.
    const int row = int(value / 2);
    const int by = value % 2 ? 1 : -1;
    switch (row) {
    case RowMaxGuests:
        // maxConns includes the host itself, so 2 to 48 connections mean 1 to 47 guests, which is
        // the number the panel shows.
        Config.maxConns = std::clamp(Config.maxConns + by, 2, 48);
        // A lower connection limit can leave too many admin slots. Keeping them at maxConns - 2 or
        // less leaves at least one guest place that is not reserved: with 5 connections, at most 3
        // of the 4 guest places.
        Config.adminSlots = std::max(0, std::min(Config.adminSlots, Config.maxConns - 2));
        if (Hosting() && NetWriteStatusFile) NetWriteStatusFile();
        break;
    case RowAdminSlots:
        Config.adminSlots = std::clamp(Config.adminSlots + by, 0, std::min(Config.maxConns - 2, 8));
        break;
    case RowMaxCars:
        Config.carsInRace = std::clamp(Config.carsInRace + by, 1, 32);
        break;
    case RowGuestCars:
        Config.carsPerGuest = std::clamp(Config.carsPerGuest + by, 0, 3);
        break;
    case RowHostCars:
        Config.carsPerHost = std::clamp(Config.carsPerHost + by, 0, 3);
        break;
    case RowPacketRate: {
        // The ceiling is lower for a host that uses the master server than for a local one.
        const int most = Config.connToMaster != 0 ? 6 : 12;
        const int next = std::clamp(Config.packsPerSec + by, 3, most);
        // At either end of the range a click changes nothing, and leaving here avoids sending a
        // packet with the same rate.
        if (next == Config.packsPerSec) break;
        Config.packsPerSec = next;
        if (SessionIsOnline()) {
            // The rate is at most 12, so it fits the single byte after the packet type.
            const uint8_t packet[4] = {FramePacketRate, uint8_t(next), 0, 0};
            QueueRacePacket(packet, sizeof packet, true);
        }
        break;
    }
    default:
        break;
    }
}

// The highest packet rate depends on the visibility, so the stored rate must be limited again
// whenever the choice changes. Otherwise a rate picked for a local host could stay above the
// ceiling that StepRow uses for the others.
void VisibilityChanged(Screen*, intptr_t, intptr_t) {
    Config.packsPerSec = LimitPacketRate(Config.packsPerSec, Config.connToMaster);
}

// The row has already changed Config.mpFlags. On the start form there is no session to tell yet,
// so the settings are sent only while hosting.
void RulesChanged(Screen*, intptr_t, intptr_t) {
    if (Hosting()) SendHostSettings();
}

// Passes row * 2 as the base value that StepRow decodes. A disabled row gets no handler, so its
// arrows do nothing.
void Stepper(Screen* screen, const char* label, float y, int row, int number, bool enabled) {
    AddStepperRow(screen, label, "%d", y, row * 2, number, enabled ? StepRow : nullptr, nullptr);
}

// ---- Start New Host ----

void StartHost(Screen* screen, intptr_t, intptr_t type);

// Enters StartHost again with type 1, which skips the budget question but still runs the checks on
// the form.
void ConfirmedStart(Screen* screen, intptr_t, intptr_t) {
    StartHost(screen, 0, 1);
}

// type 2: asks first when the budget is exceeded; type 1 checks the form and
// opens the host.
void StartHost(Screen* screen, intptr_t, intptr_t type) {
    // Once opening or registering has begun, a further start request is ignored, so the sockets
    // are not opened twice.
    if (host.stage != 0) return;
    if (type == 2) {
        // Nothing is changed before the answer; the start goes on only through ConfirmedStart.
        OpenConfirm(screen, ConfirmedStart, UiTexts[TX_3a_maxbwmex], UiTexts[TX_3a_rusurepr], 0, 0,
                    0);
        return;
    }
    if (!Config.gameName[0]) return ShowMessage(screen, UiTexts[TX_3a_gnnoemty]);
    // At least one of the low 20 bits must be set. Higher bits do not count, so a value of
    // 0x100000 alone is refused.
    if ((Config.mpRules & 0xFFFFF) == 0) return ShowMessage(screen, UiTexts[TX_3a_onecarrq]);
    const bool dedicated = Config.dedicatedHost != 0 || StartMode.dedicated != 0;
    // Somebody must be able to bring a car. With no cars per guest, a host with 2 cars passes, but
    // the same settings are refused when the host is dedicated, since it brings none.
    if (Config.carsPerGuest == 0 && (dedicated || Config.carsPerHost == 0))
        return ShowMessage(screen, UiTexts[TX_3a_hstgstrq]);
    // The values may not have come through the steppers, for instance when CreateHostScreen starts
    // at once. maxConns goes first because the admin slot limit is derived from it, and its
    // minimum of 2 keeps that limit from going below 0.
    Config.maxConns = std::clamp(Config.maxConns, 2, 48);
    Config.adminSlots = std::clamp(Config.adminSlots, 0, std::min(Config.maxConns - 2, 8));
    Config.carsInRace = std::clamp(Config.carsInRace, 1, 32);
    // This only requests the start; HostScreenFrame sees stage 1 on a later pass and calls
    // OpenHost.
    host.stage = 1;
}

// Takes the same inputs as the panel. A custom rate outside the accepted range also counts as not
// enough, and atof gives 0 for text without a number, so such a form leads to the confirmation
// too.
bool BudgetEnough() {
    const UploadBudget b = ComputeUploadBudget(
        Config.modemType, float(std::atof(Config.uploadBandwidth)), Config.packsPerSec,
        Config.maxConns, Config.carsInRace, Config.carsPerHost, Config.carsPerGuest,
        Config.dedicatedHost != 0 || StartMode.dedicated != 0);
    return b.status == 0 && b.enough;
}

void StartClicked(Screen* screen, intptr_t, intptr_t) {
    StartHost(screen, 0, BudgetEnough() ? 1 : 2);
}

void CloseClicked(Screen* screen, intptr_t, intptr_t) {
    CloseScreen(screen);
}

// Stage 1: the sockets open; a local host goes online and the screen closes,
// an internet or hidden host registers with the master server (stage 2).
void OpenHost(Screen* screen) {
    LogLine("host: opening server socket");
    // Checked before any socket is opened, so going back to the form needs no teardown.
    if (Config.connToMaster != 0 && !Config.masterServer[0]) {
        host.stage = 0;
        ShowMessage(screen, MasterErrorText(1)); // no master server is set
        return;
    }
    if (!StartHosting()) {
        host.stage = 0;
        ShowMessage(screen, "Could not open the host's sockets");
        return;
    }
    // The form's choice takes effect for the running program only after the sockets are open.
    // AwaitRegistration and the closing branch of HostScreenFrame set it back to 0 when no host
    // remains.
    if (StartMode.graphics && Config.dedicatedHost) StartMode.dedicated = 1;
    if (Config.connToMaster == 0) {
        CloseScreen(screen);
        return;
    }
    // With neither a running thread nor a finished registration, no answer could ever arrive and
    // stage 2 would wait forever. The network is therefore stopped and the session reset before
    // the form returns.
    if (!Master.threadRunning && !Master.registered) {
        StopNetwork();
        NetSessionReset();
        host.stage = 0;
        ShowMessage(screen, UiTexts[TX_3a_errmthrd]);
        return;
    }
    // This screen shows how the registration ends, not the session's line.
    Master.awaitingRegistration = false;
    host.stage = 2;
}

// Stage 2: the master's answer. A refusal or a failed link shows its text
// and the host stops; a registered host stays online and the screen closes.
void AwaitRegistration(Screen* screen) {
    // The outcome is read only after the thread has ended; until then each frame just returns
    // here.
    if (Master.threadRunning) return;
    if (Master.registered) {
        LogLine("host: registered with the master server");
        CloseScreen(screen);
        return;
    }
    // An error code takes precedence; the result message is used only when the error is 0. Either
    // text may be empty, in which case the screen shows a general message instead.
    const char* text =
        Master.error ? MasterErrorText(Master.error) : MasterResultMessage(Master.result);
    ShowMessage(screen, text[0] ? text : UiTexts[TX_3a_unexrepl]);
    LogPrintf("host: registration refused (%s)", text);
    StopNetwork();
    NetSessionReset();
    if (StartMode.graphics && StartMode.dedicated == 1) StartMode.dedicated = 0;
    host.stage = 0;
}

void DrawHostForm(Screen* screen) {
    SelectRowLayout(9);
    // The row height belongs to the selected layout, so the layout has to be chosen before the
    // step is computed.
    const float step = CurrentRowLayout().rowHeight + 0.012f;
    float y = -0.75f;
    AddChoiceRow(screen, UiTexts[TX_3a_visibilc], y, &Config.connToMaster, 3, kVisibilityTexts,
                 VisibilityChanged, nullptr, 0);
    y += step * 1.5f;
    AddTextEntryRow8(screen, UiTexts[TX_3a_hostnamc], y, Config.gameName, sizeof Config.gameName,
                     nullptr);
    y += step;
    AddPasswordRow(screen, UiTexts[TX_3a_hostpasc], y, Config.gamePass, sizeof Config.gamePass,
                   nullptr);
    y += step;
    AddPasswordRow(screen, UiTexts[TX_3b_adminp_c], y, Config.gameAdmin, sizeof Config.gameAdmin,
                   nullptr);
    y += step;
    AddTextEntryRow(screen, "IP Address :", y, Config.gameIp, sizeof Config.gameIp, nullptr);
    y += step;
    AddTextEntryRow(screen, "Port :", y, Config.gamePort, 6, nullptr);
    // The panel starts at the same height as the rows above and selects its own layout, so rows
    // meant for layout 9 must be added before this call.
    const bool enough = HostOptionsPanel(screen, -0.75f, false);
    AddRightButton(screen, 0, StartClicked, "start", 0);
    (void)enough;
}

// Returns the screen while it lives and null once it is finished. Closing is handled first, then a
// child, then the start stages, and the form is drawn last.
Screen* HostScreenFrame(Screen* screen) {
    if (!screen->alive) {
        if (Screen* child = screen->child) {
            // A child that is still open is closed and then run once more, so that it can do its
            // own closing work before this record is cleared.
            if (child->alive) CloseScreen(child);
            RunScreenChild(screen);
            // The child's close gave this closed screen the input.
            ShowScreen(screen->parent);
        }
        // A host that is still running keeps its dedicated mode after the screen closes; without
        // one the mode is undone.
        if (!Hosting() && StartMode.dedicated == 1 && StartMode.graphics) StartMode.dedicated = 0;
        // Clears the record that the screen pointer refers to, so null is returned and
        // CreateHostScreen can use the record again.
        host = HostScreenRecord{};
        return nullptr;
    }
    RunScreenChild(screen);
    // An open child holds up both the start stages and the drawing of the form.
    if (screen->child) return screen;
    // OpenHost may have closed the screen or changed the stage, so the frame ends here and the
    // next one acts on the new state.
    if (host.stage == 1) {
        OpenHost(screen);
        return screen;
    }
    if (host.stage == 2) {
        ScreenAnimating = true; // the master's answer comes without input
        AwaitRegistration(screen);
    }
    if (ScreenPoll(screen)) return screen;
    DrawScreenTitle(UiTexts[TX_3a_tit_strt], 5, false);
    // The stage is tested again because AwaitRegistration may just have set it to 0. While the
    // answer is pending, only this notice is drawn, without form rows or a close button.
    if (host.stage == 2) {
        ButtonAdd(nullptr, -0.6f, -0.3f, 0.6f, -0.24f, 0, UiTexts[TX_3a_connmast], 0, 0,
                  PanelLabelCentre, &InterfaceColours.textSelected, nullptr);
        return screen;
    }
    DrawHostForm(screen);
    AddStandardButton(screen, 0, CloseClicked, nullptr);
    return screen;
}

// Keys are ignored during opening and registration. Enter (13) goes through StartClicked, so the
// budget question is asked just as for the button; Escape is 27.
void HostScreenKey(Screen* screen, int key) {
    if (screen->child || host.stage != 0) return;
    if (key == 13)
        StartClicked(screen, 0, 0);
    else if (key == 27 || key == 'Q' || key == 'X')
        CloseScreen(screen);
    else
        ScreenDefaultKey(screen, key);
}

// The Connections screen uses this handler as well, so it must not depend on the host record.
int HostScreenMouse(Screen* screen, MouseEvent* event) {
    return ButtonsHandleMouse(screen, event);
}

// ---- Connections ----

void EditBansClicked(Screen* screen, intptr_t, intptr_t) {
    if (!screen->child) SetScreenChild(screen, CreateBanEditor(screen));
}

// A host whose master link is down registers again at once; the session's
// frames show how that ends.
void ConnectClicked(Screen* screen, intptr_t, intptr_t) {
    // The thread is started only if none is running and the link is down; the order of the tests
    // ensures that. When a link or an attempt already exists, the click does nothing.
    if (!Config.masterServer[0])
        ShowMessage(screen, MasterErrorText(1));
    else if (!Master.threadRunning && !Master.connected && !StartMasterConnectThread())
        ShowMessage(screen, UiTexts[TX_3a_errmthrd]);
}

// Follows the same closing order as HostScreenFrame, but has no stages and closes itself when the
// session stops hosting.
Screen* ConnectionsFrame(Screen* screen) {
    if (!screen->alive) {
        if (Screen* child = screen->child) {
            if (child->alive) CloseScreen(child);
            RunScreenChild(screen);
            // The child's close gave this closed screen the input.
            ShowScreen(screen->parent);
        }
        connections = ConnectionsRecord{};
        return nullptr;
    }
    RunScreenChild(screen);
    if (screen->child) return screen;
    // The guests' session may have ended under the screen.
    if (!Hosting()) {
        CloseScreen(screen);
        return screen;
    }
    if (ScreenPoll(screen)) return screen;
    DrawScreenTitle(Config.gameName[0] ? Config.gameName : UiTexts[TX_3a_tit_strt], 5, false);
    SelectRowLayout(9);
    const float step = CurrentRowLayout().rowHeight + 0.012f;
    float y = -0.75f;
    AddRowLabel(UiTexts[TX_3a_notconnm], y);
    // A local host has no master link to restore, so it gets no button.
    if (Config.connToMaster != 0)
        ButtonAdd(screen, -0.5f, y, -0.3f, y + 0.05f, 0, UiTexts[TX_3a_connmstr], 0, 0, ButtonPlain,
                  &InterfaceColours.buttonCol, ConnectClicked);
    y += step;
    // The clamp keeps the index inside the three visibility texts even if the stored value is out
    // of range.
    AddInfoRow(screen, UiTexts[TX_3a_visibilc], y,
               UiTexts[kVisibilityTexts[std::clamp(Config.connToMaster, 0, 2)]], "use_master");
    y += step * 1.5f;
    LoadBans();
    if (Bans.count == 0)
        BoundedCopy(connections.bansText, UiTexts[TX_3a_zerobans], sizeof connections.bansText);
    else
        std::snprintf(connections.bansText, sizeof connections.bansText, "%d banned", Bans.count);
    AddRowLabel(connections.bansText, y);
    ButtonAdd(screen, -0.5f, y, -0.2f, y + 0.05f, 0, "edit bans", 0, 0, ButtonPlain,
              &InterfaceColours.buttonCol, EditBansClicked);
    // Read-only affects just the dedicated row; the limits, connection type and rules can still be
    // changed while hosting.
    HostOptionsPanel(screen, -0.75f, true);
    AddStandardButton(screen, 0, CloseClicked, nullptr);
    return screen;
}

void ConnectionsKey(Screen* screen, int key) {
    if (!screen->child) ScreenDefaultKey(screen, key);
}

} // namespace

// Example: 128 kbit/s, 6 packets a second, 5 connections, 8 cars at most, 1 on the host and 1 per
// guest. That offers 16384 bytes a second at 576 per car. The host's car goes to 4 guests and each
// of the 4 guest cars to 3 others, 16 in all, needing 9216 bytes, so it is enough.
UploadBudget ComputeUploadBudget(int connectionType, float customKbits, int packetsPerSecond,
                                 int maxConnections, int maxCars, int carsOnHost, int carsPerGuest,
                                 bool dedicated) {
    UploadBudget b;
    float kbits = 0;
    if (connectionType >= 0 && connectionType < 3) {
        kbits = kPresetKbits[connectionType];
    } else {
        // Any type outside 0 to 2 uses the custom rate; 16 and 8192 themselves are accepted. On a
        // non-zero status the amounts are not computed, so callers must test the status first.
        if (customKbits < 16) {
            b.status = 1;
            return b;
        }
        if (customKbits > 8192) {
            b.status = 2;
            return b;
        }
        kbits = customKbits;
    }
    // One kbit is taken as 1024 bits, or 128 bytes: 33.6 kbit/s becomes 4300.8 and rounds to 4301
    // bytes a second.
    const float bytes = std::round(kbits * 128);
    b.availableKBs = bytes / 1024;
    b.bytesPerCar = float(packetsPerSecond * 96);
    const int guests = std::max(maxConnections - 1, 0);
    // The host's cars take their places first and the guests share what is left. With 3 cars at
    // most, 2 on the host and 4 guests with 1 each, h is 2 and t is 3, so one guest car counts.
    const int h = dedicated ? 0 : std::min(maxCars, carsOnHost);
    const int t = std::min(maxCars, h + guests * carsPerGuest);
    // A host car is sent to each guest, but a guest's car is not sent back to its owner, which
    // leaves maxConnections - 2 receivers.
    b.cars = h * guests + (t - h) * std::max(maxConnections - 2, 0);
    b.requiredKBs = float(b.cars) * b.bytesPerCar / 1024;
    b.enough = bytes >= float(b.cars) * b.bytesPerCar;
    return b;
}

// Draws the panel and lets its rows edit Config directly. The result says whether the upload
// budget is valid and sufficient, by the same test as BudgetEnough.
bool HostOptionsPanel(Screen* screen, float y, bool readOnly) {
    SelectRowLayout(10);
    const float step = CurrentRowLayout().rowHeight + 0.01f;
    const bool dedicated = Config.dedicatedHost != 0 || StartMode.dedicated != 0;
    // Must come before the rows, since the value indexes kPresetKbits and kConnectionTexts below.
    Config.modemType = std::clamp(Config.modemType, 0, 3);
    AddOptionRow(screen, UiTexts[TX_3a_inetconc], y, &Config.modemType, 4, kConnectionTexts,
                 nullptr, nullptr);
    y += step;
    if (Config.modemType == 3) {
        AddTextEntryRow(screen, UiTexts[TX_3a_maxupl_c], y, Config.uploadBandwidth,
                        sizeof Config.uploadBandwidth, nullptr);
    } else {
        // A local buffer is enough here, because its text is copied into panel.preset, and only
        // that is handed to the row.
        char kbits[16];
        std::snprintf(kbits, sizeof kbits, "%g", double(kPresetKbits[Config.modemType]));
        std::snprintf(panel.preset, sizeof panel.preset, UiTexts[TX_3g_x_upload], kbits);
        AddRowLabel(panel.preset, y);
    }
    y += step;
    Stepper(screen, UiTexts[TX_3a_maxgst_c], y, RowMaxGuests, Config.maxConns - 1, true);
    y += step;
    Stepper(screen, UiTexts[TX_3d_admins_c], y, RowAdminSlots, Config.adminSlots, true);
    y += step;
    Stepper(screen, UiTexts[TX_3a_maxrarac], y, RowMaxCars, Config.carsInRace, true);
    y += step;
    Stepper(screen, UiTexts[TX_3a_maxragst], y, RowGuestCars, Config.carsPerGuest, true);
    y += step;
    // The label takes the place of the stepper at the same height, so the rows below do not shift.
    if (dedicated)
        AddRowLabel(UiTexts[TX_3a_dedinohc], y);
    else
        Stepper(screen, UiTexts[TX_3a_maxrahst], y, RowHostCars, Config.carsPerHost, true);
    y += step;
    Stepper(screen, UiTexts[TX_3a_smothpps], y, RowPacketRate, Config.packsPerSec, true);
    y += step;
    const UploadBudget b = ComputeUploadBudget(
        Config.modemType, float(std::atof(Config.uploadBandwidth)), Config.packsPerSec,
        Config.maxConns, Config.carsInRace, Config.carsPerHost, Config.carsPerGuest, dedicated);
    if (b.status != 0) {
        // An invalid rate takes one row instead of the four budget lines, so everything below
        // moves up.
        AddRowLabel(b.status == 1 ? UiTexts[TX_3a_uplmin16] : UiTexts[TX_3g_umax8192], y);
        y += step;
    } else {
        std::snprintf(panel.available, sizeof panel.available, UiTexts[TX_3a_uplavail],
                      double(b.availableKBs));
        std::snprintf(panel.perCar, sizeof panel.perCar, UiTexts[TX_3a_uplprcar],
                      double(b.bytesPerCar));
        std::snprintf(panel.cars, sizeof panel.cars, "Number of cars to upload %d", b.cars);
        std::snprintf(panel.required, sizeof panel.required, UiTexts[TX_3a_requplod],
                      double(b.requiredKBs));
        for (const char* line : {panel.available, panel.perCar, panel.cars, panel.required}) {
            AddRowLabel(line, y);
            y += step;
        }
        if (!b.enough) {
            // y has already moved past the last budget line, so y - step puts the warning beside
            // the required upload, in the value column.
            const RowLayout& l = CurrentRowLayout();
            ButtonAdd(nullptr, l.valueLeft, y - step, l.valueRight, y - step + l.rowHeight, 0,
                      UiTexts[TX_3a_availexc], 0, 0, PanelLabelLeft, &kErrorColour, nullptr);
        }
    }
    // OpenHost reads this choice when the host opens, so a running host only shows it.
    if (readOnly)
        AddInfoRow(screen, "Dedicated host (no graphics) :", y,
                   UiTexts[kNoYes[Config.dedicatedHost != 0]], nullptr);
    else
        AddOptionRow(screen, "Dedicated host (no graphics) :", y, &Config.dedicatedHost, 2, kNoYes,
                     nullptr, nullptr);
    y += step;
    struct Rule {
        UiTextId label;
        int bit;
    };
    // Each entry pairs a label with its bit in Config.mpFlags, and the table order is the order on
    // screen. A new rule needs a bit of its own, as the row toggles just that bit.
    static constexpr Rule kRules[] = {{TX_3a_guestvot, 0x1},  {TX_3a_guestsel, 0x2},
                                      {TX_3g_midracej, 0x20}, {TX_3g_pitstopr, 0x40},
                                      {TX_3g_carreset, 0x80}, {TX_3h_fcockpit, 0x100},
                                      {TX_3h_cruisemo, 0x200}};
    for (const Rule& rule : kRules) {
        AddXorRow(screen, UiTexts[rule.label], y, &Config.mpFlags, rule.bit, kNoYes, RulesChanged);
        y += step;
    }
    return b.status == 0 && b.enough;
}

Screen* CreateHostScreen(Screen* parent, bool startNow) {
    // There is one static record, so a second screen is refused with null while the first is
    // alive.
    if (host.screen.alive) return nullptr;
    host = HostScreenRecord{};
    InitScreen(&host.screen, parent, HostScreenFrame, HostScreenKey, HostScreenMouse, "multi", 1);
    SetAllowedCars(0xFFFFFFFFu, 0);
    // The stored rate may not suit the stored visibility, and VisibilityChanged runs only when the
    // choice is changed on the form.
    Config.packsPerSec = LimitPacketRate(Config.packsPerSec, Config.connToMaster);
    ShowScreen(&host.screen);
    // Type 1 starts without the budget question. If a check fails, the stage stays 0 and the form
    // remains open for corrections.
    if (startNow) StartHost(&host.screen, 0, 1);
    return &host.screen;
}

Screen* CreateConnectionsScreen(Screen* parent) {
    if (connections.screen.alive) return nullptr;
    // The reset has to precede InitScreen, or it would wipe the screen that was just set up.
    connections = ConnectionsRecord{};
    InitScreen(&connections.screen, parent, ConnectionsFrame, ConnectionsKey, HostScreenMouse,
               nullptr, 1);
    ShowScreen(&connections.screen);
    return &connections.screen;
}
