/*
 * Checks the path of a car choice from a player or a computer driver to the grid. A player's car
 * info is packed into bytes and unpacked into a slot, which must take it whole or stay untouched.
 * The filled slots are then held against the configuration and the number of places. For a
 * computer driver the choice has two stages: a plan made from options and names, then a car info
 * filled in from that plan. Config and RaceNet are globals shared by the tests, so whoever changes
 * them must put them back.
 */
#include "core/base/car_table.h"
#include "core/base/config.h"
#include "core/base/packet_types.h"
#include "race/car_choice.h"
#include "race/race_net.h"
#include "race/race_record.h"
#include "vehicle/default_car_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The values are marks to be found again after a round trip. The byte at colour[40] lies beyond
// the 16 bytes of the colour name, so a copy of the name alone would lose it.
RaceEntry PlayerWithCar() {
    RaceEntry e;
    std::strcpy(e.info.name, "Driver");
    e.info.id = 7;
    e.carInfo.skinStamp = 12345;
    std::strcpy(e.carInfo.carName, CarNameTable[0].fullName);
    std::strcpy(reinterpret_cast<char*>(e.carInfo.colour), "DEFAULT");
    e.carInfo.colour[40] = 0x5A;
    e.carInfo.setup.brakeBalance = 63;
    e.carInfo.setup.axles[1].pressureLeft = 210;
    e.carInfoState = 1;
    return e;
}

TEST(CarChoice, CarInfoTravelsWithItsSetupEnciphered) {
    const RaceEntry sent = PlayerWithCar();
    uint8_t packet[CarInfoPacketSize];
    PackPlayerCarInfo(sent, 0xC0FFEE, packet);
    EXPECT_EQ(packet[0], FrameCarInfo);
    EXPECT_EQ(packet[1], 7);
    // The key travels low byte first: 0xC0FFEE is EE, FF, C0 in bytes 4 to 6.
    EXPECT_EQ(packet[4] | packet[5] << 8 | packet[6] << 16, 0xC0FFEE);
    EXPECT_NE(std::memcmp(packet + 92, &sent.carInfo.setup, sizeof(CarSetup)), 0)
        << "the setup block is not plain";
    // The receiver's slot of the same player takes it back whole.
    RaceEntry got = PlayerWithCar();
    // Emptied first, so that what matches below can only have come from the packet.
    got.carInfo = CarInfo{};
    ASSERT_TRUE(UnpackPlayerCarInfo(got, packet, sizeof packet));
    EXPECT_EQ(std::memcmp(&got.carInfo, &sent.carInfo, sizeof(CarInfo)), 0);
    EXPECT_EQ(got.carInfoState & 1, 0);
    // Another player's key does not give the setup back.
    RaceEntry other = PlayerWithCar();
    // Only the id differs from the sender's, so the setup's cipher depends on it. Unpacking still
    // succeeds: a wrong id shows in the setup bytes, not in the result.
    other.info.id = 8;
    ASSERT_TRUE(UnpackPlayerCarInfo(other, packet, sizeof packet));
    EXPECT_NE(std::memcmp(&other.carInfo.setup, &sent.carInfo.setup, sizeof(CarSetup)), 0);
}

TEST(CarChoice, NamesThatCannotBecomePathsAreRefused) {
    const struct {
        const char* car;
        const char* colour;
        bool taken;
    } cases[] = {
        {nullptr, "DEFAULT", true},      {nullptr, "", true},
        {nullptr, "red_2.v1", true},     {"No Such Car", "DEFAULT", false},
        {nullptr, "..\\..\\cfg", false}, {nullptr, "a/b", false},
        {nullptr, "x..y", false},
    };
    for (const auto& c : cases) {
        RaceEntry e = PlayerWithCar();
        if (c.car) std::strcpy(e.carInfo.carName, c.car);
        // Clears the name's 16 bytes, so that a shorter name leaves no tail of "DEFAULT" in the
        // packet.
        std::memset(e.carInfo.colour, 0, 16);
        std::strcpy(reinterpret_cast<char*>(e.carInfo.colour), c.colour);
        uint8_t packet[CarInfoPacketSize];
        PackPlayerCarInfo(e, 1, packet);
        RaceEntry slot = PlayerWithCar();
        // The packet carries 12345 here, so a -1 that survives shows that nothing was written
        // before the refusal.
        slot.carInfo.skinStamp = -1;
        EXPECT_EQ(UnpackPlayerCarInfo(slot, packet, sizeof packet), c.taken) << c.colour;
        if (!c.taken) {
            EXPECT_EQ(slot.carInfo.skinStamp, -1) << "a refused packet changed the slot";
        }
    }
    // A car name without its terminator is cut to 31 characters.
    RaceEntry e = PlayerWithCar();
    uint8_t packet[CarInfoPacketSize];
    PackPlayerCarInfo(e, 1, packet);
    // Fills the whole car name field, leaving no zero byte to end it.
    std::memset(packet + 12, 'A', 32);
    EXPECT_FALSE(UnpackPlayerCarInfo(e, packet, sizeof packet));
    EXPECT_FALSE(UnpackPlayerCarInfo(e, packet, CarInfoPacketSize - 1));
}

