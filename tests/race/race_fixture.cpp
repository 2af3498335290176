/*
 * Runs a whole race in one process over a fake lock-step session. Packets the race queues are held
 * in Net and handed to their handlers at the next net frame, ahead of the session logic. RunFrames
 * moves the game clock on, and from that clock the fake session works out how many 10 ms net
 * frames are due. A test loads a track, then makes the race, which copies the track's name, and
 * then starts it; TearDown clears the hooks again.
 */
#include "race_fixture.h"

#include "core/base/config.h"
#include "core/base/packet_types.h"
#include "core/base/race_random.h"
#include "race/grid_packets.h"
#include "race/layout_net.h"
#include "race/race_join.h"
#include "race/race_rules.h"

#include <algorithm>
#include <cstring>

FakeSession Net;
ControlScript RaceSession::script;

namespace {

// The first byte picks the handler, so a packet must not be empty. Types without a case are
// dropped silently.
void Dispatch(int connection, const std::vector<uint8_t>& p) {
    switch (p[0]) {
    case FrameRaceControl:
        OnRaceControlPacket(p.data(), int(p.size()), connection);
        break;
    case FrameSplit:
        OnSplitPacket(p.data(), int(p.size()), connection);
        break;
    case FrameLap:
        OnLapPacket(p.data(), int(p.size()), connection);
        break;
    case FramePenalty:
        OnPenaltyPacket(p.data(), int(p.size()), connection);
        break;
    case FrameTimePenalty:
        OnTimePenaltyPacket(p.data(), int(p.size()), connection);
        break;
    case FrameRaceFlag:
        OnRaceFlagPacket(p.data(), int(p.size()), connection);
        break;
    case FrameImpact:
        OnImpactPacket(p.data(), int(p.size()), connection);
        break;
    case FrameCarReset:
        OnCarResetPacket(p.data(), int(p.size()), connection);
        break;
    case FrameResetRefused:
        OnResetRefusedPacket(p.data(), int(p.size()), connection);
        break;
    case FramePitPlan:
        OnPitPlanPacket(p.data(), int(p.size()), connection);
        break;
    case FramePitStop:
        OnPitStopPacket(p.data(), int(p.size()), connection);
        break;
    case FramePitStopTimes:
        OnPitWorkPacket(p.data(), int(p.size()), connection);
        break;
    case FrameCarSetup:
        OnCarSetupPacket(p.data(), int(p.size()), connection);
        break;
    case FrameInCarAdjust:
        OnInCarAdjustPacket(p.data(), int(p.size()), connection);
        break;
    case FrameView:
        OnViewPacket(p.data(), int(p.size()), connection);
        break;
    case FrameTakeOver:
        OnTakeOverPacket(p.data(), int(p.size()), connection);
        break;
    case FrameStartSeed:
        OnStartSeedPacket(p.data(), int(p.size()), connection);
        break;
    case FramePits:
        if (CurrentGame) ApplyPitsPacket(*CurrentGame, connection);
        break;
    case FrameNewPlayer:
        OnNewPlayerPacket(p.data(), int(p.size()), connection);
        break;
    case FrameCarInfo:
        OnCarInfoPacket(p.data(), int(p.size()), connection);
        break;
    case FrameLayoutEdit:
        OnLayoutEditPacket(p.data(), int(p.size()), connection);
        break;
    case FrameGridOrder:
        OnGridOrderPacket(p.data(), int(p.size()), connection);
        break;
    default:
        break;
    }
}

std::vector<std::string>* messageSink = nullptr;

} // namespace

