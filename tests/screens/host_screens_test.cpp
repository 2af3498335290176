// The host's screens without drawing: the upload budget of the host options,
// the ban editor's time-left texts, length steps and pages, the connection
// list over the race view, and the Start New Host form with its registration
// against a fake master on loopback.

#include "screens/host_screens.h"
#include "screens/screens.h"

#include "../net/fake_master.h"
#include "core/base/config.h"
#include "core/base/host_rules.h"
#include "core/base/input.h"
#include "core/base/packet_types.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "net/master_link.h"
#include "net/net.h"
#include "net/session.h"
#include "net/transport.h"
#include "race/race_net.h"
#include "race/race_record.h"
#include "ui/dialogs.h"
#include "ui/ui_fixture.h"
#include "vehicle/car.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(UploadBudgetTable, CarsAndBytesFollowTheLimits) {
    struct Case {
        int type;
        float custom;
        int pps, maxConns, maxCars, hostCars, guestCars;
        bool dedicated;
        int cars;
        float available, required;
        bool enough;
    } cases[] = {
        // 8 guests of 1 car, 1 host car, 12 at most, 6 per second: 64 cars
        // of 576 bytes, 36.0 KB/s against the 1m/256 cable's 32.0.
        {2, 0, 6, 9, 12, 1, 1, false, 64, 32.0f, 36.0f, false},
        // The race's limit caps the guests' cars: 3 of 8 guests' cars fit.
        {2, 0, 6, 9, 4, 1, 1, false, 8 + 3 * 7, 32.0f, 29 * 576 / 1024.0f, true},
        // A dedicated host sends no car of its own.
        {1, 0, 4, 4, 4, 1, 1, true, 0 + 3 * 2, 16.0f, 6 * 384 / 1024.0f, true},
        // The 56k modem: 33.6 kbit/s.
        {0, 0, 4, 4, 4, 1, 1, false, 9, 4301 / 1024.0f, 9 * 384 / 1024.0f, true},
        {3, 1000, 12, 49, 32, 3, 3, false, 3 * 48 + 29 * 47, 125.0f, 1507 * 1152 / 1024.0f, false},
    };
    for (const Case& c : cases) {
        UploadBudget b = ComputeUploadBudget(c.type, c.custom, c.pps, c.maxConns, c.maxCars,
                                             c.hostCars, c.guestCars, c.dedicated);
        SCOPED_TRACE(c.cars);
        EXPECT_EQ(b.status, 0);
        EXPECT_EQ(b.cars, c.cars);
        EXPECT_FLOAT_EQ(b.bytesPerCar, float(c.pps * 96));
        EXPECT_NEAR(b.availableKBs, c.available, 0.001f);
        EXPECT_NEAR(b.requiredKBs, c.required, 0.001f);
        EXPECT_EQ(b.enough, c.enough);
    }
    EXPECT_EQ(ComputeUploadBudget(3, 10, 6, 9, 12, 1, 1, false).status, 1);
    EXPECT_EQ(ComputeUploadBudget(3, 16, 6, 9, 12, 1, 1, false).status, 0);
    EXPECT_EQ(ComputeUploadBudget(3, 8192, 6, 9, 12, 1, 1, false).status, 0);
    EXPECT_EQ(ComputeUploadBudget(3, 8193, 6, 9, 12, 1, 1, false).status, 2);
}

constexpr uint64_t kHour = 36000000000ull;
constexpr uint64_t kMinute = 600000000ull;

std::string TimeLeft(uint64_t made, uint32_t hours, uint64_t now) {
    char text[32];
    FormatBanTimeLeft(text, sizeof text, made, hours, now);
    return text;
}

TEST(BanEditor, TimeLeftTexts) {
    const uint64_t now = 1000000 * kHour;
    EXPECT_EQ(TimeLeft(now - 10 * kHour, 36, now), "1 day 2:00");
    EXPECT_EQ(TimeLeft(now, 12, now), "12:00");
    EXPECT_EQ(TimeLeft(now - 5 * kMinute, 1, now), "0:55");
    EXPECT_EQ(TimeLeft(now, 0, now), "0:00");
    EXPECT_EQ(TimeLeft(now - 13 * kHour, 12, now), "0:00"); // past its end
    EXPECT_EQ(TimeLeft(now, 24 * 3 + 5, now), "3 days 5:00");
    EXPECT_EQ(TimeLeft(now, 24 * 1000, now), "999 days 0:00");
    EXPECT_EQ(TimeLeft(now, 24 * 1500 + 7, now), "999 days 7:00");
}