class GridCheck : public ::testing::Test {
protected:
    void SetUp() override {
        savedConfig = Config;
        race = InitRace();
        RaceNet = {};
        // The lambda captures nothing, so it logs to a static list, which outlives each test and
        // has to be cleared here. Only the packet's type byte is kept.
        RaceNet.queuePacket = [](const uint8_t* p, int) { Queued().push_back(p[0]); };
        Queued().clear();
    }
    void TearDown() override {
        FreeRace(race);
        RaceNet = {};
        Config = savedConfig;
    }
    static std::vector<int>& Queued() {
        static std::vector<int> queued;
        return queued;
    }
    // Appends a player to the grid; the count is raised first, so ids start at 1. Tyre types 6 and
    // 7 both count as rallycross and 0 as road: with rallycrossAxles 1 only axle 0 gets a
    // rallycross type, with 2 both do.
    RaceEntry& Add(uint8_t type, int rallycrossAxles) {
        RaceEntry& e = race->slots[race->playerCount++];
        e.info.type = type;
        e.info.id = uint8_t(race->playerCount);
        std::strcpy(e.carInfo.carName, CarNameTable[0].fullName);
        e.carInfo.setup.axles[0].tyreType = rallycrossAxles >= 1 ? 6 : 0;
        e.carInfo.setup.axles[1].tyreType = rallycrossAxles >= 2 ? 7 : 0;
        return e;
    }
    ConfigSettings savedConfig;
    RaceRecord* race = nullptr;
};

TEST_F(GridCheck, TyresAgainstTheConfigurationAndAGridTooLarge) {
    Add(PlayerLocalDriver, 2);
    EXPECT_EQ(CheckGridCarsOn(*race, 12, false), GridRallycrossTyres);
    race->slots[0].carInfo.setup.axles[1].tyreType = 0;
    EXPECT_EQ(CheckGridCarsOn(*race, 12, false), GridOk) << "one axle only";
    EXPECT_EQ(CheckGridCarsOn(*race, 12, true), GridOk) << "one rallycross axle is enough";
    race->slots[0].carInfo.setup.axles[0].tyreType = 0;
    EXPECT_EQ(CheckGridCarsOn(*race, 12, true), GridRoadTyres);
    // A remote driver is not checked; an AI choosing its own setup is told to.
    Add(PlayerRemoteDriver, 2);
    // The remote driver just added has rallycross tyres on both axles, which would fail a local
    // driver on this road configuration.
    Add(PlayerLocalAi, 1);
    Config.aiUsePlySetup = 0;
    EXPECT_EQ(CheckGridCarsOn(*race, 12, false), GridOk);
    // The log was last cleared in SetUp, so the single entry also shows that the earlier checks
    // queued nothing.
    EXPECT_EQ(Queued(), std::vector<int>{FrameCarInfoReset});
    // Thirteen players on twelve places: nobody is left.
    while (race->playerCount < 13) Add(PlayerRemoteDriver, 0);
    EXPECT_EQ(CheckGridCarsOn(*race, 12, false), GridTooLarge);
    EXPECT_EQ(race->playerCount, 0);
}

