#pragma once
// A race on a generated track from the default data folder, run the way the
// program runs it but without a display: the race record with the local
// player, StartGame, and game frames over a stand-in for the offline
// lock-step session: every packet the race queues comes back at the next net
// frame, then the session logic runs, then one race step. The player's
// control words come from a script by race step instead of the devices.

#include "core/base/frame_timing.h"
#include "core/base/player_profile.h"
#include "core/base/ui_hooks.h"
#include "race/game_session.h"
#include "race/race.h"
#include "race/race_net.h"
#include "race/race_packets.h"
#include "race/race_record.h"
#include "vehicle/default_car_data.h"
#include "vehicle/track_car_fixture.h"
#include "world/track_world.h"
#include "world/world.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// The offline session of one connection (or more, for the votes): packets
// queued in a net frame are handled at the next one, on every "peer" alike.
struct FakeSession {
    std::vector<std::vector<uint8_t>> queued, applying;
    std::vector<std::pair<int, std::vector<uint8_t>>> injected; ///< from other connections
    uint32_t netStep = 0;
    uint32_t start = 0; ///< game clock of net frame 0
    int connections = 1;
    bool online = false;
    bool host = true;
    uint8_t votes[8] = {};
    std::vector<std::string> sent; ///< "type:sub" of every packet queued
    // Immediate packets: to the host, to a connection, to everyone; and the
    // connections the host dropped (true: banned).
    std::vector<std::vector<uint8_t>> toHost, broadcast;
    std::vector<std::pair<int, std::vector<uint8_t>>> toConnection;
    std::vector<std::pair<int, bool>> removed;

    void Install();
    // The frames due at the game clock, each: its packets, the session
    // logic, one race step.
    void GameFrame();
    void NetFrame(int last, int remaining);
};
extern FakeSession Net;

// Control words of the own car by race step.
using ControlScript = std::function<void(uint32_t step, uint16_t* words)>;

class RaceSession : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    // Loads site longName configuration config (code: the site's two
    // letters) and makes the race record with the local player in car code.
    void LoadTrack(const char* longName, const char* code, int config);
    void LoadSkidPad() { LoadTrack("Pellard", "IJ", 2); }
    RaceRecord& NewRace(const char* carName, int lengthCode, int players = 1);
    GameSession* Start(int sessionKind = SessionRace);
    // Game frames of `ms` of game clock each until the race step reaches
    // step or the game ends.
    void RunUntil(uint32_t step, int ms = 20);
    // n game frames of ms each (while the game runs).
    void RunFrames(int n, int ms = 10);
    void EndAndClose();

    DefaultCarData data;
    TrackWorld* world = nullptr;
    std::vector<std::string> messages;
    static ControlScript script;

private:
    int keptSprAutoSave = 1;
};

// The moving state of every car of the race, in slot order.
uint64_t RaceCarStateHash(const RaceRecord& race);

// The skid pad of Pellard (configuration 2): a 60 m circle 40 m wide, with
// its finish line and two split lines; one player's green light comes at
// race step 800 (an 8 s countdown).
constexpr int SkidPadGreen = 800;
// A driver for it: brakes on the grid, first gear and a steady throttle at
// the green light, and a steering wheel that holds the car near the middle
// of the pad (the offset across the path is the one the race keeps).
void SkidPadDriver(uint32_t step, uint16_t* words);
