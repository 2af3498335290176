// The host's command processor: slash commands that change the host's
// settings, manage players and run host actions, typed here, sent by a guest
// or by an outside program. Replies go back to the requester.

#include "net/host_commands.h"
#include "net/bans.h"
#include "net/net.h"

#include "core/base/config.h"
#include "core/base/file_helpers.h"
#include "core/base/game_state.h"
#include "core/base/packet_types.h"
#include "core/base/text.h"
#include "core/base/ui_text.h"
#include "net/net_local.h"
#include "net/session.h"
#include "race/game_session.h"
#include "race/outside_reports.h"
#include "race/race.h"
#include "race/race_net.h"
#include "race/race_record.h"
#include "race/race_settings.h"
#include "race/session_logic.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

struct Request {
    int connection;
    char* reply;
    size_t size;
};

int Refuse(const Request& r, int reason) {
    BoundedCopy(r.reply, UiText(reason), r.size);
    return 2;
}

bool IsAdmin(int connection) {
    return connection == 0 || ConnectionIsAdmin(connection);
}

bool Is(const char* word, const char* name) {
    return strcasecmp(word, name) == 0;
}

void Flush() {
    QueueRacePacket(nullptr, 0, true);
}

void QueueFour(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    const uint8_t packet[4] = {a, b, c, d};
    QueueRacePacket(packet, 4, true);
}

// "yes" 1, "no" 0, anything else -1.
int YesNo(const char* value) {
    if (Is(value, "yes")) return 1;
    if (Is(value, "no")) return 0;
    return -1;
}

int WordIndex(const char* value, const char* const* words, int count) {
    for (int i = 0; i < count; ++i)
        if (Is(value, words[i])) return i;
    return -1;
}

// qual, laps, hours, wind: a setting packet, flushed at once.
int RaceSetting(const char* word, const char* value, const Request& r) {
    if (CurrentGame && !IsAdmin(r.connection)) return Refuse(r, 45);
    if (!value[0]) return Refuse(r, 40);
    const int n = std::atoi(value);
    if (Is(word, "qual")) {
        QueueQualifyLength(n < 0 ? 0 : std::min(n, 60));
    } else if (Is(word, "laps")) {
        if (n < 0 || n > 1000) return Refuse(r, 47);
        QueueRaceLength(n <= 100 ? n : std::min((n - 100) / 10 + 100, 190));
    } else if (Is(word, "hours")) {
        if (n < 1 || n > 48) return Refuse(r, 47);
        QueueRaceLength(n + 190);
    } else {
        QueueRaceWind(std::clamp(n, 0, 2));
    }
    return 1;
}

// The race-length packet of a layout's lap count (52: 1 for none, up to 190).
int LayoutLaps(const char* value, const Request& r) {
    if (int reason = CommandBusyReason(false)) return Refuse(r, reason);
    const int n = std::atoi(value);
    if (!value[0] || n < 0 || n > 1000) return Refuse(r, 47);
    int code = n <= 100 ? n : std::min((n - 100) / 10 + 100, 190);
    if (n == 0) code = 1;
    if (SessionIsHosting() || !SessionIsOnline()) QueueRaceLengthReset(code);
    return 1;
}

constexpr const char* kHelpLines[] = {
    ": restart qualify end names reinit exit track weather qual laps",
    ": hours wind maxguests adminslots carsmax carshost carsguest",
    ": pps msg vote select midrace mustpit canreset fcv cruise",
    ": rstmin rstend autokick start pass cars welcome tracks log",
    ": spec kick ban unban axlist axload axsave axlaps axclear w ws",
    ": pitlane pit_all rcm rcm_all rcc_all rcm_ply rcc_ply",
    ": p_dt p_sg p_30 p_45 p_clear hlog ndebug",
};

constexpr const char* kPlayerActions[] = {"spec", "pitlane", "rcm_ply", "rcc_ply", "p_dt",
                                          "p_sg", "p_30",    "p_45",    "p_clear"};

int PlayerAction(int action, const char* name, const Request& r) {
    if (!CurrentRace || Session.replayPlayback || !name[0]) return Refuse(r, 40);
    const int id = FindPlayerByUserOrName(name);
    if (id < 0) return Refuse(r, 47);
    switch (action) {
    case 0:
        SpectatePlayer(id, true);
        break;
    case 1:
        QueueFour(FrameRaceControl, 10, uint8_t(id), 1);
        break;
    case 2:
        ShowRaceMessage(id);
        break;
    case 3:
        ClearRaceMessage(id);
        break;
    default: {
        static constexpr int kPenalties[] = {2, 4, 5, 6, 0};
        GivePenalty(id, kPenalties[action - 4]);
    }
    }
    Flush();
    return 1;
}

