// The host's command processor: slash commands that change the host's
// settings, manage players and run host actions, typed here, sent by a guest
// or by an outside program. Replies go back to the requester.

#include "net/host_commands.h"
#include "net/bans.h"
#include "net/net.h"

#include "core/base/config.h"
#include "core/base/file_helpers.h"
#include "core/base/file_list.h"
#include "core/base/game_state.h"
#include "core/base/host_rules.h"
#include "core/base/packet_types.h"
#include "core/base/text.h"
#include "core/base/ui_text.h"
#include "net/mpr_replay.h"
#include "net/mpr_session.h"
#include "net/net_local.h"
#include "net/session.h"
#include "net/track_change.h"
#include "race/game_session.h"
#include "race/layout_net.h"
#include "race/outside_reports.h"
#include "race/race.h"
#include "race/race_net.h"
#include "race/race_record.h"
#include "race/race_settings.h"
#include "race/session_logic.h"
#include "world/layout_file.h"
#include "world/layout_objects.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// Command text is split into a word and its argument by HostCommand, which tries the groups of
// words in order of the rights they need: first those open to anyone, then track, layout and race
// settings, then the admin words. The Request travels with the command, so that a handler can
// refuse into the caller's reply buffer or report lines to the connection that asked. Results are
// 1 for handled, 2 for refused with a text in the reply, and 0 for a word left to the caller.
// Changes land in Config, HostSettings or SelectedTrack, or leave as queued race packets.
struct Request {
    int connection;
    char* reply;
    size_t size;
};

// Returns the refused result itself, so a handler can fill the reply and leave in one statement.
// The reason is the number of a UI text.
int Refuse(const Request& r, int reason) {
    BoundedCopy(r.reply, UiText(reason), r.size);
    return 2;
}

// Connection 0 is the host itself and passes without a lookup.
bool IsAdmin(int connection) {
    return connection == 0 || ConnectionIsAdmin(connection);
}

bool Is(const char* word, const char* name) {
    return strcasecmp(word, name) == 0;
}

// An empty packet with the flush flag adds nothing and sends what is waiting. It is needed after
// the player actions of the admin helpers, which queue without flushing.
void Flush() {
    QueueRacePacket(nullptr, 0, true);
}

// Unlike the helper of the same name in the admin file, this one flushes at once.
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

// The position in the list is the value that gets stored, so the order of a caller's words is part
// of the setting's meaning. Case is ignored.
int WordIndex(const char* value, const char* const* words, int count) {
    for (int i = 0; i < count; ++i)
        if (Is(value, words[i])) return i;
    return -1;
}

// qual, laps, hours, wind: a setting packet, flushed at once.
int RaceSetting(const char* word, const char* value, const Request& r) {
    // During a game only an admin may change these; before it, anyone let through by HostCommand
    // may.
    if (CurrentGame && !IsAdmin(r.connection)) return Refuse(r, 45);
    if (!value[0]) return Refuse(r, 40);
    const int n = std::atoi(value);
    if (Is(word, "qual")) {
        // Out-of-range lengths are pulled to 0..60 rather than refused, and text that is no number
        // counts as 0.
        QueueQualifyLength(n < 0 ? 0 : std::min(n, 60));
    } else if (Is(word, "laps")) {
        if (n < 0 || n > 1000) return Refuse(r, 47);
        // Lap counts share one code with hours. Up to 100 the code is the count itself; above that
        // each step is 10 laps, so 250 gives 115 and 1000 gives 190. Counts between steps round
        // down: 105 is sent as 100.
        QueueRaceLength(n <= 100 ? n : std::min((n - 100) / 10 + 100, 190));
    } else if (Is(word, "hours")) {
        if (n < 1 || n > 48) return Refuse(r, 47);
        // Hours follow directly on the lap codes: 1 hour is 191 and 48 hours are 238, so the two
        // ranges never overlap.
        QueueRaceLength(n + 190);
    } else {
        QueueRaceWind(std::clamp(n, 0, 2));
    }
    return 1;
}

