/*
 * Runs a race of computer drivers, or one driver's hot laps, without a display and gathers figures
 * about how they drove. RunAIRace loads the site, fills the grid and steps the game until the race
 * is over or its time is up. Packets that the race queues go into the global Queued instead of a
 * network, and HandleQueued feeds them back before the next step. After each step Count compares
 * the cars with the road and with each other, and CountOvertakes samples the order at intervals.
 * The globals CurrentWorld, RaceNet and CurrentRace are in use meanwhile, so runs cannot overlap.
 */
#include "airace.h"

#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "core/base/packet_types.h"
#include "core/base/race_random.h"
#include "core/base/text.h"
#include "race/ai_driver.h"
#include "race/game_session.h"
#include "race/race_net.h"
#include "race/race_packets.h"
#include "race/race_record.h"
#include "race/race_rules.h"
#include "vehicle/car.h"
#include "vehicle/car_checksums.h"
#include "world/track_path.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// The offset of a car across its path node, metres right of the centre.
float Across(const PathNode& n, const Car& car) {
    // Positions are 16.16 fixed point; they become doubles before the subtraction, so a large
    // distance cannot overflow. With direction (0, 1), a car 2 m further along x gives +2.
    double ox = (double(car.position.x) - n.position.x) / 65536;
    double oy = (double(car.position.y) - n.position.y) / 65536;
    return float(ox * n.direction[1] - oy * n.direction[0]);
}

// A slot without a car does not hold up the end, and a computer driver that has stopped for good
// counts like a finisher. With no cars at all the answer is true.
bool RaceOver(const RaceRecord& race) {
    for (int i = 0; i < race.playerCount; ++i) {
        const RaceEntry& e = race.slots[i];
        if (e.car && !e.car->progress.finished && !(e.ai && e.ai->mode == AIStoppedMode))
            return false;
    }
    return true;
}

// Counts events, not steps: off and touching keep the state of the step before, so a car that
// stays off the road for 300 steps adds one. The caller must keep both between calls, off with one
// byte per slot and touching with n * n bytes.
void Count(const RaceRecord& race, const TrackPath& path, std::vector<uint8_t>& off,
           std::vector<uint8_t>& touching, AIRaceFigures& f) {
    const int n = race.playerCount;
    for (int i = 0; i < n; ++i) {
        const Car* car = race.slots[i].car;
        // Without a path node there is no road to compare with, so the car's flags keep their last
        // values.
        if (!car || car->follower.node < 0) continue;
        const PathNode& node = path.nodes[size_t(car->follower.node)];
        float x = Across(node, *car), w = race.slots[i].view.halfWidth;
        // Half a metre of grace on each side: with a half width of 0.9 and roadRight 5, the car is
        // outside once its centre is more than 4.6 m to the right.
        bool outside = x - w < node.roadLeft - 0.5f || x + w > node.roadRight + 0.5f;
        if (outside && !off[size_t(i)]) f.leftRoad += 1;
        off[size_t(i)] = outside;
        for (int j = i + 1; j < n; ++j) {
            const Car* other = race.slots[j].car;
            if (!other) continue;
            double dx = (double(other->position.x) - car->position.x) / 65536;
            double dy = (double(other->position.y) - car->position.y) / 65536;
            double reach = w + race.slots[j].view.halfWidth;
            double length = std::max(race.slots[i].view.frontLimit, race.slots[j].view.frontLimit);
            // Two cars touch when their bodies' boxes overlap across and along.
            const Matrix3& m = car->orientation;
            // The gap is projected on the axes of the first car; the heading of the other car
            // plays no part. Half widths of 0.9 each make a touch possible below 1.71 m across.
            double along = dx * m.m[0][1] + dy * m.m[1][1];
            double across = dx * m.m[0][0] + dy * m.m[1][0];
            bool touch = std::fabs(across) < reach * 0.95 && std::fabs(along) < length * 1.9;
            // The inner loop starts at i + 1, so a pair has one cell, in the row of its lower
            // slot, and is counted once.
            uint8_t& t = touching[size_t(i * n + j)];
            if (touch && !t) f.contacts += 1;
            t = touch;
        }
    }
}

