// The host list store and its readers: the master's pages, the probed hosts'
// replies, the sorted and filtered shown list and the refused group.

#include "core/base/car_table.h"
#include "core/base/config.h"
#include "core/base/small_files.h"
#include "fake_master.h"
#include "net/host_list.h"
#include "net/meeting_room.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace {

// The tests hand byte packets, built in memory, straight to the list and room functions and then
// check the global state they leave behind. The first half follows a host from a master page
// through its probe replies into the raw store, and from there into the sorted, filtered rows in
// HostList.shown. The second half does the same for the meeting room, whose users and lines live
// in Room and whose names also go through the UserNames cache. The host list tests get a clean
// start from the fixture, while the room tests reset those two globals themselves, so a new room
// test must begin with the same resets.
class HostListTest : public ::testing::Test {
protected:
    // Copied while the fixture object is built, before SetUp changes the filters, so TearDown can
    // put the untouched settings back.
    ConfigSettings saved = Config;
    void SetUp() override {
        FreeHostList();
        Config.mpFilter = 0;
        Config.carsN = Config.carsY = 0;
        // Set anew for each test, since the sorting test leaves another column behind and TearDown
        // does not restore this global.
        HostSortColumn = 1;
    }
    void TearDown() override {
        FreeHostList();
        Config = saved;
    }
    // Gives a record as it stands after a finished probe, so the shown list can be tested without
    // packets. The default mask 0xFFFFF sets the low 20 car bits, so a host made without a mask
    // passes a filter on those cars.
    static HostRecord Host(const char* name, uint16_t ping, int connections = 1, uint16_t flags = 0,
                           uint8_t listFlags = 0, uint32_t cars = 0xFFFFF) {
        HostRecord r{};
        std::snprintf(r.name, sizeof r.name, "%s", name);
        r.ping = ping;
        r.connections = uint8_t(connections);
        r.flags = flags;
        r.listFlags = listFlags;
        r.cars = cars;
        r.state = ProbeJoinable;
        return r;
    }
    // A refusal carries its text in the name and has the state ProbeNone. Names() recognises the
    // grouped rows by that same state.
    static HostRecord Refused(const char* text) {
        HostRecord r{};
        std::snprintf(r.name, sizeof r.name, "%s", text);
        r.state = ProbeNone;
        return r;
    }
    // Flattens the shown list into one string, so a single comparison checks both the rows and
    // their order. In a refusal row the port field holds how many hosts gave that text, so "[2]"
    // stands for two hosts folded into one row.
    static std::string Names() {
        std::string s;
        for (const HostRecord& r : HostList.shown) {
            s += r.name;
            if (r.state == ProbeNone) {
                s += '[';
                s += std::to_string(r.port);
                s += ']';
            }
            s += ",";
        }
        return s;
    }
};

TEST_F(HostListTest, FortyHostsArriveInPagesOfSixteen) {
    std::vector<HostRecord> hosts;
    int filled = 0;
    for (int page = 0; page < 3; ++page) {
        std::vector<FakeHost> batch;
        // The second condition cuts the last page short: with 32 already filled it stops after 8
        // hosts. Address and port both grow with the host's overall index, so a page stored at the
        // wrong offset would show up below.
        for (int i = 0; i < 16 && filled + i < 40; ++i)
            batch.push_back(
                {uint8_t(i & 1), 0x0A000000u + uint32_t(filled + i), uint16_t(50000 + filled + i)});
        Bytes b = ListPageBytes(40, 3, batch);
        ListPage p{};
        int got = ReadListPage(b.data(), int(b.size()), hosts, filled, &p);
        EXPECT_EQ(got, page < 2 ? 16 : 8);
        EXPECT_EQ(p.total, 40);
        EXPECT_EQ(p.roomUsers, 3);
        // The running count is the offset at which the next page is stored, so it must grow by
        // what was read and not by the page size.
        filled += got;
    }
    ASSERT_EQ(hosts.size(), 40u);
    // Host 39 is the last one: 0x0A000000 + 39 is 0x0A000027, and its port is 50000 + 39.
    EXPECT_EQ(hosts[39].ip, 0x0A000027u);
    EXPECT_EQ(hosts[39].port, 50039);
    // Host 17 is entry 1 of the second page, and odd entries carry list flag 1.
    EXPECT_EQ(hosts[17].listFlags, 1);

    // A page that does not fit is refused whole.
    Bytes wrongTotal = ListPageBytes(41, 0, {});
    // Forty hosts are held by now, so a page that announces 41 gives -1. The cases after it cover
    // a page one byte short and an offset of 48, which lies beyond the announced total.
    ListPage p{};
    EXPECT_EQ(ReadListPage(wrongTotal.data(), int(wrongTotal.size()), hosts, 16, &p), -1);
    Bytes shortPage = ListPageBytes(40, 0, {});
    shortPage.pop_back();
    EXPECT_EQ(ReadListPage(shortPage.data(), int(shortPage.size()), hosts, 0, &p), -1);
    EXPECT_EQ(ReadListPage(wrongTotal.data(), int(wrongTotal.size()), hosts, 48, &p), -1);
}

