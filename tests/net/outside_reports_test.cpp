// The session's packets tell the programs outside what they changed, on
// every peer as the packet is applied: a connection added, a rename, the
// grid cleared, and the pit time and pit lane news of a car.
#include "core/base/config.h"
#include "core/base/game_state.h"
#include "core/base/packet.h"
#include "core/base/packet_types.h"
#include "net/net.h"
#include "net/packets.h"
#include "net/session.h"
#include "race/outside_reports.h"
#include "race/race_record.h"
#include "vehicle/car.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Holds its own copy of the report's text, so a row is still compared correctly once the packet is
// gone. Equality covers every field.
struct Told {
    OutsideEvent event;
    int entry;
    int32_t a, b;
    std::string text;
    bool operator==(const Told&) const = default;
};

// GoogleTest finds this by the argument's type and uses it when two lists differ; without it a
// failure would show raw bytes.
void PrintTo(const Told& t, std::ostream* out) {
    *out << "{event " << int(t.event) << ", entry " << t.entry << ", " << t.a << ", " << t.b
         << ", \"" << t.text << "\"}";
}

// Global because the hook captures nothing and needs somewhere to write.
std::vector<Told> told;

class OutsideReportsOfPackets : public ::testing::Test {
protected:
    // The hook is installed last, after the list is cleared, so reports made while the session and
    // race are being set up stay out of it.
    void SetUp() override {
        savedPlayer = Player;
        GameMode = GameNone;
        std::memset(&Player, 0, sizeof Player);
        std::strcpy(Player.name, "Hosty");
        InstallSessionHandlers();
        NetSessionReset();
        race = InitRace();
        // Two drivers of this connection with their cars (set in place:
        // without a track the race takes one player).
        for (int id : {5, 6}) {
            // The zeroed info leaves both drivers on connection 0, the one the packets come from.
            // Id 5 takes entry 0 and id 6 entry 1, as the rows expect.
            PlayerInfo info{};
            std::strcpy(info.name, id == 5 ? "Ann" : "Bob");
            info.id = uint8_t(id);
            race->slots[NewPlayerSlot(*race, info)].car = ConstructCar();
        }
        told.clear();
        OutsideReports.report = [](const OutsideReport& r) {
            // Takes 24 bytes whether or not a zero ends the text, so a hook's text must have that
            // many readable.
            told.push_back({r.event, r.entry, r.a, r.b, r.text ? std::string(r.text, 24) : ""});
            // Cuts the copy at its first zero. Otherwise "Renamed" would be 24 characters long and
            // differ from the expected seven.
            told.back().text.resize(std::strlen(told.back().text.c_str()));
        };
    }
    // The hooks go first, so freeing the race and resetting the session cannot report into the
    // list. The handler tables are global and would otherwise stay filled for later tests.
    void TearDown() override {
        OutsideReports = OutsideReportHooks{};
        FreeRace(race);
        Player = savedPlayer;
        NetSessionReset();
        std::fill(std::begin(FramePacketHandlers), std::end(FramePacketHandlers), nullptr);
        std::fill(std::begin(ImmediatePacketHandlers), std::end(ImmediatePacketHandlers), nullptr);
    }
    PlayerIdentity savedPlayer;
    RaceRecord* race = nullptr;
};

// The text's closing zero comes from the zero fill, so the text must be shorter than size minus
// at: "Renamed" fills bytes 4 to 10 and byte 11 ends it.
std::vector<uint8_t> Packet(std::initializer_list<uint8_t> head, int size, const char* text = "",
                            int at = 4) {
    std::vector<uint8_t> p(size_t(size), 0);
    std::copy(head.begin(), head.end(), p.begin());
    std::memcpy(p.data() + at, text, std::strlen(text));
    return p;
}

// In order on one peer: the grid is cleared last, as it takes the players.
TEST_F(OutsideReportsOfPackets, EachAppliedPacketTellsWhatItChanged) {
    const int32_t pitTime = 1234;
    std::vector<uint8_t> pitTimePacket = Packet({FramePitTime, 6}, 8);
    std::memcpy(pitTimePacket.data() + 4, &pitTime, 4);
    const uint8_t own = Session.conns[0].id;
    using E = OutsideEvent;
    // Rows build on each other: the repeated rename is silent because the row before already set
    // that name. Clearing the grid reports the players from the last to the first, 6 then 5.
    struct Row {
        const char* what;
        std::vector<uint8_t> packet;
        std::vector<Told> expected;
    } rows[] = {
        {"pit time", pitTimePacket, {{E::PitTime, 1, pitTime, 0, ""}}},
        {"pit lane fact", Packet({FramePitLane, 5, 3}, 4), {{E::PitLane, 0, 3, 0, ""}}},
        {"pit lane of no player", Packet({FramePitLane, 9, 3}, 4), {}},
        {"a new connection",
         Packet({FrameNewConnection, 7, 0}, 60, "Guesty"),
         {{E::NewConnection, -1, 1, 2, ""}}},
        {"a rename", Packet({FrameRename}, 36, "Renamed"), {{E::Rename, -1, own, 0, "Renamed"}}},
        {"the same name again", Packet({FrameRename}, 36, "Renamed"), {}},
        {"the grid cleared",
         Packet({FrameGridChange, 2}, 4),
         {{E::PlayerLeft, -1, 6, 0, ""},
          {E::PlayerLeft, -1, 5, 0, ""},
          {E::PlayersCleared, -1, 0, 0, ""}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        told.clear();
        HandleGamePacket(0, row.packet.data(), int(row.packet.size()));
        EXPECT_EQ(told, row.expected);
    }
    // Clearing the grid took the players but left the connection's record.
    EXPECT_STREQ(Session.conns[1].name, "Guesty");
}

} // namespace