// The rules flags by their command words.
struct RuleWord {
    const char* word;
    int bit;
};
constexpr RuleWord kRuleWords[] = {{"vote", 0x1},     {"select", 0x2},    {"midrace", 0x20},
                                   {"mustpit", 0x40}, {"canreset", 0x80}, {"fcv", 0x100},
                                   {"cruise", 0x200}};

// A name for a file in the program's folder: under limit characters, no
// folder or drive parts.
int FileNameReason(const char* name, size_t limit) {
    if (std::strlen(name) >= limit) return 48;
    if (!NameFitsFileName(name)) return 47;
    return 0;
}

// The words that need admin rights. -1: not one of them.
int AdminCommand(const char* word, const char* rest, const Request& r) {
    const int n = std::atoi(rest);
    if (Is(word, "restart")) {
        IssuePendingRequest(RequestRestartRace, false);
    } else if (Is(word, "qualify")) {
        IssuePendingRequest(RequestQualifying, false);
    } else if (Is(word, "end")) {
        IssuePendingRequest(RequestEnd, false);
    } else if (Is(word, "names")) {
        HostSettings.showUserNames = !HostSettings.showUserNames;
    } else if (Is(word, "reinit")) {
        if (!IsLiveOnlineHost()) return Refuse(r, 38);
        HostExitState = 4;
    } else if (Is(word, "help") || Is(word, "?")) {
        for (const char* line : kHelpLines) HostReport(line, SessionConnectionId(r.connection));
    } else if (Is(word, "maxguests")) {
        Config.maxConns = n >= 1 ? std::min(n + 1, 48) : 2;
        Config.adminSlots = std::min(Config.adminSlots, Config.maxConns - 2);
    } else if (Is(word, "adminslots")) {
        Config.adminSlots = std::clamp(n, 0, std::min(Config.maxConns - 2, 8));
    } else if (Is(word, "carsmax")) {
        Config.carsInRace = std::clamp(n, 1, 32);
    } else if (Is(word, "carshost")) {
        Config.carsPerHost = std::clamp(n, 0, 3);
    } else if (Is(word, "carsguest")) {
        Config.carsPerGuest = std::clamp(n, 0, 3);
    } else if (Is(word, "pps")) {
        Config.packsPerSec = LimitPacketRate(n, Config.connToMaster);
    } else if (Is(word, "rcm")) {
        if (std::strlen(rest) > 63) return Refuse(r, 48);
        BoundedCopy(HostSettings.raceMessage, rest, sizeof HostSettings.raceMessage);
    } else if (Is(word, "rcm_all")) {
        ShowRaceMessage(0);
        Flush();
    } else if (Is(word, "rcc_all")) {
        ClearRaceMessage(0);
        Flush();
    } else if (Is(word, "pit_all")) {
        QueueFour(FrameRaceControl, 11, 0, 1);
    } else if (Is(word, "kick")) {
        if (!rest[0]) return Refuse(r, 40);
        if (!IsLiveOnlineHost()) return 1;
        if (int reason = CheckUserName(rest)) return Refuse(r, reason);
        BanUser(rest, false, 0, 0);
    } else if (Is(word, "ban")) {
        if (!rest[0]) return Refuse(r, 41);
        if (!IsLiveOnlineHost()) return 1;
        char name[32];
        int days = 0;
        if (int reason = ParseNameAndNumber(rest, name, sizeof name, days))
            return Refuse(r, reason);
        if (int reason = CheckUserName(name)) return Refuse(r, reason);
        BanUser(name, true, std::clamp(days, 0, 999), 0);
    } else if (Is(word, "unban")) {
        if (!rest[0]) return Refuse(r, 40);
        if (!IsLiveOnlineHost()) return 1;
        if (int reason = CheckUserName(rest)) return Refuse(r, reason);
        UnbanUser(rest);
    } else if (Is(word, "pass")) {
        if (std::strlen(rest) > 15) return Refuse(r, 48);
        BoundedCopy(Config.gamePass, rest, sizeof Config.gamePass);
    } else if (Is(word, "rstmin")) {
        HostSettings.restartMinSeconds = std::clamp(n, 0, 300);
    } else if (Is(word, "rstend")) {
        HostSettings.restartEndSeconds = std::clamp(n, 0, 300);
    } else if (Is(word, "autokick")) {
        static const char* const words[] = {"no", "kick", "ban", "spec"};
        const int i = WordIndex(rest, words, 4);
        if (i < 0) return Refuse(r, 47);
        Config.autoKick = i;
    } else if (Is(word, "start")) {
        static const char* const words[] = {"fixed", "finish", "reverse", "random"};
        const int i = WordIndex(rest, words, 4);
        if (i < 0) return Refuse(r, 47);
        Config.raceStart = i;
    } else if (Is(word, "cars")) {
        int mask = 0;
        if (!HostCommandHooks.parseCars || !HostCommandHooks.parseCars(rest, mask))
            return Refuse(r, 47);
        Config.mpRules = mask ? mask : 1;
        SetHostCars();
    } else if (Is(word, "welcome")) {
        if (int reason = FileNameReason(rest, 32)) return Refuse(r, reason);
        if (!rest[0] || !FileExists(rest)) return Refuse(r, 49);
        LoadWelcomeText(rest);
    } else if (Is(word, "tracks")) {
        if (rest[0]) {
            if (int reason = FileNameReason(rest, 32)) return Refuse(r, reason);
            if (!FileExists(rest)) return Refuse(r, 49);
        }
        BoundedCopy(HostSettings.trackListFile, rest, sizeof HostSettings.trackListFile);
    } else if (Is(word, "autosave")) {
        if (!rest[0] || n < 0 || n > 2) return Refuse(r, 47);
        Config.mprAutoSave = n;
    } else if (Is(word, "msg")) {
        if (std::strlen(rest) > 63) return Refuse(r, 48);
        uint8_t packet[68] = {ImmediateTextMessage};
        std::strncpy(reinterpret_cast<char*>(packet + 4), rest, 63);
        HostBroadcast(Session, packet, sizeof packet);
    } else if (Is(word, "hrun")) {
        if (int reason = FileNameReason(rest, 32)) return Refuse(r, reason);
        if (!rest[0] || !HostCommandHooks.runScript || !HostCommandHooks.runScript(rest))
            return Refuse(r, 49);
    } else if (Is(word, "hlog")) {
        if (rest[0] && FileNameReason(rest, 32)) return Refuse(r, 13);
        if (!HostCommandHooks.hostLog || !HostCommandHooks.hostLog(rest)) return Refuse(r, 13);
    } else if (Is(word, "ndebug")) {
        const int on = YesNo(rest);
        if (on < 0) return Refuse(r, 47);
        SetNetworkDebug(on == 1);
    } else {
        for (const RuleWord& rule : kRuleWords) {
            if (!Is(word, rule.word)) continue;
            const int on = YesNo(rest);
            if (on < 0) return Refuse(r, 47);
            Config.mpFlags = on ? Config.mpFlags | rule.bit : Config.mpFlags & ~rule.bit;
            SendHostSettings();
            return 1;
        }
        for (int i = 0; i < 9; ++i)
            if (Is(word, kPlayerActions[i])) return PlayerAction(i, rest, r);
        return -1;
    }
    return 1;
}

} // namespace