// The race-length packet of a layout's lap count (52: 1 for none, up to 190).
int LayoutLaps(const char* value, const Request& r) {
    // The argument false refuses the command while a game runs, for admins too.
    if (int reason = CommandBusyReason(false)) return Refuse(r, reason);
    const int n = std::atoi(value);
    if (!value[0] || n < 0 || n > 1000) return Refuse(r, 47);
    // The same coding as for "laps": 150 gives 105.
    int code = n <= 100 ? n : std::min((n - 100) / 10 + 100, 190);
    if (n == 0) code = 1;
    if (SessionIsHosting() || !SessionIsOnline()) QueueRaceLengthReset(code);
    return 1;
}

// "BL2" or "BL2R": a site of the table, its configuration 1..9 within the
// site's count and "r"/"R" for a reversible configuration. False otherwise.
bool ParseTrackCode(const char* code, int& site, int& configuration, bool& reversed) {
    const size_t n = std::strlen(code);
    if (n < 3 || n > 4) return false;
    site = -1;
    for (int i = 0; i < TrackSiteCount; ++i)
        if (strncasecmp(code, TrackSites[i].code, 2) == 0) site = i;
    // Configurations count from 1, so "0" is refused. This check and the one against the site's
    // count must both come before the reversible table is read at configuration - 1.
    if (site < 0 || code[2] < '1' || code[2] > '9') return false;
    configuration = code[2] - '0';
    if (configuration > TrackSites[site].configCount) return false;
    // A fourth character can only mean reversed; the test below refuses any other letter there.
    reversed = n == 4;
    if (reversed &&
        ((code[3] != 'r' && code[3] != 'R') || !TrackSites[site].reversible[configuration - 1]))
        return false;
    return true;
}

// Null unless a track has finished loading, did not fail and has a configuration. Callers test for
// null before using the site code, configuration or schemes.
const TrackWorld* LoadedWorld() {
    const TrackWorld* w = CurrentWorld;
    return w && !w->failed && w->stage == 0 && w->config > 0 ? w : nullptr;
}

// The track in light scheme lighting for the session: online the host is
// asked (a host asks itself); offline the track is chosen and loaded here.
int AskForTrack(int site, int configuration, bool reversed, int lighting, const Request& r) {
    if (int reason = CommandBusyReason(false)) return Refuse(r, reason);
    if (SessionIsOnline()) {
        // The requester's connection goes along, so the change is asked for in the name of whoever
        // typed the command and not of the host.
        RequestTrackChangeFor(r.connection, TrackSites[site].longName, configuration, reversed,
                              lighting);
        return 1;
    }
    // The whole selection is filled in before the hook is called, since the hook gets no arguments
    // and has to read the choice from SelectedTrack.
    BoundedCopy(SelectedTrack.mapName, TrackSites[site].longName, sizeof SelectedTrack.mapName);
    SelectedTrack.config = configuration;
    SelectedTrack.flip = reversed ? 1 : 0;
    SelectedTrack.lighting = lighting;
    if (NetApplyTrackChoice) NetApplyTrackChoice();
    return 1;
}

int TrackCommand(const char* code, const Request& r) {
    int site = 0, configuration = 0;
    bool reversed = false;
    if (!ParseTrackCode(code, site, configuration, reversed)) return Refuse(r, 43);
    // The weather stays when only the configuration changes.
    const TrackWorld* w = LoadedWorld();
    // Going from "BL1" to "BL2" keeps the current light scheme. Another site starts at scheme 0,
    // because a scheme number of the old site need not exist there.
    const int lighting = w && FindTrackSite(w->longName) == site ? w->scheme : 0;
    return AskForTrack(site, configuration, reversed, lighting, r);
}

int WeatherCommand(const char* value, const Request& r) {
    const TrackWorld* w = LoadedWorld();
    // The reload below takes its site and configuration from the loaded world, so there must be
    // one and no change may be under way.
    if (!w || TrackChangeInProgress()) return Refuse(r, 1);
    const int site = FindTrackSite(w->longName);
    if (site < 0) return Refuse(r, 1);
    // A track without listed schemes counts as having one, which keeps the upper bound below from
    // going under 0.
    const int schemes = std::max(int(w->schemes.size()), 1);
    // Users count from 1 and schemes from 0: "weather 2" picks scheme 1. The result is held within
    // the track's schemes and within the first four, so a too high number picks the last one, and
    // 0 or plain text picks the first.
    const int lighting = std::clamp(std::atoi(value) - 1, 0, std::min(schemes, 4) - 1);
    return AskForTrack(site, w->config, w->reversed != 0, lighting, r);
}