// The hooks work on the global Net rather than on this object; those not set here keep the
// defaults of RaceNetServices.
void FakeSession::Install() {
    RaceNet = RaceNetServices{};
    RaceNet.gameFrame = [] { Net.GameFrame(); };
    // Unlike queued, sent is not emptied by a net frame, so tests can count packets afterwards.
    // Its key needs two bytes in each packet.
    RaceNet.queuePacket = [](const uint8_t* p, int size) {
        Net.queued.emplace_back(p, p + size);
        Net.sent.push_back(std::to_string(p[0]) + ":" + std::to_string(p[1]));
    };
    RaceNet.netStep = [] { return Net.netStep; };
    RaceNet.delayStart = [](uint32_t ms) { Net.start += ms; };
    RaceNet.sessionStart = [] { return Net.start; };
    RaceNet.online = [] { return Net.online; };
    RaceNet.isHost = [] { return Net.host; };
    RaceNet.connectionCount = [] { return Net.connections; };
    RaceNet.ownConnection = [] { return 0; };
    RaceNet.actionVote = [](int c) { return Net.votes[c]; };
    RaceNet.setActionVote = [](int c, uint8_t v) { Net.votes[c] = v; };
    RaceNet.connectionName = [](int c) {
        static const char* const names[] = {"Host", "Ann", "Bob", "Cy", "Di", "Ed", "Flo", "Gus"};
        return names[c];
    };
    RaceNet.connectionId = [](int c) { return c; };
    RaceNet.connectionIndex = [](int id) { return id >= 0 && id < Net.connections ? id : -1; };
    RaceNet.sendToHost = [](const uint8_t* p, int size) { Net.toHost.emplace_back(p, p + size); };
    RaceNet.sendToConnection = [](int c, const uint8_t* p, int size) {
        Net.toConnection.push_back({c, std::vector<uint8_t>(p, p + size)});
    };
    RaceNet.broadcast = [](const uint8_t* p, int size) { Net.broadcast.emplace_back(p, p + size); };
    RaceNet.removeConnection = [](int c, bool ban) { Net.removed.push_back({c, ban}); };
}

// The swap comes first because a handler may queue packets itself: these wait in queued for the
// next frame instead of growing the list being walked. Queued packets count as coming from
// connection 0 and precede the injected ones.
void FakeSession::NetFrame(int last, int remaining) {
    applying.swap(queued);
    queued.clear();
    for (const auto& p : applying) Dispatch(0, p);
    for (const auto& [c, p] : injected) Dispatch(c, p);
    applying.clear();
    injected.clear();
    netStep += 1;
    SessionNetFrameDone();
    SessionGameStep(last, remaining);
}

// With the clock at 1030, start at 1000 and netStep 0, three frames are due: last is 0, 0, 1 and
// remaining 3, 2, 1. A single due frame gets last 2. A clock before start gives target 0 instead
// of an unsigned wrap, and the loop stops once a frame ends the game.
void FakeSession::GameFrame() {
    uint32_t target = Timing.clock > start ? (Timing.clock - start) / 10 : 0;
    bool first = true;
    while (netStep < target && CurrentGame && GameMode != GameNone) {
        int remaining = int(target - netStep);
        NetFrame(remaining > 1 ? 0 : first ? 2 : 1, remaining);
        first = false;
    }
}

void RaceSession::SetUp() {
    ASSERT_TRUE(data.Enter());
    ResetGameState();
    ResetRaceControl();
    ResetHostRules();
    Timing = FrameTiming{};
    Timing.seed = 1234;
    Net = FakeSession{};
    Net.Install();
    messages.clear();
    messageSink = &messages;
    Ui.message = [](const char* text, int) { messageSink->push_back(text); };
    Ui.messageError = [](const char* text) { messageSink->push_back(text); };
    PlayerProfile.autoGearsMouseKb = 1;
    Config.controlType = 0;
    // The races here lay no rubber, so that the track state files stay as
    // the data builder wrote them; the rubber test lays its own.
    Config.updatePath = 0;
    // Nor do they record a replay: the working folder is the build's default
    // data folder, which every program test copies. The replay tests record
    // in a folder of their own.
    keptSprAutoSave = Config.sprAutoSave;
    Config.sprAutoSave = 0;
    std::memcpy(Player.name, "Tester", 7);
    script = [](uint32_t, uint16_t*) {};
    // script is looked up at each call, so a test may replace it after SetUp.
    UpdatePlayerControlsHook = [](PlayerInputState&, Car& car, int) {
        script(CurrentRace->step, car.controls);
    };
}

// The game closes first, since its last frame may still use the race and the world; the message
// hooks go before the sink they write to.
void RaceSession::TearDown() {
    EndAndClose();
    FreeRace(CurrentRace);
    CurrentWorld = nullptr;
    if (world) DeleteWorld(world);
    world = nullptr;
    GameServices = GameSessionServices{};
    RaceNet = RaceNetServices{};
    UpdatePlayerControlsHook = nullptr;
    Ui.message = nullptr;
    Ui.messageError = nullptr;
    messageSink = nullptr;
    ResetGameState();
    ResetRaceControl();
    ResetHostRules();
    Config.sprAutoSave = keptSprAutoSave;
    data.Leave();
}