int HostCommand(const char* text, int connection, char* reply, size_t size) {
    char word[16] = {};
    int n = 0;
    while (text[n] && text[n] != ' ' && text[n] != '=' && n < 15) {
        word[n] = text[n];
        ++n;
    }
    const char* rest = text + n;
    while (*rest == ' ' || *rest == '=') ++rest;
    const Request r{connection, reply, size};
    if (Is(word, "me")) return 0;
    if (Is(word, "i")) {
        if (!OutsideReports.listening || !OutsideReports.listening()) return Refuse(r, 38);
        if (!rest[0]) return Refuse(r, 40);
        ReportOutside(OutsideEvent::HiddenMessage, -1, SessionConnectionId(connection),
                      ConnectionPlayerId(connection), 0, rest);
        return 1;
    }
    // The master server's words do nothing without its link.
    for (const char* master : {"m", "find", "w", "ws"})
        if (Is(word, master)) return 1;
    const bool admin = IsAdmin(connection);
    if (!admin && !(Config.mpFlags & 0x2)) return Refuse(r, 45);
    for (const char* setting : {"qual", "laps", "hours", "wind"})
        if (Is(word, setting)) return RaceSetting(word, rest, r);
    if (Is(word, "axlaps")) return LayoutLaps(rest, r);
    if (!admin) return Refuse(r, 45);
    const int result = AdminCommand(word, rest, r);
    if (result >= 0) return result;
    return Refuse(r, 38);
}