// The layouts' own track name ("BL2R_"): of the loaded track, or of a track
// code given. False for a code that names no track.
bool LayoutTrack(const char* code, char* out, size_t size) {
    // Without a code the loaded track is meant, so this fails when none is loaded.
    if (!code[0]) {
        const TrackWorld* w = LoadedWorld();
        if (!w) return false;
        LayoutTrackName(out, size, w->siteCode, w->config, w->reversed);
        return true;
    }
    int site = 0, configuration = 0;
    bool reversed = false;
    if (!ParseTrackCode(code, site, configuration, reversed)) return false;
    LayoutTrackName(out, size, TrackSites[site].code, configuration, reversed ? 1 : 0);
    return true;
}

// Layout names after the track's name, in report lines of at most 63
// characters (": a, b, c").
int ListLayouts(const char* code, const Request& r) {
    char track[16];
    if (!LayoutTrack(code, track, sizeof track)) return Refuse(r, 43);
    FileList list;
    LayoutListTrack(list, track);
    const size_t prefix = std::strlen(track);
    char line[64] = ":";
    int listed = 0;
    // HostReport takes a connection id, while the request holds an index.
    const int id = SessionConnectionId(r.connection);
    for (const FileListEntry& e : list.entries) {
        if (std::strlen(e.name) <= prefix) continue; // the unnamed layout
        const char* name = e.name + prefix;
        const size_t used = std::strlen(line);
        // The 2 stands for the comma and space. With 40 characters used, a name of 22 would make
        // 64, so the line is sent and a new one begun. The used > 1 test keeps a line holding just
        // the colon from being sent before a long first name.
        if (used > 1 && used + 2 + std::strlen(name) > 63) {
            HostReport(line, id);
            std::snprintf(line, sizeof line, ":");
        }
        const size_t now = std::strlen(line);
        // The first name on a line follows the colon with a space, later ones get a comma first.
        std::snprintf(line + now, sizeof line - now, "%s %s", now > 1 ? "," : "", name);
        ++listed;
    }
    // Names point into the list's entries, so it is cleared only after the last one has been
    // copied into the line.
    FileListClear(list);
    if (!listed) return Refuse(r, 52);
    HostReport(line, id);
    return 1;
}

// "data\layout\<track>_<name>.lyt" of the loaded track; 0, or the reason the
// name cannot name a layout file.
int LayoutPath(const char* name, char* path, size_t size) {
    if (!name[0]) return 40;
    if (!NameFitsFileName(name)) return 47;
    const TrackWorld* w = LoadedWorld();
    if (!w) return 1;
    char track[16], full[64];
    LayoutTrackName(track, sizeof track, w->siteCode, w->config, w->reversed);
    std::snprintf(full, sizeof full, "%s%s", track, name);
    // The limit covers track prefix and name together: with "BL2R_" in front, 26 characters are
    // left for the name.
    if (std::strlen(full) > 31) return 48;
    LayoutFilePath(path, size, full);
    return 0;
}

int LoadLayout(const char* name, const Request& r) {
    // The argument true lets a layout be loaded during a game; only a connecting guest or a track
    // change holds it back.
    if (int reason = CommandBusyReason(true)) return Refuse(r, reason);
    char path[96];
    if (int reason = LayoutPath(name, path, sizeof path)) return Refuse(r, reason);
    if (!LayoutSendBegin(path)) return Refuse(r, 51);
    return 1;
}

int ClearLayout(const Request& r) {
    if (int reason = CommandBusyReason(true)) return Refuse(r, reason);
    if (!LoadedWorld()) return Refuse(r, 1);
    // Clearing is an edit like any other, so it carries an empty record, and the flush sends it
    // without waiting for more edits.
    LayoutQueueEdit(LayoutEditClear, LayoutObjectRecord{});
    Flush();
    return 1;
}

int SaveLayout(const char* name, const Request& r) {
    if (TrackChangeBusy()) return Refuse(r, 1);
    char path[96];
    if (int reason = LayoutPath(name, path, sizeof path)) return Refuse(r, reason);
    // The layout's stored length is kept within 1..190, and a race length code of 0 is saved as 1,
    // the code that "axlaps" uses for no laps.
    const int length = RaceLengthCode() > 0 ? std::min(RaceLengthCode(), 190) : 1;
    // LoadedWorld is not null here, because LayoutPath has already refused when no track is
    // loaded.
    if (!LayoutSave(LoadedWorld(), path, length)) return Refuse(r, 54);
    return 1;
}