// A failed assertion returns from this function only, so the caller runs on. The member already
// holds the world by then, and TearDown still deletes it.
void RaceSession::LoadTrack(const char* longName, const char* code, int config) {
    world = NewWorld();
    ASSERT_EQ(OpenTrackWorld(world, longName, code, 0, 0, config, 0, 0), 1);
    while (!LoadTrackWorldStep(world)) {
    }
    ASSERT_FALSE(world->failed);
    CurrentWorld = world;
}

// Slot i gets id i + 1, so three players have ids 1, 2 and 3: the first is the local player, the
// others are computer drivers with the same car.
RaceRecord& RaceSession::NewRace(const char* carName, int lengthCode, int players) {
    RaceRecord& race = *InitRace();
    std::strcpy(race.trackName, world ? world->longName : "");
    race.wind = 0;
    SetRaceLength(race, lengthCode);
    for (int i = 0; i < players; ++i) {
        PlayerInfo info;
        FillLocalPlayerInfo(info, nullptr);
        if (i > 0) {
            info.type = PlayerLocalAi;
            std::snprintf(info.name, sizeof info.name, "AI %d", i);
        }
        info.id = uint8_t(i + 1);
        int slot = NewPlayerSlot(race, info);
        EXPECT_EQ(slot, i);
        EXPECT_TRUE(ApplyCarChoice(race.slots[slot].carInfo, carName)) << carName;
    }
    return race;
}

GameSession* RaceSession::Start(int sessionKind) {
    RaceControl.kind = sessionKind;
    return StartGame(nullptr, 0, 0);
}

// At 20 ms two steps can fall due in one game frame, so the race may stop one step past the
// target.
void RaceSession::RunUntil(uint32_t step, int ms) {
    while (CurrentGame && CurrentRace->step < step) RunFrames(1, ms);
}

void RaceSession::RunFrames(int n, int ms) {
    for (int i = 0; i < n && CurrentGame; ++i) {
        Timing.clock += uint32_t(ms);
        Timing.gameMs = ms;
        Timing.realMs = ms;
        GameFrame(*CurrentGame);
    }
}

// EndGame must leave CurrentGame in place, as one more frame runs on it to finish the closing; the
// clock stands still for that frame.
void RaceSession::EndAndClose() {
    if (!CurrentGame) return;
    EndGame();
    GameFrame(*CurrentGame);
}

// Each car's hash is chained into the running one, so the order of the cars counts; a slot without
// a car is skipped.
uint64_t RaceCarStateHash(const RaceRecord& race) {
    uint64_t h = 14695981039346656037ull;
    for (int i = 0; i < race.playerCount; ++i)
        if (const Car* car = race.slots[i].car) {
            uint64_t c = CarStateHash(*car);
            h = HashBytes(h, &c, sizeof c);
        }
    return h;
}

void SkidPadDriver(uint32_t step, uint16_t* w) {
    // Outlives a run, so the rate is taken as 0 at the green light and a value left by an earlier
    // race has no effect.
    static float previous = 0;
    w[14] = 255;
    if (step < uint32_t(SkidPadGreen)) {
        w[0] = 0x8000, w[1] = 0, w[2] = 65535, w[3] = 0;
        return;
    }
    const Car& car = *CurrentRace->slots[0].car;
    float lateral = car.progress.lateralOffset;
    float rate = step == uint32_t(SkidPadGreen) ? 0.0f : (lateral - previous) * 100.0f;
    previous = lateral;
    // A constant lock for the circle, corrected by the offset and damped by its change per second:
    // a steady offset of 2 gives 2200 - 200 = 2000, a word of 34768. The clamp below keeps the
    // word within 20768 to 44768.
    float steer = 2200.0f - 100.0f * lateral - 300.0f * rate;
    w[0] = uint16_t(std::clamp(0x8000 + int(steer), 0x8000 - 12000, 0x8000 + 12000));
    w[1] = 20000;
    w[2] = 0;
    w[3] = step < uint32_t(SkidPadGreen) + 10 ? 1 : 0;
}