// Pairs of cars whose order changed since the last sort: the one behind
// went ahead. `place` keeps each slot's place from one sort to the next.
int CountOvertakes(const RaceRecord& race, std::vector<int>& place) {
    // Places are looked up by slot. If places {0, 1} become {1, 0}, slot 1 has passed slot 0 and
    // one pass is counted; a car that gains two places counts two. The first call finds place
    // filled with -1 and counts nothing. An unlisted slot would get -1 and seem to lead, so the
    // caller waits until positionCount equals the number of players.
    const int n = race.positionCount;
    std::vector<int> now(place.size(), -1);
    for (int p = 0; p < n; ++p) now[race.positions[p]] = p;
    int passes = 0;
    for (size_t a = 0; a < now.size(); ++a)
        for (size_t b = 0; b < now.size(); ++b)
            if (place[a] >= 0 && place[b] >= 0 && place[a] > place[b] && now[a] < now[b])
                passes += 1;
    place = now;
    return passes;
}

// The offline session of one connection: what the race queues in a step
// (laps, penalties, car resets) is handled before the next.
std::vector<std::vector<uint8_t>> Queued;

// The swap empties Queued first, so a handler may queue more packets without disturbing this loop;
// those wait for the next call. Reading p[0] needs a byte to be there, which the queuePacket hook
// ensures by dropping empty packets.
void HandleQueued() {
    std::vector<std::vector<uint8_t>> now;
    now.swap(Queued);
    for (const std::vector<uint8_t>& p : now) {
        const int n = int(p.size());
        switch (p[0]) {
        case FrameRaceControl:
            OnRaceControlPacket(p.data(), n, 0);
            break;
        case FrameLap:
            OnLapPacket(p.data(), n, 0);
            break;
        case FramePenalty:
            OnPenaltyPacket(p.data(), n, 0);
            break;
        case FrameTimePenalty:
            OnTimePenaltyPacket(p.data(), n, 0);
            break;
        case FrameRaceFlag:
            OnRaceFlagPacket(p.data(), n, 0);
            break;
        case FrameImpact:
            OnImpactPacket(p.data(), n, 0);
            break;
        case FrameCarReset:
            OnCarResetPacket(p.data(), n, 0);
            break;
        case FrameStartSeed:
            OnStartSeedPacket(p.data(), n, 0);
            break;
        default:
            break;
        }
    }
}

} // namespace