int SaveReplay(const char* name, const Request& r) {
    if (std::strlen(name) > 31) return Refuse(r, 48);
    if (!NameFitsFileName(name)) return Refuse(r, 47);
    // There must be a running online session that is being recorded, otherwise there is nothing to
    // save.
    if (!SessionIsOnline() || !MprRecording()) return Refuse(r, 49);
    if (!SaveSessionMprAs(name)) return Refuse(r, 54);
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

// The position of a word is the action number in PlayerAction, and from the fifth on it also picks
// the entry of the penalty table. Adding or moving a word means changing the switch, that table
// and the loop count in AdminCommand with it.
constexpr const char* kPlayerActions[] = {"spec", "pitlane", "rcm_ply", "rcc_ply", "p_dt",
                                          "p_sg", "p_30",    "p_45",    "p_clear"};

int PlayerAction(int action, const char* name, const Request& r) {
    if (!CurrentRace || Session.replayPlayback || !name[0]) return Refuse(r, 40);
    // The argument may be a user name or a driver's name. An ambiguous name is refused just like
    // an unknown one, so a penalty cannot land on the wrong one of two namesakes.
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
        // Indexed by action - 4: p_dt sends 2, p_sg 4, p_30 5, p_45 6, and p_clear sends 0.
        static constexpr int kPenalties[] = {2, 4, 5, 6, 0};
        GivePenalty(id, kPenalties[action - 4]);
    }
    }
    // The helpers of the admin file only queue their packets; without this the action would wait
    // for the next flush.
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
    // Parsed once for the numeric words. Missing or non-numeric text gives 0, which the clamps
    // below turn into a legal value.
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
        // Only the state is set here; the entry screen acts on it later, so the command returns
        // before the restart happens.
        HostExitState = 4;
    } else if (Is(word, "help") || Is(word, "?")) {
        for (const char* line : kHelpLines) HostReport(line, SessionConnectionId(r.connection));
    } else if (Is(word, "maxguests")) {
        // The host takes a connection too: 10 guests give maxConns 11, and the ceiling of 48 means
        // 47 guests. Anything below 1 leaves room for one guest.
        Config.maxConns = n >= 1 ? std::min(n + 1, 48) : 2;
        // Lowering the guest count must lower the admin slots with it. Taking 2 off, for the host
        // and one guest, keeps at least one place for an ordinary guest: one guest allows no admin
        // slots.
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
        // The caption packet carries 63 characters, so a longer message is refused here instead of
        // being cut when shown.
        if (std::strlen(rest) > 63) return Refuse(r, 48);
        BoundedCopy(HostSettings.raceMessage, rest, sizeof HostSettings.raceMessage);
    } else if (Is(word, "rcm_all")) {
        // Player id 0 addresses all players.
        ShowRaceMessage(0);
        Flush();
    } else if (Is(word, "rcc_all")) {
        ClearRaceMessage(0);
        Flush();
    } else if (Is(word, "pit_all")) {
        QueueFour(FrameRaceControl, 11, 0, 1);
    } else if (Is(word, "kick")) {
        if (!rest[0]) return Refuse(r, 40);
        // Off a live online host the command counts as handled and does nothing.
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
        // Days outside 0..999 are pulled into range, so a negative number becomes 0, the 12 hour
        // ban. The search starts at index 0, which BanUser raises to 1.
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
        // The mask is taken over only when the parser exists and accepts the whole expression, so
        // a refused command leaves the current cars alone.
        if (!HostCommandHooks.parseCars || !HostCommandHooks.parseCars(rest, mask))
            return Refuse(r, 47);
        // An expression that selects no car falls back to 1, so the set of allowed cars is never
        // empty.
        Config.mpRules = mask ? mask : 1;
        SetHostCars();
    } else if (Is(word, "welcome")) {
        if (int reason = FileNameReason(rest, 32)) return Refuse(r, reason);
        if (!rest[0] || !FileExists(rest)) return Refuse(r, 49);
        LoadWelcomeText(rest);
    } else if (Is(word, "tracks")) {
        // An empty argument is legal here and clears the list file's name; a given name must be
        // that of an existing file.
        if (rest[0]) {
            if (int reason = FileNameReason(rest, 32)) return Refuse(r, reason);
            if (!FileExists(rest)) return Refuse(r, 49);
        }
        BoundedCopy(HostSettings.trackListFile, rest, sizeof HostSettings.trackListFile);
    } else if (Is(word, "autosave")) {
        if (!rest[0] || n < 0 || n > 2) return Refuse(r, 47);
        Config.mprAutoSave = n;
    } else if (Is(word, "save_mpr")) {
        return SaveReplay(rest, r);
    } else if (Is(word, "axsave")) {
        return SaveLayout(rest, r);
    } else if (Is(word, "msg")) {
        if (std::strlen(rest) > 63) return Refuse(r, 48);
        uint8_t packet[68] = {ImmediateTextMessage};
        std::strncpy(reinterpret_cast<char*>(packet + 4), rest, 63);
        // Broadcast directly to the connections instead of going through the race packet queue.
        HostBroadcast(Session, packet, sizeof packet);
    } else if (Is(word, "hrun")) {
        if (int reason = FileNameReason(rest, 32)) return Refuse(r, reason);
        if (!rest[0] || !HostCommandHooks.runScript || !HostCommandHooks.runScript(rest))
            return Refuse(r, 49);
    } else if (Is(word, "hlog")) {
        // An empty name stops the log, so the name check is skipped for it.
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
            // "fcv yes" sets 0x100 and "fcv no" clears just that bit. The guests then get the full
            // set of flags, not the single change.
            Config.mpFlags = on ? Config.mpFlags | rule.bit : Config.mpFlags & ~rule.bit;
            SendHostSettings();
            return 1;
        }
        for (int i = 0; i < 9; ++i)
            if (Is(word, kPlayerActions[i])) return PlayerAction(i, rest, r);
        // Tells HostCommand that the word is unknown, which keeps it apart from a command that was
        // known but refused.
        return -1;
    }
    return 1;
}

} // namespace

