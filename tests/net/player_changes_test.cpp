// A driver's changes from the options pages go to every peer as packets:
// a rename with its refusals, and the per-player packets that name only
// the sender's own players.
#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "core/base/game_state.h"
#include "core/base/packet_types.h"
#include "core/base/player_profile.h"
#include "core/base/ui_hooks.h"
#include "net/net.h"
#include "net/packets.h"
#include "net/player_changes.h"
#include "net/session.h"
#include "race/race_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

class PlayerChanges : public ::testing::Test {
protected:
    void SetUp() override {
        savedPlayer = Player;
        savedProfile = PlayerProfile;
        Timing = FrameTiming{};
        GameMode = GameNone;
        std::memset(&Player, 0, sizeof Player);
        std::strcpy(Player.name, "Old");
        InstallSessionHandlers();
        NetSessionReset();
        race = InitRace();
        PlayerInfo me{};
        FillLocalPlayerInfo(me, nullptr);
        me.id = 1;
        AddPlayer(*race, me);
        // Another connection's driver (set in place: without a track the
        // race takes one player).
        RaceEntry& other = race->slots[race->playerCount++];
        std::strcpy(other.info.name, "Taken");
        other.info.type = PlayerRemoteDriver;
        other.info.connection = 1;
        other.info.id = 2;
        Lines().clear();
        Ui.message = [](const char* text, int) { Lines().push_back(text); };
    }
    void TearDown() override {
        FreeRace(race);
        Ui.message = nullptr;
        Player = savedPlayer;
        PlayerProfile = savedProfile;
        NetSessionReset();
        // The handlers go with the test: later tests expect none.
        std::fill(std::begin(FramePacketHandlers), std::end(FramePacketHandlers), nullptr);
        std::fill(std::begin(ImmediatePacketHandlers), std::end(ImmediatePacketHandlers), nullptr);
    }
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> lines;
        return lines;
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) {
            Timing.clock += 10;
            NetSessionLobbyFrame();
        }
    }
    PlayerIdentity savedPlayer;
    PlayerProfileData savedProfile;
    RaceRecord* race = nullptr;
};

TEST_F(PlayerChanges, ANewNameAndHelmetReachTheRaceThroughTheSession) {
    std::strcpy(Player.name, "Taken");
    EXPECT_FALSE(SendPlayerChanges());
    EXPECT_EQ(Lines(), std::vector<std::string>{"Can't have the same name as another driver"});
    std::strcpy(Player.name, "New");
    std::strcpy(PlayerProfile.helmetSkin, "HP1_RED");
    PlayerProfile.driverFigure = 7;
    ASSERT_TRUE(SendPlayerChanges());
    EXPECT_STREQ(race->slots[0].info.name, "Old") << "not before the next net frame";
    Steps(2);
    EXPECT_STREQ(Session.conns[0].name, "New");
    EXPECT_STREQ(race->slots[0].info.name, "New");
    EXPECT_STREQ(race->slots[0].info.helmetSkin, "HP1_RED");
    EXPECT_EQ(race->slots[0].info.figure, 7);
    EXPECT_EQ(Lines().back(), "Old^8 renamed to New");
}

// Packets that name another connection's player change nothing; a helmet
// skin that could leave the skins folder is the plain paint.
TEST_F(PlayerChanges, PacketsNamingAnotherConnectionsPlayerArePassedOver) {
    const uint8_t model[4] = {FrameDriverModel, 1, 9, 0};
    HandleGamePacket(1, model, 4);
    EXPECT_NE(race->slots[0].info.figure, 9);
    HandleGamePacket(0, model, 4);
    EXPECT_EQ(race->slots[0].info.figure, 9);
    uint8_t helmet[24] = {FrameHelmetSkin, 1, 0, 0, 1};
    std::strcpy(reinterpret_cast<char*>(helmet + 8), "..\\..\\cfg");
    HandleGamePacket(0, helmet, 24);
    EXPECT_STREQ(race->slots[0].info.helmetSkin, "");
}

} // namespace
