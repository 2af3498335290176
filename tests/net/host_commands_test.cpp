// The host's command table: each word's limits, the packets it queues and the
// reasons it gives; admin rights; kicks and bans by user name on a live host;
// file names checked before they name a file.

#include "core/base/config.h"
#include "core/base/host_rules.h"
#include "core/base/packet_types.h"
#include "core/base/text.h"
#include "net/bans.h"
#include "net/host_commands.h"
#include "net/net.h"
#include "net/session.h"
#include "net/track_change.h"
#include "net/transport.h"
#include "platform/files.h"
#include "race/layout_net.h"
#include "race/race_net.h"
#include "support/message_capture.h"
#include "support/temp_dir.h"
#include "world/track_world.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Packets the host would have queued, one byte vector per call, in call order. It lives at
// namespace scope so that the lambda installed in SetUp can reach it without a capture. SetUp
// empties it, and tests that count packets empty it again before the command they check.
std::vector<std::vector<uint8_t>> queued;

// Commands act on process-wide state, so the fixture copies or resets that state around a test.
// The session link, the current world, the track selection and the track-change hook are put back
// by the tests that set them.
class HostCommandTest : public ::testing::Test {
protected:
    TempDir dir;
    MessageCapture messages;
    // Member initialisers run when the fixture is built, before SetUp, so these two copies hold
    // the values from before the test touched anything.
    ConfigSettings savedConfig = Config;
    RaceNetServices savedNet = RaceNet;

    void SetUp() override {
        queued.clear();
        // The bytes are copied during the call, so a test can compare them later whatever becomes
        // of the caller's buffer.
        RaceNet.queuePacket = [](const uint8_t* p, int n) { queued.emplace_back(p, p + n); };
        RaceNet.flush = nullptr;
        NetSessionClear(Session, 1, 0, 0);
        ClearBans();
    }
    void TearDown() override {
        Config = savedConfig;
        RaceNet = savedNet;
        NetSessionClear(Session, 1, 0, 0);
        Session.online = Session.isHost = false;
        Transport = NetTransportState{};
        for (NetConnection& c : NetConnections) InitNetConnection(c);
        HostSettings = HostSettingsState{};
        ResetHostRules();
        ClearBans();
    }

    // Result and reply of one command.
    std::pair<int, std::string> Run(const char* text, int connection = 0) {
        // Zeroed so that a command that writes no reason yields an empty string. Tests read the
        // result as 1 for an accepted command, 2 for a refusal with its reason in reply, and 0 for
        // text such as "me waves" that is neither.
        char reply[64] = {};
        int result = HostCommand(text, connection, reply, sizeof reply);
        return {result, reply};
    }

    // A live host with one guest, connection 1 (id 2), whose user is "Guesty".
    void HostWithGuest() {
        // The clear comes first so that it cannot undo the fields set after it. The guest sits at
        // index 1 of Session.conns but index 0 of NetConnections, and both entries carry id 2, so
        // change the two together.
        NetSessionClear(Session, 2, 0, 0);
        Session.online = Session.isHost = true;
        Session.conns[1].id = 2;
        Transport.connectionCount = 1;
        NetConnections[0].id = 2;
        std::strcpy(NetConnections[0].userName, "Guesty");
    }
};

TEST_F(HostCommandTest, SettingsWordsKeepTheirLimits) {
    // Out-of-range numbers are pulled to the nearest limit, not refused. maxConns is one more than
    // the guests asked for: 7 gives 8, 0 is raised to one guest and gives 2, and 100 stops at 48.
    struct Case {
        const char* command;
        int visibility;
        // A pointer to member lets one loop check a different setting in each row.
        int ConfigSettings::*field;
        int expected;
    } cases[] = {
        {"maxguests 0", 0, &ConfigSettings::maxConns, 2},
        {"maxguests 100", 0, &ConfigSettings::maxConns, 48},
        {"maxguests=7", 0, &ConfigSettings::maxConns, 8},
        {"pps 20", 1, &ConfigSettings::packsPerSec, 6},
        {"pps 20", 2, &ConfigSettings::packsPerSec, 6},
        {"pps 20", 0, &ConfigSettings::packsPerSec, 12},
        {"pps 2", 0, &ConfigSettings::packsPerSec, 3},
        {"carsmax 40", 0, &ConfigSettings::carsInRace, 32},
        {"carsmax 0", 0, &ConfigSettings::carsInRace, 1},
        {"carshost 9", 0, &ConfigSettings::carsPerHost, 3},
        {"carsguest -1", 0, &ConfigSettings::carsPerGuest, 0},
        {"autokick spec", 0, &ConfigSettings::autoKick, 3},
        {"start random", 0, &ConfigSettings::raceStart, 3},
        {"autosave 2", 0, &ConfigSettings::mprAutoSave, 2},
    };
    for (const Case& c : cases) {
        // The upper limit of pps depends on this value: 20 becomes 12 when it is 0, but 6 when it
        // is 1 or 2. It must be set before the command runs.
        Config.connToMaster = c.visibility;
        EXPECT_EQ(Run(c.command).first, 1) << c.command;
        EXPECT_EQ(Config.*c.field, c.expected) << c.command;
    }
    // Fewer guests take admin slots down with them.
    Config.maxConns = 10;
    // "maxguests 3" makes maxConns 4, and the 8 slots drop to 2, two below it. "adminslots 9" then
    // meets the same ceiling.
    Config.adminSlots = 8;
    Run("maxguests 3");
    EXPECT_EQ(Config.adminSlots, 2);
    Run("adminslots 9");
    EXPECT_EQ(Config.adminSlots, 2);
}