int HostCommand(const char* text, int connection, char* reply, size_t size) {
    char word[16] = {};
    int n = 0;
    // A space or "=" ends the word, so "laps=20" and "laps 20" mean the same. Reading stops at 15
    // characters to leave the buffer's last zero in place.
    while (text[n] && text[n] != ' ' && text[n] != '=' && n < 15) {
        word[n] = text[n];
        ++n;
    }
    const char* rest = text + n;
    while (*rest == ' ' || *rest == '=') ++rest;
    const Request r{connection, reply, size};
    // 0 hands the text back as not handled, with the reply untouched.
    if (Is(word, "me")) return 0;
    if (Is(word, "i")) {
        // Hidden messages make sense only while an outside program listens, so without one the
        // sender is told the command is not available.
        if (!OutsideReports.listening || !OutsideReports.listening()) return Refuse(r, 38);
        if (!rest[0]) return Refuse(r, 40);
        ReportOutside(OutsideEvent::HiddenMessage, -1, SessionConnectionId(connection),
                      ConnectionPlayerId(connection), 0, rest);
        return 1;
    }
    // The master server's words do nothing without its link.
    for (const char* master : {"m", "find", "w", "ws"})
        if (Is(word, master)) return 1;
    // Listing changes nothing, so it is answered before any check of rights.
    if (Is(word, "axlist")) return ListLayouts(rest, r);
    const bool admin = IsAdmin(connection);
    // The host rule opens the track, layout and race setting words below to ordinary guests;
    // without it they need admin rights as well.
    if (!admin && !HostRule(HostFlagSelectTrack)) return Refuse(r, 45);
    if (Is(word, "axload")) return LoadLayout(rest, r);
    if (Is(word, "axclear")) return ClearLayout(r);
    if (Is(word, "axlaps")) return LayoutLaps(rest, r);
    if (Is(word, "track")) return TrackCommand(rest, r);
    if (Is(word, "weather")) return WeatherCommand(rest, r);
    for (const char* setting : {"qual", "laps", "hours", "wind"})
        if (Is(word, setting)) return RaceSetting(word, rest, r);
    // Must stay ahead of AdminCommand, which checks no rights of its own. A guest therefore gets
    // the same refusal for an admin word and for an unknown one.
    if (!admin) return Refuse(r, 45);
    const int result = AdminCommand(word, rest, r);
    if (result >= 0) return result;
    return Refuse(r, 38);
}