// Builds a 36-byte name reply: two count bytes, 16 bits of flags and a 32-byte name field. With
// ended false the field is filled with 'x' instead of zeros, so it holds no terminator. The name
// must fit in 32 bytes, as it is copied without a check.
Bytes NameReply(int connections, int most, uint16_t flags, const char* name, bool ended = true) {
    Bytes b{uint8_t(connections), uint8_t(most)};
    PutU16(b, flags);
    Bytes n(32, ended ? 0 : 'x');
    std::memcpy(n.data(), name, std::strlen(name));
    b.insert(b.end(), n.begin(), n.end());
    return b;
}

// The state decides which reply is acceptable, and the reply's length tells its kind. A connection
// count of 49, or a maximum of 0 or 49, makes a name reply corrupted and ends the probe in
// ProbeNoReply. A 7-byte packet matches no kind: it reports an error but leaves the state alone,
// so the real reply can still be taken afterwards.
TEST_F(HostListTest, ProbeRepliesAreCheckedBeforeTheyAreTaken) {
    struct Case {
        uint8_t state;
        Bytes reply;
        uint8_t after;
        const char* error;
    } cases[] = {
        {ProbeNameAsked, NameReply(3, 8, 0x81, "Host"), ProbeNamed, nullptr},
        {ProbeNameAsked, NameReply(49, 8, 0, "Full"), ProbeNoReply, "Corrupted NameReply"},
        {ProbeNameAsked, NameReply(1, 0, 0, "NoRoom"), ProbeNoReply, "Corrupted NameReply"},
        {ProbeNameAsked, NameReply(1, 49, 0, "TooBig"), ProbeNoReply, "Corrupted NameReply"},
        {ProbeNameAsked, NameReply(1, 8, 0, "Unended", false), ProbeNoReply, "Corrupted NameReply"},
        {ProbeNamed, NameReply(1, 8, 0, "Again"), ProbeNoReply, "Unexpected NameReply"},
        {ProbeNameAsked, Bytes(12, 0), ProbeNoReply, "Unexpected PingReply"},
        {ProbeNameAsked, Bytes(7, 0), ProbeNameAsked, "Unexpected size packet"},
    };
    for (const Case& c : cases) {
        // A fresh record and a cleared error for each case keep one case's outcome from passing
        // for the next one's.
        HostRecord r{};
        r.state = c.state;
        r.time = 1000;
        const char* error = nullptr;
        char line[48];
        TakeProbeReply(r, c.reply.data(), int(c.reply.size()), 1025, &error, line, sizeof line);
        EXPECT_EQ(r.state, c.after) << (c.error ? c.error : "ok");
        if (c.error) {
            EXPECT_STREQ(error, c.error);
        } else {
            EXPECT_EQ(error, nullptr);
        }
    }

    // A whole probe: the name reply, then the ping reply.
    HostRecord r{};
    r.state = ProbeNameAsked;
    r.time = 1000;
    const char* error;
    char line[48];
    Bytes name = NameReply(3, 8, 0x281, "^1Red ^7Host");
    // The first ping is the arrival time minus the start time: 1040 - 1000 = 40.
    ASSERT_STREQ(TakeProbeReply(r, name.data(), 36, 1040, &error, line, sizeof line),
                 "Got first ping 40");
    // The ping reply is 12 bytes: four of track code, the version letter and number, the free
    // admin slots, a zero, and the 32-bit mask of allowed cars added on the next line.
    Bytes ping = {'H', 'Y', '2', 'R', 'Z', 19, 2, 0};
    PutU32(ping, 0x5);
    // The name reply restarted the clock at 1040, so this ping is 1070 - 1040 = 30 and not 70. The
    // record ends up with 30.
    ASSERT_STREQ(TakeProbeReply(r, ping.data(), 12, 1070, &error, line, sizeof line),
                 "Got second ping 30");
    EXPECT_EQ(r.state, ProbeJoinable);
    EXPECT_STREQ(r.name, "^1Red ^7Host");
    EXPECT_EQ(r.connections, 3);
    EXPECT_EQ(r.maxConnections, 8);
    EXPECT_EQ(r.ping, 30);
    EXPECT_STREQ(r.version, "Z19");
    // The key puts the letter above the number, so versions compare as plain integers: 90 * 256 +
    // 19 = 23059.
    EXPECT_EQ(r.versionKey, 'Z' * 256 + 19);
    EXPECT_EQ(r.freeAdminSlots, 2);
    const std::string track = r.track;
    // A reverse search limited to position 0 is a starts-with test. Only the site name and the
    // ending are fixed here, which leaves the configuration's name in between free to change.
    EXPECT_EQ(track.rfind("Harnwick ", 0), 0u) << track;
    EXPECT_EQ(track.substr(track.size() - 9), " reversed") << track;
    EXPECT_EQ(r.cars, 5u);
    char letters[12];
    // 0x281 is the bits 0x200, 0x80 and 0x1, and each gives one letter.
    HostFlagLetters(letters, r.flags);
    EXPECT_STREQ(letters, "VRC");

    // A site this program does not know shows its code.
    HostRecord unknown{};
    // Starting in ProbeNamed stands in for the name reply, since a ping reply is accepted only
    // after it. The version number byte is 0 here, and the version then shows as the letter alone.
    unknown.state = ProbeNamed;
    Bytes code = {'Q', 'Q', '1', 0, 'Z', 0, 0, 0, 0, 0, 0, 0};
    TakeProbeReply(unknown, code.data(), 12, 10, &error, line, sizeof line);
    EXPECT_STREQ(unknown.track, "QQ1");
    EXPECT_STREQ(unknown.version, "Z");

    // A refusal: its text becomes the name.
    Bytes refusal(32, 0);
    // At 32 bytes a refusal differs in length from both the 36-byte name reply and the 12-byte
    // ping reply. It is accepted even though this record was already joinable, and it overwrites
    // the earlier name.
    std::memcpy(refusal.data(), "Host is full", 12);
    TakeProbeReply(r, refusal.data(), 32, 1100, &error, line, sizeof line);
    EXPECT_EQ(r.state, ProbeRefused);
    EXPECT_STREQ(r.name, "Host is full");
}