// A failure is told in error. A site that loads but is no circuit returns with loaded set, looped
// false and no error, and nothing is raced.
AIRaceFigures RunAIRace(const AIRaceSettings& s) {
    AIRaceFigures f;
    TrackWorld* world = NewWorld();
    if (OpenTrackWorld(world, s.site, s.code, 0, 0, s.config, s.reversed, 0) != 1) {
        f.error = "cannot open the site";
        DeleteWorld(world);
        return f;
    }
    while (!LoadTrackWorldStep(world)) {
    }
    if (world->failed || !world->routeInfo) {
        f.error = world->failed ? "the site does not load" : "no route";
        DeleteWorld(world);
        return f;
    }
    f.loaded = true;
    CurrentWorld = world;
    const TrackPath& path = *world->routeInfo;
    // Distances run from the lap line round to it again: the largest is the lap.
    for (const PathNode& node : path.nodes)
        f.lengthMetres = std::max(f.lengthMetres, node.distance);
    f.looped = (path.flags & PathClosed) != 0;
    if (!f.looped) { // laps are only raced round a circuit
        CurrentWorld = nullptr;
        DeleteWorld(world);
        return f;
    }
    Timing.seed = s.seed;
    Config.skillLevel = AISkillLevels - 1;
    RaceRecord& race = *InitRace();
    BoundedCopy(race.trackName, world->longName, sizeof race.trackName);
    race.wind = 0;
    SetRaceLength(race, s.hotLap ? 0 : s.laps);
    race.flyingStart = s.hotLap ? 1 : 0;
    // The grid is the smallest of the wish, the site's start positions and the player limit: 30
    // cars on a site with 20 positions give at most 20.
    int cars = s.hotLap ? 1 : std::min(s.cars, std::min(StartPositionCount(world), MaxRacePlayers));
    for (int i = 0; i < cars; ++i) {
        PlayerInfo info{};
        info.type = s.hotLap ? PlayerLocalDriver : PlayerLocalAi;
        info.id = uint8_t(i + 1);
        info.controlFlags = 0x200;
        info.strategy[0] = 100;
        std::snprintf(info.name, sizeof info.name, "AI %d", i + 1);
        int slot = NewPlayerSlot(race, info);
        if (slot < 0 || !ApplyCarChoice(race.slots[slot].carInfo, s.car)) {
            // The error keeps StartGame from being called, while the clean-up at the end still
            // runs.
            f.error = "cannot make the grid";
            break;
        }
    }
    RaceControl.kind = SessionRace;
    // The services are replaced before StartGame, so that packets queued during the start are
    // caught too; the saved set goes back at the end.
    const RaceNetServices savedNet = RaceNet;
    RaceNet = RaceNetServices{};
    Queued.clear();
    RaceNet.queuePacket = [](const uint8_t* p, int size) {
        // The bytes are copied, as the packet is handled later than this call.
        if (size > 0) Queued.emplace_back(p, p + size);
    };
    GameSession* game = f.error.empty() ? StartGame(nullptr, 0, 0) : nullptr;
    if (game && s.hotLap) {
        // The computer driver drives the local driver's car.
        RaceEntry& e = race.slots[0];
        e.ai = AIDriverConstruct(AISkillLevels - 1);
        if (e.ai && e.car) {
            AIDriverStart(*e.ai, *e.car, e.car->progress.onGrid ? 0 : 1);
            // No start lights go green in a hot-lap session: the driver sets
            // off a second after the car is placed.
            if (e.ai->mode == AIStartWaitMode) e.ai->delay = 100;
        }
    }
    if (game) {
        f.cars = race.playerCount;
        const int n = race.playerCount;
        std::vector<uint8_t> off(size_t(n), 0), touching(size_t(n * n), 0);
        std::vector<int> laps(size_t(n), 0);
        f.carBestLaps.assign(size_t(n), 0);
        // A step is a hundredth of a second: a countdown of 5 and 60 seconds of racing stop the
        // loop at step 6500 at the latest.
        uint32_t last = uint32_t(race.countdown) * 100 + uint32_t(s.seconds) * 100;
        std::vector<int> place(size_t(n), -1); // place in the race order by slot
        while (race.step < last && !RaceOver(race)) {
            HandleQueued();
            GameStep(*game, 1, 0);
            Count(race, path, off, touching, f);
            // The order is sampled every 128 steps, so a place lost and regained between two
            // samples is not counted.
            if ((race.step & 127) == 0 && race.positionCount == n)
                f.overtakes += CountOvertakes(race, place);
            for (int i = 0; i < n; ++i) {
                const Car* car = race.slots[i].car;
                // A changed lap count marks the step in which lastTime is new. Zero means no lap
                // yet, so the first time is taken whatever it is.
                if (!car || car->progress.lapsDone == laps[size_t(i)]) continue;
                laps[size_t(i)] = car->progress.lapsDone;
                uint32_t t = uint32_t(car->progress.lastTime);
                if (f.bestLap == 0 || t < f.bestLap) f.bestLap = t;
                uint32_t& own = f.carBestLaps[size_t(i)];
                if (own == 0 || t < own) own = t;
            }
        }
        f.endStep = race.step;
        // Each checksum is mixed in by xor and multiply, so the slot order matters as well as the
        // values; two runs can be compared by this one number.
        uint64_t h = 14695981039346656037ull;
        for (int i = 0; i < n; ++i) {
            const RaceEntry& e = race.slots[i];
            if (!e.car) continue;
            const CarRaceProgress& p = e.car->progress;
            f.lapsCompleted += p.lapsDone;
            if (p.finished) f.finished += 1;
            if (e.ai) f.recoveries += int(e.ai->recoveries);
            CarChecks c;
            ComputeCarChecksums(*e.car, c);
            for (uint32_t v : {c.body, c.wheels, c.engine, c.progress})
                h = (h ^ v) * 1099511628211ull;
        }
        f.stateHash = h;
        f.bestHotLap = race.hotLapMode ? race.hotLap.bestLapNumber : 0;
        EndGame();
        GameFrame(*game);
    }
    // Reached with or without a game. Packets left from the last step are dropped, and the race
    // goes before the world it ran on.
    Queued.clear();
    RaceNet = savedNet;
    FreeRace(CurrentRace);
    ResetRaceControl();
    CurrentWorld = nullptr;
    DeleteWorld(world);
    return f;
}