TEST(BanEditor, LengthStepsAndPages) {
    EXPECT_EQ(BanLengthStep(12, false, false), 0u);
    EXPECT_EQ(BanLengthStep(12, false, true), 11u);
    EXPECT_EQ(BanLengthStep(0, false, true), 0u);
    EXPECT_EQ(BanLengthStep(12, true, false), 36u);
    EXPECT_EQ(BanLengthStep(12, true, true), 13u);

    // 61 bans: the second page holds only the 61st.
    EXPECT_EQ(BanPageStep(0, 61, true), 60);
    EXPECT_EQ(BanPageStep(60, 61, true), 60);
    EXPECT_EQ(BanPageStep(60, 61, false), 0);
    EXPECT_EQ(BanPageStep(0, 61, false), 0);
    EXPECT_EQ(BanPageStep(0, 60, true), 0);
    EXPECT_EQ(BanPageStep(60, 400, true), 120);
}

} // namespace

namespace {

// The Start New Host form driven through its start button as a click would.
class HostForm : public UiTest {
protected:
    ConfigSettings saved = Config;
    void SetUp() override {
        UiTest::SetUp();
        MessageDialog = MessageBoxDialog{};
        InitScreen(&parent, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
        host = CreateHostScreen(&parent, false);
        ASSERT_NE(host, nullptr);
        parent.child = host;
    }
    void TearDown() override {
        if (host->alive) {
            CloseScreen(host);
            Frame();
        }
        Config = saved;
    }
    void Frame() {
        ButtonsResetInput();
        host->frame(host);
    }
    // Presses start; gives the box's text ("" when none opened).
    std::string Start() {
        Frame();
        for (int i = 0; i < Buttons.count; ++i) {
            const ButtonRecord& r = Buttons.records[i];
            if (r.callback && uintptr_t(r.text.p) >= 65536 &&
                std::strcmp(r.text.Text(), "start") == 0)
                r.callback(r.context, 0, r.value.i);
        }
        if (!host->child) return "";
        std::string text = MessageDialog.line1;
        return text;
    }
    Screen parent;
    Screen* host = nullptr;
};

TEST_F(HostForm, StartRefusesAnIncompleteFormAndClosingGivesTheInputBack) {
    struct Case {
        const char* name;
        int cars, guestCars, hostCars;
        const char* box;
    } cases[] = {
        {"", 0xFFFFF, 1, 1, "Host name must not be empty"},
        {"Host", 0, 1, 1, "At least one car model must be allowed"},
        {"Host", 0xFFFFF, 0, 0, "Host or guest drivers must be allowed"},
    };
    Config.modemType = 2; // a budget that suffices: no question first
    Config.maxConns = 2;
    for (const Case& c : cases) {
        BoundedCopy(Config.gameName, c.name, sizeof Config.gameName);
        Config.mpRules = c.cars;
        Config.carsPerGuest = c.guestCars;
        Config.carsPerHost = c.hostCars;
        EXPECT_EQ(Start(), c.box);
        EXPECT_FALSE(SessionIsOnline());
        CloseScreen(host->child);
        RunScreenChild(host);
    }
    // A box left open when the screen closes: the input goes to the parent,
    // not to the closed screen.
    Config.gameName[0] = 0;
    ASSERT_EQ(Start(), "Host name must not be empty");
    CloseScreen(host);
    Frame();
    EXPECT_EQ(Input.screen, &parent);
}

// An internet host registers with the master before it goes online; a
// refusal shows the master's answer and leaves the form.
TEST_F(HostForm, AnInternetHostGoesOnlineOnlyOnceTheMasterRegisteredIt) {
    FakeMaster master;
    Config.modemType = 2;
    Config.maxConns = 2;
    Config.connToMaster = 1;
    Config.mpRules = 0xFFFFF;
    Config.carsPerGuest = Config.carsPerHost = 1;
    BoundedCopy(Config.gameName, "Reg Host", sizeof Config.gameName);
    BoundedCopy(Config.gamePort, "0", sizeof Config.gamePort);
    EXPECT_EQ(Start(), "");
    Frame(); // no master server is set
    ASSERT_NE(host->child, nullptr);
    EXPECT_STREQ(MessageDialog.line1, "Could not resolve address of master server");
    EXPECT_FALSE(SessionIsOnline());
    CloseScreen(host->child);
    RunScreenChild(host);

    std::strcpy(Config.masterServer, "127.0.0.1");
    Config.masterPort = master.port;
    struct Case {
        Bytes reply;
        const char* box; ///< null: registered
    } cases[] = {{{1, 0, 0, 0}, "Host name is already in use"}, {{0, 0, 0, 0}, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box ? c.box : "registered");
        Start();
        auto frame = [this] {
            if (host->alive) Frame();
        };
        ASSERT_TRUE(master.Accept(frame));
        ASSERT_TRUE(master.Read(frame));
        EXPECT_TRUE(host->alive) << "waiting for the master's answer";
        EXPECT_EQ(host->child, nullptr);
        master.Send(c.reply);
        for (int i = 0; i < 5000 && host->alive && !host->child; ++i) {
            Frame();
            platform::SleepMs(1);
        }
        if (c.box) {
            ASSERT_NE(host->child, nullptr);
            EXPECT_STREQ(MessageDialog.line1, c.box);
            EXPECT_FALSE(SessionIsOnline());
            EXPECT_FALSE(Master.connected);
            CloseScreen(host->child);
            RunScreenChild(host);
        } else {
            EXPECT_FALSE(host->alive) << "registered: the screen closed";
            EXPECT_TRUE(SessionIsOnline());
            EXPECT_TRUE(Master.registered);
            Frame();
        }
    }
    StopNetwork();
    NetSessionReset();
    Config.masterServer[0] = 0;
}

// A guest (connection 1, driving) sees the host (driving, it sent its
// setup) and a guest without a car. Rows: the name, "T" where a car can change
// hands, "S"/"SS" for setups, the state word. A hand-over waits for a
// finished pit stop; it sends the car's timing, then the offer.
class ConnectionList : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        NetSessionClear(Session, 3, 1, 0);
        Session.online = true;
        const char* names[] = {"Hosty", "Me", "Pal"};
        for (int c = 0; c < 3; ++c) std::strcpy(Session.conns[c].name, names[c]);
        savedPlayer = Player;
        std::strcpy(Player.name, "Me"); // the own user name
        Session.conns[0].setupReceived = 1;
        race = InitRace();
        for (int c : {0, 1}) {
            PlayerInfo info{};
            info.id = uint8_t(10 + c);
            info.connection = uint8_t(c);
            info.type = c == 1 ? PlayerLocalDriver : PlayerRemoteDriver;
            race->slots[NewPlayerSlot(*race, info)].car = ConstructCar();
        }
        saved = RaceNet;
        queued = &packets;
        RaceNet.queuePacket = [](const uint8_t* p, int n) { queued->emplace_back(p, p + n); };
        notices = &said;
        Ui.notice = [](const char* text) { notices->push_back(text); };
        InitScreen(&screen, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
        SetAllowedCars(AllCarsMask, HostFlagVote); // the host allows votes
    }
    void TearDown() override {
        ResetHostRules();
        FreeRace(race);
        RaceNet = saved;
        Ui.notice = nullptr;
        Player = savedPlayer;
        NetSessionClear(Session, 1, 0, 0);
        Session.online = false;
    }
    // Each row's cells after the header, "|" between cells.
    std::string Cells() {
        ButtonsResetInput();
        DrawConnectionList(&screen, true);
        std::string out;
        for (int i = 1; i < Buttons.count; ++i) out += std::string(Text(Buttons.records[i])) + "|";
        return out;
    }
    static const char* Text(const ButtonRecord& b) { return b.text.p ? b.text.Text() : ""; }
    void Click(int index) {
        const ButtonRecord& b = Buttons.records[index];
        ASSERT_NE(b.callback, nullptr);
        b.callback(b.context, 1, b.value.i);
    }
    int Index(const char* text, int nth = 0) {
        for (int i = 0; i < Buttons.count; ++i)
            if (std::strcmp(Text(Buttons.records[i]), text) == 0 && nth-- == 0) return i;
        return -1;
    }