TEST_F(HostListTest, TheShownListSortsGroupsRefusalsAndFilters) {
    AllocHostList(8);
    // The order of adding matters: charlie comes before Alpha with the same ping of 40, so an
    // unstable sort by ping would be noticed. The two wrong version texts differ in colour code
    // and letter case, yet must fall into one group.
    for (const HostRecord& r :
         {Host("charlie", 40, 2), Refused("^1Wrong version"), Host("Alpha", 40, 5),
          Refused("wrong VERSION"), Host("bravo", 10, 0, 0x80), Refused("Host is full"),
          Host("delta", 40, 1, 0x200, 1)})
        AppendRawHost(r);
    // Column 1 sorts by name without regard to case, column 2 by rising ping, and column 5 by
    // falling connection count (5, 2, 1, 0). In the filter cases bravo is the host with no
    // connections and flag 0x80, and delta the one with flag 0x200 and list flag 1. The refusal
    // rows stay on top whichever filter is set.
    struct Case {
        int column;
        int filter;
        const char* names;
    } cases[] = {
        {1, 0, "Host is full[1],^1Wrong version[2],Alpha,bravo,charlie,delta,"},
        {2, 0, "Host is full[1],^1Wrong version[2],bravo,charlie,Alpha,delta,"}, // equals keep
                                                                                 // their order
        {5, 0, "Host is full[1],^1Wrong version[2],Alpha,charlie,delta,bravo,"},
        {1, kFilterEmpty | kFilterCruise, "Host is full[1],^1Wrong version[2],Alpha,charlie,"},
        {1, kFilterCanReset | kFilterPrivate, "Host is full[1],^1Wrong version[2],Alpha,charlie,"},
        {1, kFilterPrivate | kFilterPublic, "Host is full[1],^1Wrong version[2],"},
    };
    for (const Case& c : cases) {
        HostSortColumn = c.column;
        Config.mpFilter = c.filter;
        RebuildShownHosts();
        EXPECT_EQ(Names(), c.names) << c.column << " / " << c.filter;
        // Counts the refusing hosts, not their rows: one full host and two of a wrong version make
        // 3 in 2 rows.
        EXPECT_EQ(HostList.refused, 3);
    }

    // Car filters: a host must allow every required car and no excluded one.
    Config.mpFilter = 0;
    HostList.raw.clear();
    AppendRawHost(Host("one", 1, 1, 0, 0, 0b011));
    AppendRawHost(Host("two", 1, 1, 0, 0, 0b110));
    // Both hosts have the required bit 1. Host "two", with mask 0b110, also has the excluded bit 2
    // and drops out.
    Config.carsY = 0b010;
    Config.carsN = 0b100;
    RebuildShownHosts();
    EXPECT_EQ(Names(), "one,");
    // With every car excluded no host that allows a car could be shown, so LimitCarFilters clears
    // both masks instead of leaving an empty list.
    Config.carsN = (1 << kCarTableSize) - 1; // every car excluded: both filters go
    LimitCarFilters();
    EXPECT_EQ(Config.carsN, 0);
    EXPECT_EQ(Config.carsY, 0);
}