TEST_F(HostCommandTest, RaceSettingsQueueTheirPackets) {
    // Laps and hours share one byte. Up to 100 laps would not need packing, so 5 stays 5; larger
    // counts go in tens, so 150 gives 100 + 50 / 10 = 105 and 1000 gives 190. Hours follow on from
    // there: 3 gives 190 + 3 = 193. The qual, wind and axlaps rows show values held to their
    // limits, such as 90 becoming 60.
    struct Case {
        const char* command;
        std::vector<uint8_t> packet;
    } cases[] = {
        {"laps 150", {28, 0, 105, 0}},   {"laps 1000", {28, 0, 190, 0}},
        {"laps 5", {28, 0, 5, 0}},       {"hours 3", {28, 0, 193, 0}},
        {"qual 90", {27, 60, 0, 0}},     {"qual -4", {27, 0, 0, 0}},
        {"wind 7", {29, 2, 0, 0}},       {"axlaps 0", {52, 1, 0, 0}},
        {"axlaps 300", {52, 120, 0, 0}},
    };
    for (const Case& c : cases) {
        queued.clear();
        EXPECT_EQ(Run(c.command).first, 1) << c.command;
        // An assertion, because the next line reads queued[0] and must not run on an empty list.
        ASSERT_EQ(queued.size(), 1u) << c.command;
        EXPECT_EQ(queued[0], c.packet) << c.command;
    }
    // "vote no" clears bit 0x01, so 0x23 becomes 0x22, sent as four bytes from offset 4 with the
    // lowest first. "cruise yes" then adds 0x200 to what the first command left, giving 0x222.
    Config.mpFlags = 0x23;
    queued.clear();
    Run("vote no");
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0], (std::vector<uint8_t>{54, 0, 0, 0, 0x22, 0, 0, 0}));
    Run("cruise yes");
    EXPECT_EQ(Config.mpFlags, 0x222);
}