// The computer driver's colours come from a colour file named as the driver
// when there is one and the name fits a colour name; its setup is the
// rallycross one on a rallycross configuration; on the player's car the
// "AI Use Ply" options take the player's own.
TEST(AiCarChoice, PlanByOptionsNameAndConfiguration) {
    const ConfigSettings saved = Config;
    const char* car = CarNameTable[0].fullName;
    // Reports a colour file for every name that does not begin with N, so "Nofile" is the one
    // driver without a file.
    auto exists = [](const char*, const char* name) { return name[0] != 'N'; };
    const struct {
        const char* driver;
        bool ownCar, rallycross;
        int usePlySetup, usePlyColours;
        bool playerSetup, playerColours;
        // A colourIndex of -1 means the colour file named in colourName; otherwise it is the 5
        // passed in. A 15-character name still fits with its terminator in 16 bytes, one of 16
        // does not.
        int setupIndex, colourIndex;
    } cases[] = {
        {"Alder", false, false, 1, 1, false, false, 0, -1},
        {"Alder", false, true, 0, 0, false, false, 1, -1},
        {"Nofile", false, false, 0, 0, false, false, 0, 5},
        {"Fifteen chars15", false, false, 0, 0, false, false, 0, -1},
        {"Sixteen chars 16", false, false, 0, 0, false, false, 0, 5},
        {"../Alder", false, false, 0, 0, false, false, 0, 5},
        {"Alder", true, false, 1, 1, true, true, 0, 5},
        {"Alder", true, true, 1, 0, true, false, 1, -1},
        {"Alder", true, false, 0, 1, false, true, 0, 5},
    };
    for (const auto& c : cases) {
        Config.aiUsePlySetup = c.usePlySetup;
        Config.aiUsePlyColours = c.usePlyColours;
        const AiCarPlan plan = PlanAiCarInfo(5, c.driver, car, c.ownCar, c.rallycross, exists);
        SCOPED_TRACE(c.driver);
        EXPECT_EQ(plan.playerSetup, c.playerSetup);
        EXPECT_EQ(plan.playerColours, c.playerColours);
        EXPECT_EQ(plan.setupIndex, c.setupIndex);
        EXPECT_EQ(plan.colourIndex, c.colourIndex);
        EXPECT_STREQ(plan.colourName, c.colourIndex < 0 ? c.driver : "");
    }
    // The checks above are EXPECTs, which let the test run on, so this line is reached; a failed
    // ASSERT would return before it.
    Config = saved;
}

TEST(AiCarChoice, TheCarInfoTakesTheBuiltInSetsOrThePlayersOwn) {
    DefaultCarData data;
    ASSERT_TRUE(data.Enter());
    const char* name = CarNameTable[0].fullName;
    Car* car = CreateCarFromFile(CarShortName(name));
    ASSERT_NE(car, nullptr);
    ASSERT_FALSE(car->colours.empty());
    ASSERT_FALSE(car->setups.empty());
    CarInfo player{};
    std::strcpy(player.carName, name);
    std::strcpy(reinterpret_cast<char*>(player.colour), "mine");
    player.setup.brakeBalance = 77;

    AiCarPlan plan;
    plan.setupIndex = 99; // beyond the car's setups: the first
    // Unlike the setup, a colour index past the end wraps: with 3 colours, 4 gives colour 1; with
    // a single colour, 2 gives colour 0.
    plan.colourIndex = int(car->colours.size()) + 1;
    CarInfo info{};
    ASSERT_TRUE(ChooseAiCarInfo(info, plan, name, &player));
    EXPECT_STREQ(info.carName, name);
    EXPECT_EQ(std::memcmp(&info.setup, &car->setups[0].setup, sizeof info.setup), 0);
    const size_t colour = car->colours.size() > 1 ? 1 : 0;
    EXPECT_EQ(std::memcmp(info.colour, &car->colours[colour], sizeof info.colour), 0);

    // Both indices are still out of range, but the player's own sets now take precedence over
    // them.
    plan.playerSetup = plan.playerColours = true;
    ASSERT_TRUE(ChooseAiCarInfo(info, plan, name, &player));
    EXPECT_EQ(info.setup.brakeBalance, 77);
    EXPECT_STREQ(reinterpret_cast<const char*>(info.colour), "mine");
    EXPECT_FALSE(ChooseAiCarInfo(info, plan, "No Such Car", &player));
    // The car was created after Enter, so it goes before Leave.
    DestroyCar(car);
    data.Leave();
}

} // namespace