// A car's filter button steps neither, required, excluded (a right click the
// other way); the presets set both masks and the matching one is known; a
// relaxed filter asks for a new list.
TEST_F(HostListTest, CarFilterButtonsAndPresets) {
    const int row = 3, bit = 1 << row;
    struct Step {
        bool backwards;
        int yes, no;
    } steps[] = {{false, bit, 0}, {false, 0, bit}, {false, 0, 0},
                 {true, 0, bit},  {true, bit, 0},  {true, 0, 0}};
    // The steps build on each other: each begins with the masks the previous one left. Three steps
    // close the circle in either direction, and in none of them is the car both required and
    // excluded.
    for (const Step& s : steps) {
        StepCarFilter(row, s.backwards);
        EXPECT_EQ(Config.carsY, s.yes) << s.backwards;
        EXPECT_EQ(Config.carsN, s.no) << s.backwards;
    }
    // kCarTableSize is one past the last row and must leave both masks untouched.
    StepCarFilter(kCarTableSize, false); // no such car
    EXPECT_EQ(Config.carsY | Config.carsN, 0);

    EXPECT_EQ(CurrentCarPreset(), 0);
    const int all = (1 << kCarTableSize) - 1;
    // Starts at 1 because preset 0 is the one recognised while both masks are empty. For the
    // others the excluded mask is the rest of the car table, so a shown host allows exactly the
    // group's cars.
    for (int g = 1; g < CarGroupCount; ++g) {
        ApplyCarPreset(g);
        EXPECT_EQ(uint32_t(Config.carsY), CarGroups[g].mask) << g;
        EXPECT_EQ(Config.carsN, all & ~Config.carsY) << g;
        EXPECT_EQ(CurrentCarPreset(), g);
    }
    // The last preset: hosts that allow the motorbike alone.
    const int bike = CarIndexFromShort("SDW");
    ApplyCarPreset(kCarPresets - 1);
    EXPECT_EQ(Config.carsY, 1 << bike);
    EXPECT_EQ(Config.carsN, all & ~(1 << bike));
    EXPECT_EQ(CurrentCarPreset(), kCarPresets - 1);
    EXPECT_STREQ(CarPresetName(kCarPresets - 1), "BIKE");
    // Unless car 0 is the bike itself, the bike preset has excluded it, so two forward steps take
    // it through neither to required. The masks then match no preset, which is reported as -1.
    StepCarFilter(0, false);
    StepCarFilter(0, false);
    EXPECT_EQ(CurrentCarPreset(), -1);

    // A host's allowed cars in its row: a preset's name, else two codes in
    // the car lists' order and how many more.
    const int first = CarDisplayOrder[0] - 1, second = CarDisplayOrder[1] - 1;
    const int third = CarDisplayOrder[2] - 1;
    struct Cars {
        uint32_t mask;
        std::string text;
    } cars[] = {
        {uint32_t(all), "ALL"},
        {CarGroups[2].mask, CarGroups[2].name},
        {1u << bike, "BIKE"},
        {1u << first, CarNameTable[first].code},
        {(1u << third) | (1u << first) | (1u << second),
         std::string(CarNameTable[first].code) + " " + CarNameTable[second].code + " +1"},
        {0, ""},
    };
    // The case with three cars shows the first two in display order and then "+1" for the third,
    // whatever the order of their bits. An empty mask gives an empty text.
    for (const Cars& c : cars) {
        char text[32];
        AllowedCarsText(c.mask, text);
        EXPECT_EQ(text, c.text) << c.mask;
    }

    // The store keeps the filters it was made with: only a relaxed one (a
    // bit cleared) needs the master again.
    ApplyCarPreset(1);
    Config.mpFilter = kFilterEmpty;
    // Allocating the store records the filters in force, so they must be set before this call.
    AllocHostList(2);
    EXPECT_FALSE(HostFiltersRelaxed());
    // An added filter bit only narrows the list, which can be done from the hosts already held.
    Config.mpFilter = kFilterEmpty | kFilterCruise;
    EXPECT_FALSE(HostFiltersRelaxed());
    Config.mpFilter = 0;
    EXPECT_TRUE(HostFiltersRelaxed());
    // Put back to the stored value, so that the next result can come only from the change of car
    // masks.
    Config.mpFilter = kFilterEmpty;
    ApplyCarPreset(0);
    EXPECT_TRUE(HostFiltersRelaxed());
}

} // namespace