TEST_F(HostCommandTest, RefusalsGiveTheirReasonsAndChangeNothing) {
    struct Case {
        const char* command;
        int connection;
        const char* reason;
    } cases[] = {
        {"laps 1001", 0, "Parameter is not valid"},
        {"hours 49", 0, "Parameter is not valid"},
        {"laps", 0, "This command needs a parameter"},
        {"vote maybe", 0, "Parameter is not valid"},
        {"start sideways", 0, "Parameter is not valid"},
        {"autosave 3", 0, "Parameter is not valid"},
        {"pass 0123456789abcdef", 0, "Parameter is too long"},
        {"rcm 0123456789012345678901234567890123456789012345678901234567890123", 0,
         "Parameter is too long"},
        {"frobnicate", 0, "Unknown command"},
        {"laps 5", 1, "You do not have admin rights"},
        {"maxguests 5", 1, "You do not have admin rights"},
        // Names are checked before they name a file.
        {"welcome ..\\secret.txt", 0, "Parameter is not valid"},
        {"welcome nothere.txt", 0, "File not found"},
        {"tracks a_very_long_name_of_a_track_list.txt", 0, "Parameter is too long"},
        {"hrun ../../evil", 0, "Parameter is not valid"},
        {"hlog c:\\windows\\x.log", 0, "Unknown error"},
        {"save_mpr ../../evil", 0, "Parameter is not valid"},
        {"save_mpr a_replay_name_of_thirty_two_chars", 0, "Parameter is too long"},
        {"save_mpr fine", 0, "File not found"}, // nothing is being recorded
        {"axsave ..\\evil", 0, "Parameter is not valid"},
        {"axload sub/evil", 0, "Parameter is not valid"},
        {"axload", 0, "This command needs a parameter"},
        // Track codes: a site of the table, a configuration it has, "R"
        // only where the configuration runs both ways.
        {"track XX1", 0, "Unknown track parameter"},
        {"track HY4", 0, "Unknown track parameter"},
        {"track HY3R", 0, "Unknown track parameter"},
        {"track HY12", 0, "Unknown track parameter"},
        {"track HY", 0, "Unknown track parameter"},
        {"track HY1", 1, "You do not have admin rights"},
        {"axlist ../", 0, "Unknown track parameter"},
        {"axlist HY1", 0, "No layouts found for this track"},
        {"weather 2", 0, "Host is loading track"}, // no track loaded
    };
    Config.mpFlags = 0x21; // guests may not select
    HostWithGuest();
    // Taken after mpFlags is set, so the comparisons after the loop detect changes made by the
    // refused commands alone.
    const int maxConns = Config.maxConns, flags = Config.mpFlags;
    for (const Case& c : cases) {
        queued.clear();
        auto [result, reply] = Run(c.command, c.connection);
        EXPECT_EQ(result, 2) << c.command;
        EXPECT_EQ(reply, std::string(c.reason)) << c.command;
        EXPECT_TRUE(queued.empty()) << c.command;
    }
    // A refused command must leave no trace: "maxguests 5" from the guest would alter maxConns,
    // and the two texts must not hold a shortened copy of an over-long parameter.
    EXPECT_EQ(Config.maxConns, maxConns);
    EXPECT_EQ(Config.mpFlags, flags);
    EXPECT_STREQ(Config.gamePass, "");
    EXPECT_STREQ(HostSettings.raceMessage, "");
    NetSessionClear(Session, 1, 0, 0);
    // With the session offline, "reinit" is answered as if the word did not exist.
    Session.online = false;
    EXPECT_EQ(Run("reinit").second, "Unknown command");
    // With the select rule a guest may change the race settings.
    SetAllowedCars(AllCarsMask, 0x23); // the rules the host races under
    // The same text from the same connection was refused for lack of admin rights in the table
    // above; the changed rules alone let it through.
    EXPECT_EQ(Run("laps 5", 1).first, 1);
    EXPECT_EQ(Run("me waves").first, 0);
    ResetHostRules();
}

TEST_F(HostCommandTest, KickAndBanFindTheUserAndCheckTheName) {
    HostWithGuest();
    // The name test below shows the parser's codes for these two shapes of text: 46 for "ab 3",
    // whose name is too short, and 41 when no number follows the name.
    EXPECT_EQ(Run("ban ab 3").second, "User name is not valid");
    EXPECT_EQ(Run("ban Guesty").second, "This command needs 2 parameters");
    EXPECT_EQ(Run("ban").second, "This command needs 2 parameters");
    EXPECT_EQ(Run("kick").second, "This command needs a parameter");
    EXPECT_EQ(Run("kick xy").second, "User name is not valid");
    EXPECT_EQ(Session.conns[1].state, 0);

    // The name matches whatever its case. A kick leaves state 3 and no ban, while a ban leaves
    // state 4.
    EXPECT_EQ(Run("kick GUESTY").first, 1);
    EXPECT_EQ(Session.conns[1].state, 3);
    EXPECT_FALSE(IsBanned("Guesty"));

    // Undoes the kick by hand, so the 4 expected below comes from the ban.
    Session.conns[1].state = 0;
    EXPECT_EQ(Run("ban Guesty 2").first, 1);
    EXPECT_EQ(Session.conns[1].state, 4);
    EXPECT_TRUE(IsBanned("guesty"));
    EXPECT_TRUE(messages.Has("User is banned for 2 days"));
    ASSERT_EQ(Bans.count, 1);
    // Bans are given in days but held in hours: 2 * 24 = 48.
    EXPECT_EQ(Bans.entries[0].hours, 48u);

    EXPECT_EQ(Run("unban Guesty").first, 1);
    EXPECT_FALSE(IsBanned("Guesty"));
    // Nobody called Speedy is connected, yet the ban is accepted. The 5000 days are held to 999,
    // which makes 23976 hours. After LoadBans the list must hold this entry alone, so the lifted
    // ban on Guesty must not come back.
    EXPECT_EQ(Run("ban Speedy 5000").first, 1);
    LoadBans();
    ASSERT_EQ(Bans.count, 1);
    EXPECT_EQ(Bans.entries[0].hours, 999u * 24);
}