    static inline std::vector<std::vector<uint8_t>>* queued = nullptr;
    static inline std::vector<std::string>* notices = nullptr;
    std::vector<std::vector<uint8_t>> packets;
    std::vector<std::string> said;
    RaceNetServices saved;
    PlayerIdentity savedPlayer;
    RaceRecord* race = nullptr;
    Screen screen;
};

TEST_F(ConnectionList, RowsOfferTheDriversActions) {
    // The host allows votes: a guest gets kick and ban for another guest.
    EXPECT_EQ(Cells(), "Hosty|S|S|W|Me|W|Pal|kick|ban|T|SS||");
    Click(Index("T"));
    EXPECT_TRUE(packets.empty());
    EXPECT_EQ(said,
              std::vector<std::string>{"You can only change drivers when a pit stop is finished"});
    race->slots[1].car->driver.pitLaneState = 4;
    Click(Index("T"));
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0][0], FrameCarTiming);
    EXPECT_EQ(packets[0][1], 11);
    EXPECT_EQ(packets[1], (std::vector<uint8_t>{FrameTakeOver, 2, 2, 0}));
    // Offered: "T" waits for the answer.
    race->slots[1].car->pendingPit[0] = 2;
    Cells();
    EXPECT_EQ(Buttons.records[Index("T")].callback, nullptr);
    packets.clear();
    Click(Index("SS"));
    EXPECT_EQ(packets, (std::vector<std::vector<uint8_t>>{{FrameSetupSent, 2, 0, 0}}));
    EXPECT_EQ(said.back(), "Sent setup");
}

// The passive list (a race joined under way catching up behind the wait
// overlay): the names only, nothing to click.
TEST_F(ConnectionList, ThePassiveListShowsOnlyTheNames) {
    ButtonsResetInput();
    DrawConnectionList(nullptr, true);
    std::string names;
    for (int i = 1; i < Buttons.count; ++i) {
        names += std::string(Text(Buttons.records[i])) + "|";
        EXPECT_EQ(Buttons.records[i].callback, nullptr) << i;
    }
    EXPECT_EQ(names, "Hosty|Me|Pal|");
}

} // namespace