namespace {

// The user list is 132 bytes: a 4-byte head and 32 ids of 4 bytes. Unused places stay 0 and are
// not counted as users.
Bytes Users(std::initializer_list<uint32_t> ids) {
    Bytes b(4, 0);
    for (uint32_t id : ids) PutU32(b, id);
    b.resize(132, 0);
    return b;
}
// A chat message is the user's id and then the text, padded with zeros to the given length. The
// default of 28 leaves 24 bytes for text, and longer text is cut.
Bytes Chat(uint32_t id, const std::string& text, size_t length = 28) {
    Bytes b;
    PutU32(b, id);
    Bytes t(length - 4, 0);
    std::memcpy(t.data(), text.data(), std::min(text.size(), t.size()));
    b.insert(b.end(), t.begin(), t.end());
    return b;
}
Bytes Kind8(uint8_t kind, uint32_t id) {
    Bytes b{kind, 0, 0, 0};
    PutU32(b, id);
    return b;
}
// Passes a packet in as the user "me". The lookup at the end ignores the address it is given, so
// each host is called "Far Host". The caller's text buffer receives the status or error text.
int Feed(const Bytes& b, bool active, char* text) {
    return RoomHandlePacket(b.data(), int(b.size()), active, "me", text,
                            [](uint32_t, uint16_t) -> const char* { return "Far Host"; });
}
// New lines enter at the end of the array, so the newest is at the highest index and back counts
// towards older ones.
const RoomLine& Last(int back = 0) {
    return Room.lines[kRoomLines - 1 - back];
}

// An overload of the probe's NameReply, for the room: kind 7, the id, and 24 bytes of name. At
// most 23 characters are copied, so a terminator remains.
Bytes NameReply(uint32_t id, const char* text) {
    Bytes b{7, 0, 0, 0};
    PutU32(b, id);
    Bytes n(24, 0);
    std::memcpy(n.data(), text, std::min<size_t>(std::strlen(text), 23));
    b.insert(b.end(), n.begin(), n.end());
    return b;
}

TEST(MeetingRoom, TheRoomsMessagesKeepItsUsersAndLines) {
    RoomInit();
    UserNames = UserNameCache{};
    char text[96];
    EXPECT_EQ(Feed(Users({5, 6}), true, text), RoomRequestEnded);
    EXPECT_EQ(Room.userCount, 2);
    EXPECT_STREQ(Last().text, "Welcome!  There are 2 racers in the room");
    uint8_t ask[8];
    ASSERT_TRUE(RoomNameRequest(ask));
    EXPECT_EQ(ask[0], 1);
    EXPECT_EQ(ask[4], 5);
    // Refused although user 6 has no name yet, because the request for user 5 is still unanswered.
    EXPECT_FALSE(RoomNameRequest(ask)) << "one name request at a time";

    // The name reply names the user everywhere; the next name is asked.
    EXPECT_EQ(Feed(Chat(5, "hello all"), true, text), RoomSound);
    // User 5 spoke before being named, so the line is stored with an empty name. The same line
    // reads "Anna" after the reply, so the reply must also go back over lines already written.
    EXPECT_STREQ(Last().name, "");
    Bytes name{7, 0, 0, 0};
    PutU32(name, 5);
    Bytes n(24, 0);
    std::memcpy(n.data(), "Anna", 4);
    name.insert(name.end(), n.begin(), n.end());
    EXPECT_EQ(Feed(name, true, text), RoomNothing);
    EXPECT_STREQ(Last().name, "Anna");
    EXPECT_STREQ(RoomUserName(5), "Anna");
    ASSERT_TRUE(RoomNameRequest(ask));
    EXPECT_EQ(ask[4], 6);

    Feed(Chat(6, "/ME waves"), true, text);
    // The command is recognised in capitals too, and it is removed from the text that is kept.
    EXPECT_EQ(Last().type, RoomAction);
    EXPECT_STREQ(Last().text, "waves");
    Feed(Kind8(3, 7), true, text);
    EXPECT_STREQ(Last().text, "entered the room");
    // A 12-byte departure notice: kind, one more byte, then the host's port and address and the
    // user's id. It takes user 7, who had just entered, out of the list again, so the count
    // returns to 2.
    Bytes going{6, 1};
    PutU16(going, 63392);
    PutU32(going, 0x7F000001u);
    PutU32(going, 7);
    Feed(going, true, text);
    EXPECT_STREQ(Last().text, "is making her way to ^LFar Host^8");
    EXPECT_EQ(Room.userCount, 2);

    // A text without a user: a room text inside, the status outside.
    EXPECT_EQ(Feed(Chat(0, "Server restarts soon", 68), false, text), RoomStatusText);
    EXPECT_STREQ(text, "Server restarts soon");
    // Besides an unknown kind and a wrong size, these cover an entry notice that arrives while
    // outside the room. The 32 bytes of 'x' have the size of a name reply but not its kind, and
    // are passed on as an error text.
    struct Bad {
        Bytes b;
        bool active;
        const char* text;
    } bad[] = {{Kind8(9, 1), true, "Unexpected meeting packet"},
               {Kind8(3, 1), false, "Unexpected reply"},
               {Bytes(33, 0), true, "Unexpected size packet"},
               {Bytes(32, 'x'), true, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"}};
    for (const Bad& c : bad) {
        EXPECT_EQ(Feed(c.b, c.active, text), RoomError) << c.text;
        EXPECT_STREQ(text, c.text);
    }
}

// Names the master gave before come from the user-name cache, so only the
// unknown ones are asked for; a name the master gives goes into the cache
// once.
TEST(MeetingRoom, KnownNamesComeFromTheCacheAndNewOnesGoIntoIt) {
    RoomInit();
    UserNames = UserNameCache{};
    AddUserName(5, "Anna");
    // Adding Anna may have set the flag, so it is cleared to make sure that Bert's arrival is what
    // sets it later.
    UserNames.added = false;
    char text[96];
    Feed(Users({5, 6}), true, text);
    EXPECT_STREQ(RoomUserName(5), "Anna");
    Feed(Kind8(3, 8), true, text);
    EXPECT_STREQ(RoomUserName(8), "");
    uint8_t ask[8];
    ASSERT_TRUE(RoomNameRequest(ask));
    EXPECT_EQ(ask[4], 6) << "the cached name is not asked for";

    Feed(NameReply(6, "Bert"), true, text);
    ASSERT_NE(FindUserName(6), nullptr);
    EXPECT_STREQ(FindUserName(6)->name, "Bert");
    EXPECT_TRUE(UserNames.added) << "the next save writes it";
    Feed(NameReply(6, "Bert"), true, text);
    Feed(NameReply(5, "Anna"), true, text);
    Feed(NameReply(9, ""), true, text);
    EXPECT_EQ(UserNames.records.size(), 2u) << "known ids and empty names are not added again";

    // A user who comes back later is named from the cache at once.
    RoomRemoveUser(6);
    Feed(Kind8(3, 6), true, text);
    EXPECT_STREQ(RoomUserName(6), "Bert");
    EXPECT_STREQ(Last().name, "Bert");
    // The cache is global, so it is emptied to keep these names out of later tests.
    UserNames = UserNameCache{};
}

// A page is a 4-byte head and 24 entries of 8 bytes, 196 bytes in all. First is 9 on the page that
// starts a list and 0 on one that continues it, and more is 1 while further pages follow. Each
// entry is the user's id, car and lap with two spare bytes.
Bytes HostUsers(uint8_t first, uint8_t length, uint8_t qualify, uint8_t more,
                std::initializer_list<std::array<uint32_t, 3>> users) {
    Bytes b{first, length, qualify, more};
    for (const auto& u : users) {
        PutU32(b, u[0]);
        b.push_back(uint8_t(u[1]));
        b.push_back(uint8_t(u[2]));
        b.push_back(0);
        b.push_back(0);
    }
    b.resize(196, 0);
    return b;
}

// Who is on a host: asked by its address, taken in pages, named from the
// cache or by the master, and drawn under the host's name and race length.
TEST(MeetingRoom, AHostsUsersComeInPagesAndAreNamed) {
    RoomInit();
    UserNames = UserNameCache{};
    AddUserName(11, "Roomy");
    uint8_t ask[8];
    RoomAskHostUsers(0x7F000001u, 63392, "Far Host", ask);
    // Port and address go out low byte first: 63392 is 0xF7A0, sent as A0 F7.
    EXPECT_EQ(Bytes(ask, ask + 8), (Bytes{8, 0, 0xA0, 0xF7, 1, 0, 0, 0x7F}));
    char text[96];
    EXPECT_EQ(Feed(HostUsers(9, 5, 0, 1, {{11, 0, 6}, {0, 3, 3}, {77, 20, 0}}), true, text),
              RoomNothing);
    EXPECT_EQ(Room.host.count, 2) << "an empty entry is passed over";
    EXPECT_FALSE(RoomNameRequest(ask)) << "names are asked once the list is whole";
    Feed(HostUsers(0, 5, 0, 0, {{78, 1, 2}}), true, text);
    EXPECT_TRUE(Room.host.complete);
    ASSERT_TRUE(RoomNameRequest(ask));
    // User 11 was named from the cache, so the first name asked for is 77.
    EXPECT_EQ(ask[4], 77);
    Feed(NameReply(77, "Racy"), true, text);
    ASSERT_TRUE(RoomNameRequest(ask));
    EXPECT_EQ(ask[4], 78);

    char lines[7][160];
    // One title line and one for each of the three users. Car 20 on lap 0 shows the bare name, and
    // user 78, whose name has not come yet, shows as "?".
    ASSERT_EQ(FormatHostUsers(lines), 4);
    EXPECT_STREQ(lines[0], "^LFar Host^8 : race 5 laps (Connections : 3)");
    EXPECT_EQ(std::string(lines[1]), std::string("Roomy ^6(") + CarNameTable[0].code + "-L6)")
        << "more laps than the race: finished";
    EXPECT_STREQ(lines[2], "Racy");
    EXPECT_EQ(std::string(lines[3]), std::string("? ^3(") + CarNameTable[1].code + "-L2)");

    // A new list (first byte 9) replaces the old; in qualifying every user
    // keeps the plain colour; users past the limit are dropped.
    Feed(HostUsers(9, 5, 10, 1, {{11, 0, 9}}), true, text);
    ASSERT_EQ(FormatHostUsers(lines), 2);
    EXPECT_STREQ(lines[0], "^LFar Host^8 : qual 10 mins (Connections : 1)");
    // Lap 9 is above the length of 5, which in a race would give the finished colour seen earlier.
    EXPECT_EQ(std::string(lines[1]), std::string("Roomy ^3(") + CarNameTable[0].code + "-L9)");
    // Three full pages offer 72 entries. The first sends 9 to drop the old list and the others
    // send 0 to add to it.
    for (int page = 0; page < 3; ++page) {
        Bytes b = HostUsers(page == 0 ? 9 : 0, 5, 0, 1, {});
        // Writes the low byte of each entry's id, at offset 4 + 8 * i. Entries with id 0 would be
        // passed over.
        for (int i = 0; i < 24; ++i) b[size_t(4 + 8 * i)] = uint8_t(100 + i);
        Feed(b, true, text);
    }
    EXPECT_EQ(Room.host.count, kRoomHostUsers);
    ASSERT_EQ(FormatHostUsers(lines), 7) << "the users spread over at most 6 lines";
    RoomForgetHostUsers();
    EXPECT_EQ(FormatHostUsers(lines), 0);
    UserNames = UserNameCache{};
}

TEST(MeetingRoom, TheRoomKeepsItsLimits) {
    RoomInit();
    // The room holds 32 users, so the last round evicts user 1, and that writes a leaving line
    // just as a real departure would.
    for (uint32_t id = 1; id <= 33; ++id) RoomAddUser(id, "u");
    EXPECT_EQ(Room.userCount, 32);
    EXPECT_EQ(Room.users[0].id, 2u) << "the 33rd pushes out the first";
    EXPECT_STREQ(Last().text, "left the room");
    EXPECT_EQ(Last().id, 1u);
    // The lines are numbered from 0, so after 61 of them the 60 that are kept run from "1" to
    // "60".
    for (int i = 0; i < 61; ++i) RoomAddChatLine(0, RoomText, std::to_string(i).c_str());
    EXPECT_STREQ(Room.lines[0].text, "1") << "the 61st line drops the oldest";
    EXPECT_STREQ(Last().text, "60");

    uint8_t out[100];
    // The message takes the smallest of three sizes, 28, 68 or 100, that holds the 4-byte head,
    // the text and its terminator. With 23 characters it needs exactly 28, with 24 it moves up to
    // 68, and 64 characters no longer fit in 68.
    EXPECT_EQ(BuildRoomChat(std::string(23, 'a').c_str(), out), 28);
    EXPECT_EQ(BuildRoomChat(std::string(24, 'a').c_str(), out), 68);
    EXPECT_EQ(BuildRoomChat(std::string(64, 'a').c_str(), out), 100);
    EXPECT_EQ(BuildRoomChat("  hi  ", out), 28);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 4)), "hi");
    // The longest message leaves 96 bytes for text, so 200 characters are cut to 95 and the
    // terminator.
    EXPECT_EQ(BuildRoomChat(std::string(200, 'b').c_str(), out), 100);
    EXPECT_EQ(out[99], 0) << "the text ends inside the message";
}

} // namespace