TEST_F(HostCommandTest, HelpSendsItsSevenLinesToTheRequester) {
    EXPECT_EQ(Run("help").first, 1);
    ASSERT_EQ(messages.lines.size(), 7u);
    EXPECT_EQ(messages.lines[0], ": restart qualify end names reinit exit track weather qual laps");
    EXPECT_EQ(messages.lines[6], ": p_dt p_sg p_30 p_45 p_clear hlog ndebug");
    EXPECT_EQ(Run("?").first, 1);
    // The lines are not cleared in between, so "?" adds its own seven to the first seven.
    EXPECT_EQ(messages.lines.size(), 14u);
}

// A guest's track command that the host's tracks file refuses: the refusal
// goes back to that guest as a text message, not to the host's own lines.
TEST_F(HostCommandTest, AGuestsRefusedTrackIsToldToThatGuest) {
    // Stands in for the network and records SendImmediate alone, with the target connection and a
    // copy of the bytes.
    struct RecordingLink final : SessionLink {
        std::vector<std::pair<int, std::vector<uint8_t>>> sent;
        bool SendFrame(int, const uint8_t*, int) override { return true; }
        void Relay(int, const uint8_t*, int) override {}
        void Broadcast(const char*, int, uint8_t) override {}
        void Fail(int) override {}
        void SendImmediate(int c, const uint8_t* p, int n) override {
            sent.push_back({c, std::vector<uint8_t>(p, p + n)});
        }
    } link;
    HostWithGuest();
    // The link is a local object, so this pointer has to be cleared before the function returns.
    Session.link = &link;
    SetAllowedCars(AllCarsMask, HostFlagSelectTrack); // guests may choose tracks
    // The list names PO3 and not HY1, which is what makes the host turn the guest's choice down.
    dir.Write("tracks.txt", "PO3\n");
    BoundedCopy(HostSettings.trackListFile, "tracks.txt", sizeof HostSettings.trackListFile);
    BoundedCopy(SelectedTrack.mapName, "Corvane", sizeof SelectedTrack.mapName);

    // The result is 1 although the track is turned down: the command itself is accepted, and the
    // refusal travels separately as a message.
    EXPECT_EQ(Run("track HY1", 1).first, 1);
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0].first, 1);
    const std::vector<uint8_t>& packet = link.sent[0].second;
    // The text starts at offset 4, which leaves 64 bytes for it. The size is asserted before the
    // packet is read.
    ASSERT_EQ(packet.size(), 68u);
    EXPECT_EQ(packet[0], ImmediateTextMessage);
    EXPECT_STREQ(reinterpret_cast<const char*>(packet.data() + 4),
                 "Harnwick is not enabled on this host");
    EXPECT_FALSE(messages.Has("not enabled"));

    // The host's own command still shows the refusal here.
    EXPECT_EQ(Run("track HY1").first, 1);
    // Still the one packet from the guest's attempt, so the host's own refusal was not sent over
    // the link.
    EXPECT_EQ(link.sent.size(), 1u);
    EXPECT_TRUE(messages.Has("Harnwick is not enabled on this host"));
    Session.link = nullptr;
    ResetTrackSelection();
}

// The track and layout words on a loaded track (an empty world of Harnwick
// 1 with three light schemes), offline: the track is chosen here.
TEST_F(HostCommandTest, TrackAndLayoutWordsNameOnlyTheirOwnFiles) {
    // Owned by this test. Site code and configuration together give the "HY1" prefix of its layout
    // files, and three schemes make 0 to 2 the valid lighting values.
    TrackWorld* w = NewWorld();
    std::strcpy(w->longName, "Harnwick");
    std::strcpy(w->siteCode, "HY");
    w->config = 1;
    w->scheme = 1;
    w->schemes.resize(3);
    CurrentWorld = w;
    // Static so that the hook's lambda can count without a capture, and set to 0 explicitly
    // because a static keeps its value if the test runs again in the same process.
    static int applied;
    applied = 0;
    void (*savedApply)() = NetApplyTrackChoice;
    NetApplyTrackChoice = [] { ++applied; };
    ASSERT_TRUE(platform::MakeDirectory("data") && platform::MakeDirectory("data/layout"));

    // Another configuration keeps the weather; "weather n" picks scheme n - 1
    // within the world's schemes.
    EXPECT_EQ(Run("track hy2r").first, 1);
    EXPECT_STREQ(SelectedTrack.mapName, "Harnwick");
    EXPECT_EQ(SelectedTrack.config, 2);
    EXPECT_EQ(SelectedTrack.flip, 1);
    EXPECT_EQ(SelectedTrack.lighting, 1);
    EXPECT_EQ(Run("track PO3").first, 1);
    EXPECT_STREQ(SelectedTrack.mapName, "Corvane");
    // The loaded world's scheme 1 is not carried over to a different track.
    EXPECT_EQ(SelectedTrack.lighting, 0);
    // Weather applies to the loaded world, so the choice returns from Corvane to Harnwick.
    // "weather 9" is held to the last scheme, 2, and "weather 0" to the first.
    for (auto [command, lighting] :
         {std::pair{"weather 3", 2}, {"weather 9", 2}, {"weather 0", 0}}) {
        EXPECT_EQ(Run(command).first, 1) << command;
        EXPECT_STREQ(SelectedTrack.mapName, "Harnwick") << command;
        EXPECT_EQ(SelectedTrack.lighting, lighting) << command;
    }
    // Two track commands and three weather commands, each applied once.
    EXPECT_EQ(applied, 5);

    // Saved layouts carry the track's name, and the list reports them in
    // lines of at most 63 characters.
    std::set<std::string> names;
    // Nine names of 11 characters cannot fit one line. Four take 2 + 4 * 11 + 3 * 2 = 52
    // characters, and a fifth would make 65, so the list has to be split.
    for (int i = 0; i < 9; ++i) {
        const std::string name = "layout_no_" + std::to_string(i);
        EXPECT_EQ(Run(("axsave " + name).c_str()).first, 1) << name;
        names.insert(name);
    }
    EXPECT_TRUE(platform::FileExists("data/layout/HY1_layout_no_4.lyt"));
    EXPECT_EQ(Run("axsave a_name_that_is_far_far_too_long").second, "Parameter is too long");
    // Drops anything the saves reported, so that the loop below parses the list's lines alone.
    messages.lines.clear();
    EXPECT_EQ(Run("axlist").first, 1);
    ASSERT_GE(messages.lines.size(), 2u);
    std::set<std::string> listed;
    for (const std::string& line : messages.lines) {
        EXPECT_LE(line.size(), 63u) << line;
        ASSERT_EQ(line.rfind(": ", 0), 0u) << line;
        for (size_t at = 2; at < line.size();) {
            // After the last name find returns npos, and min turns that into the line's end; at
            // then passes the end and the loop stops.
            const size_t end = std::min(line.find(", ", at), line.size());
            listed.insert(line.substr(at, end - at));
            at = end + 2;
        }
    }
    // The names come back without the "HY1_" prefix and the extension. Comparing sets leaves their
    // order open.
    EXPECT_EQ(listed, names);
    EXPECT_EQ(Run("axlist HY2").second, "No layouts found for this track");

    // A load sends the file's layout (here empty: a clear, then the end of
    // the change); a missing one is refused.
    queued.clear();
    EXPECT_EQ(Run("axload layout_no_3").first, 1);
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0][0], 45);
    EXPECT_EQ(queued[0][1], 2);
    EXPECT_EQ(queued[1], (std::vector<uint8_t>{23, 0, 0, 0}));
    EXPECT_EQ(Run("axload nothere").second, "Could not open layout");
    queued.clear();
    EXPECT_EQ(Run("axclear").first, 1);
    // Unlike a load, a clear queues no closing packet after it.
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0][0], 45);

    ResetLayoutSend();
    NetApplyTrackChoice = savedApply;
    // CurrentWorld is cleared before the world is deleted, so it never points at freed memory.
    CurrentWorld = nullptr;
    DeleteWorld(w);
    ResetTrackSelection();
}

TEST(NameAndNumber, TheNumberEndsTheText) {
    // The number must be a separate last word: "Speedy12" gives 41, while spaces after the number
    // do no harm. In "Speedy ^712" the "^7" is dropped as a colour code and 12 remains. A name of
    // 24 characters gets the same 46 as one that is too short.
    struct Case {
        const char* text;
        int result;
        const char* name;
        int number;
    } cases[] = {
        {"Speedy 12", 0, "Speedy", 12},
        {"Speedy Gonzales   3  ", 0, "Speedy Gonzales", 3},
        {"Speedy", 41, "", 0},
        {"Speedy12", 41, "", 0},
        {"ab 3", 46, "", 0},
        {"Speedy ^712", 0, "Speedy", 12},
        {"123456789012345678901234 1", 46, "", 0},
    };
    for (const Case& c : cases) {
        char name[32] = {};
        int number = 0;
        EXPECT_EQ(ParseNameAndNumber(c.text, name, sizeof name, number), c.result) << c.text;
        if (c.result) continue;
        EXPECT_STREQ(name, c.name) << c.text;
        EXPECT_EQ(number, c.number) << c.text;
    }
}

} // namespace
