// The race start and the cars in the race.
#include "race/race_start.h"
#include "race/outside_reports.h"

#include "core/base/car_table.h"
#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "core/base/log.h"
#include "core/base/message_colours.h"
#include "core/base/packet_types.h"
#include "core/base/player_profile.h"
#include "core/base/race_random.h"
#include "core/base/small_files.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "race/ai_driver.h"
#include "race/car_choice.h"
#include "race/car_timing.h"
#include "race/game_session.h"
#include "race/lessons.h"
#include "race/master_reports.h"
#include "race/race_join.h"
#include "race/race_net.h"
#include "race/race_packets.h"
#include "race/race_record.h"
#include "race/race_rules.h"
#include "race/raf_recording.h"
#include "race/results.h"
#include "race/spr_replay.h"
#include "vehicle/car.h"
#include "vehicle/car_controls.h"
#include "vehicle/car_place.h"
#include "vehicle/car_step.h"
#include "vehicle/physics_track.h"
#include "vehicle/physics_world_track.h"
#include "world/layout_objects.h"
#include "world/map_squares.h"
#include "world/track_path.h"
#include "world/track_world.h"
#include "world/wind_lights.h"
#include "world/world.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Viewed-car priority of a slot: 4 a local driver, 3 a remote driver, 2 a
// local computer driver, 1 a remote one.
int ViewPriority(const PlayerInfo& info) {
    switch (info.type) {
    case PlayerLocalDriver:
        return 4;
    case PlayerRemoteDriver:
        return 3;
    case PlayerLocalAi:
        return 2;
    default:
        return 1;
    }
}

// The view a local driver gets: the in-car view, or the custom view when the
// "Driver Pos View" setting asks for it.
int AllowedDriverView() {
    return Config.driverPosView == 0 ? 3 : 4;
}

// Wind and start lights from the race, with the simulation generator seeded
// from a seed this start records (a replay brings its own); on a live online
// host the seed and the start's wind go to every peer.
void ResetRaceWind(RaceRecord& race, bool online, bool replay) {
    TrackWorld* w = CurrentWorld;
    if (!w) return;
    if (!replay) {
        // A live start draws a new seed, but the record keeps its low 16 bits only: 70000 is
        // stored as 4464. The generator is then seeded from the record, not from Timing.seed, so a
        // replay that brings the same 16 bits gets the same random sequence.
        Timing.seed = NextSeed(Timing.seed);
        race.seed = uint16_t(Timing.seed);
    }
    SeedRaceRandom(race.seed);
    WindRaceStart start{race.countdown, race.wind, online,
                        race.lengthCode != 0 && RaceControl.kind != SessionQualifying};
    ResetWind(w, &start);
    // The two floats are kept as their raw bits, so the wind strength and direction lose nothing
    // to rounding. They are read after ResetWind, which gets this start's wind.
    race.startValues[0] = std::bit_cast<uint32_t>(w->windBaseStrength);
    race.startValues[1] = std::bit_cast<uint32_t>(w->windBaseDirection);
    if (!online || !RaceIsHost()) return;
    // With no wind set, peers get the seed alone and a null in place of the start values.
    QueueStartSeed(race.seed, race.wind ? race.startValues : nullptr);
}

// The slot with a car that the view starts on: by priority, the first slot
// of the highest one.
int ChooseViewedSlot(const RaceRecord& race) {
    // The comparison below is strict, so the earlier slot wins a tie: priorities 2, 4, 4 give slot
    // 1. Slots without a car are passed over, and the result is -1 when no slot has one.
    int best = -1, bestPriority = 0;
    for (int i = 0; i < race.playerCount; ++i) {
        const RaceEntry& e = race.slots[i];
        if (!e.car) continue;
        int p = ViewPriority(e.info);
        if (p > bestPriority) best = i, bestPriority = p;
    }
    return best;
}

} // namespace

int StartCountdownSeconds(int players, bool online, int sessionKind, int lengthCode,
                          bool layoutStart) {
    if (layoutStart) return 6;
    // Integer division drops the odd player: 7 players wait 3 + 8 = 11 s offline and 3 + 12 = 15 s
    // online. Length code 0 is practice and falls through to 3 s.
    if (sessionKind != SessionQualifying && lengthCode != 0) return players / 2 + (online ? 12 : 8);
    return 3;
}

// The order matters: race state and countdown first, then wind and lights, which read the
// countdown, then the cars, then the view, which looks at the cars, and last the physics set,
// built from the cars as placed. CurrentRace must be set, as it is used without a check. With
// replay or restore set, values already in the record are kept where a fresh start would choose
// new ones.
void StartRace(GameSession& game, bool replay, bool restore, uint32_t startStep) {
    RaceRecord& race = *CurrentRace;
    bool online = RaceOnline();
    if (GameServices.menuOnTop && GameServices.menuOnTop()) {
        char text[64];
        std::snprintf(text, sizeof text, UiTexts[TX_3a_thexisst], SessionName());
        UiMessage(text, ColourInfo);
    }
    std::fill(std::begin(game.countdowns), std::end(game.countdowns), 0);
    RaceControl.falseStart = 0;
    // The rubber the last race laid is kept for the next load of the track.
    if (CurrentWorld && CurrentWorld->pathStateChanged) WriteTrackState(CurrentWorld);
    InitPointField();
    ResetRaceState(race, restore);
    RaceControl.action = ActionNone;
    RaceControl.actionCountdown = 0;
    for (int c = 0; c < RaceConnectionCount(); ++c)
        if (RaceNet.setActionVote) RaceNet.setActionVote(c, 0);
    if (online && !restore && RaceNet.startGameSteps) RaceNet.startGameSteps();
    // Set after ResetRaceState so that startStep stands whatever the reset does to the record, and
    // before the cars are placed, since PlaceCar copies the step into each car.
    race.step = startStep;

    TrackWorld* w = CurrentWorld;
    if (replay) {
        GameMode = GameReplay;
    } else {
        GameMode = GameLive;
        if (w) {
            // A live race records the track configuration in use. A replay skips this, so the
            // values its record brought are not overwritten.
            race.configuration = w->config;
            race.variant = w->reversed;
            race.lightScheme = w->scheme;
        }
        // A joined race keeps the countdown in its record; a new one computed from the local
        // player count could differ from the one the host started with.
        if (!restore)
            race.countdown = uint8_t(StartCountdownSeconds(
                race.playerCount, online, RaceControl.kind, race.lengthCode, false));
    }
    ResetRaceWind(race, online, replay);
    // A race joined under way: the start lights stand where the host's do;
    // past the start they are green, without starting the cars' clocks again.
    if (restore && w && !replay) {
        // A second is 100 steps and a step adds 10 to the light clock. With an 11 s countdown the
        // lights are green from step 1100, while at step 250 the clock is set to 2500.
        if (race.step >= uint32_t(race.countdown) * 100)
            StartLightsGreen(w, false);
        else
            w->startLightElapsed = race.step * 10;
    }
    game.replayView = replay ? 1 : 0;
    if (!replay) {
        TimeScale = 1.0f;
        // A replay that ended or was about to loop is over: the race is live.
        game.replayEnded = game.restartReplay = 0;
        if (game.testDrive) LogLine("Race : test drive from the replay's grid");
    }

    // Both pointers may refer to a car chosen for the previous start, so they are cleared before
    // the slots are searched again.
    game.ownCar = game.viewedCar = nullptr;
    // Practice and qualifying start in the pit lane, and so does a race session with length code
    // 0. Hot lap mode overrides this and puts the cars on the grid.
    bool fromPits = RaceControl.kind != SessionRace || race.lengthCode == 0;
    if (race.hotLapMode) fromPits = false;
    for (int i = 0; i < race.playerCount; ++i) {
        RaceEntry& e = race.slots[i];
        // A fresh start hands out grid places in slot order. On a restore the places and late
        // marks in the slots are kept, because PlaceCar below positions each car by its
        // startPosition.
        if (!restore) {
            e.info.startPosition = uint8_t(i);
            e.info.joinedLate = 0;
        }
        if (e.car) PlaceCar(game, i, fromPits, restore);
    }
    int viewed = ChooseViewedSlot(race);
    if (viewed >= 0) {
        RaceEntry& e = race.slots[viewed];
        game.viewedCar = e.car;
        // A local driver has the highest priority, so if one has a car it is the viewed one. Only
        // then, and outside a replay, is there an own car; in the other cases ownCar stays null
        // and view mode 2 is used.
        if (e.info.type == PlayerLocalDriver && !game.replayView) {
            game.ownCar = e.car;
            RaceView.viewMode = AllowedDriverView();
        } else {
            RaceView.viewMode = 2;
        }
    } else {
        RaceView.viewMode = 2;
    }
    RaceView.noCarInView = game.viewedCar == nullptr;

    RebuildPhysicsSet(game);
    LogPrintf("Race : %s start, %d players, countdown %d s, seed %u", SessionName(),
              race.playerCount, race.countdown, race.seed);
    std::fill(std::begin(game.raceFlags), std::end(game.raceFlags), 1);
    if (GameServices.clearEffects) GameServices.clearEffects();
    if (GameServices.buildSceneryFigures) GameServices.buildSceneryFigures();
    game.stepCount = 0;
    if (RaceControl.kind == SessionQualifying) RaceControl.qualifyingHeld = 1;
    ReportRaceStartToMaster(race, RaceControl.kind == SessionQualifying);
    // Recording begins only now, when the seed, the wind and the places of the cars are settled.
    // Online races and replays are not recorded here.
    if (!online && !replay && Config.sprAutoSave != 0) StartSprRecording(race);
    // A live race starts with empty check data, while a replay keeps what its record holds.
    if (!replay) race.replayCheck = ReplayCheckData{};
    ReportOutside(OutsideEvent::RaceStarted);
}

void PenaliseObjectHit(const FixedVector& point, float radius) {
    RaceRecord* race = CurrentRace;
    if (!race) return;
    int nearest = -1;
    double best = 0;
    for (int i = 0; i < race->playerCount; ++i) {
        const Car* car = race->slots[i].car;
        if (!car) continue;
        // Positions are 16.16 fixed point, so dividing by 65536 gives metres. The conversion to
        // double comes before the subtraction, which keeps two far-apart coordinates from
        // overflowing 32 bits.
        double dx = (double(car->position.x) - point.x) / 65536;
        double dy = (double(car->position.y) - point.y) / 65536;
        double dz = (double(car->position.z) - point.z) / 65536;
        double d = std::sqrt(dx * dx + dy * dy + dz * dz);
        // A car touches when the distance between centres is under the sum of the radii: an object
        // of 0.5 m and a car of 2.5 m touch below 3 m. On equal distances the lower slot stays the
        // nearest.
        if (d < radius + car->radius && (nearest < 0 || d < best)) nearest = i, best = d;
    }
    if (nearest < 0) return;
    const RaceEntry& e = race->slots[nearest];
    // If the nearest car is a computer's or a remote driver's, nothing is sent from here, and a
    // local driver who is touching but farther away does not pay instead.
    if (e.info.type != PlayerLocalDriver) return;
    if (e.car == GameViewedCar() && GameServices.beep) GameServices.beep(3);
    // The penalty is queued as a packet, not applied to the car here. It names the player by id,
    // not by slot.
    const uint8_t packet[TimePenaltyPacketSize] = {FrameTimePenalty, e.info.id, 2, 0};
    QueueRacePacket(packet, TimePenaltyPacketSize, true);
}

void PenaltyBeep(const Car& car, int kind) {
    // Cars are compared by address, so the beep sounds only for the very car in view.
    if (&car == GameViewedCar() && GameServices.beep) GameServices.beep(kind == 3 ? 4 : 3);
}

namespace {

// A knocked object woke: on a layout with its own start the car that hit it
// pays for it, and a hot lap that knocks one is not valid.
void ObjectWoke(const PhysicsObject& body) {
    RaceRecord* race = CurrentRace;
    if (!race) return;
    if (CurrentPhysicsScene.layoutRoute) PenaliseObjectHit(body.position, body.radius);
    InvalidateRaceHotLap(2);
}

} // namespace

void RebuildPhysicsSet(GameSession& game) {
    RaceRecord& race = *CurrentRace;
    // The active set and the scene are emptied before game.track is reset, because the scene holds
    // a raw pointer to the track that reset destroys. The set becomes active again only after the
    // track, hooks and car list are back in place.
    ClearActivePhysicsSet();
    CurrentPhysicsScene = PhysicsScene{};
    PhysicsSetInit(game.physics);
    game.track.reset();
    TrackWorld* w = CurrentWorld;
    if (w) {
        // The knockable objects stand where they were placed again.
        BuildObjectGrid(w);
        // The new track must exist before its movable bodies are built. Without a world,
        // game.track stays empty and the scene gets a null track.
        game.track = std::make_unique<WorldPhysicsTrack>(w);
        game.track->BuildMovableBodies();
    }
    CurrentPhysicsScene.track = game.track.get();
    CurrentPhysicsScene.hooks.carTouched = LessonCarTouched;
    CurrentPhysicsScene.hooks.objectWoke = ObjectWoke;
    CurrentPhysicsScene.hooks.wallHits = [](const PhysicsObject&) { InvalidateRaceHotLap(1); };
    // Clearing the scene above also wiped its car list, so the list is filled again here, from the
    // slots.
    RebuildSceneCars(game);
    CurrentPhysicsScene.raceStep = race.step;
    SetActivePhysicsSet(&game.physics);
    for (int i = 0; i < race.playerCount; ++i)
        if (Car* car = race.slots[i].car) PhysicsSetAdd(game.physics, car);
    FillCarViews(race);
}

void RebuildSceneCars(GameSession& game) {
    RaceRecord& race = *CurrentRace;
    // The whole array is cleared first, so places beyond the current player count do not keep cars
    // from an earlier, longer list.
    std::fill(std::begin(game.sceneCars), std::end(game.sceneCars), nullptr);
    for (int i = 0; i < race.playerCount; ++i) game.sceneCars[i] = race.slots[i].car;
    CurrentPhysicsScene.cars = game.sceneCars;
    // This counts slots, not cars: a slot without a car leaves a null in the list, so code that
    // walks it has to test each entry.
    CurrentPhysicsScene.carCount = race.playerCount;
}

void FillCarViews(RaceRecord& race) {
    for (int i = 0; i < race.playerCount; ++i) {
        RaceEntry& e = race.slots[i];
        if (!e.car) continue;
        CarFillViewState(*e.car, e.view);
        e.view.pathNode = e.car->follower.node;
    }
}

bool LoadPlayerCar(RaceEntry& e) {
    // An empty car name means there is nothing to load, so this returns quietly, without the
    // message and the cleared ready mark of a car that fails to load.
    if (!e.carInfo.carName[0]) return false;
    const char* code = CarShortName(e.carInfo.carName);
    CarReadOptions options;
    options.driverModel = e.info.figure;
    options.setupChoice = -1;
    options.setupRecord = &e.carInfo.setup;
    options.skinDate = e.carInfo.skinStamp;
    options.numberPlate = e.info.plate;
    ColourConfig colours;
    // The bytes are copied into a real ColourConfig before they are read as one. A colour with an
    // empty name leaves the options' own colour choice as it was.
    std::memcpy(&colours, e.carInfo.colour, sizeof colours);
    if (colours.name[0]) {
        options.colourChoice = -1;
        options.colourRecord = &colours;
    }
    Car* car = CreateCarFromFile(code ? code : e.carInfo.carName, options);
    if (!car) {
        char text[96];
        std::snprintf(text, sizeof text, UiTexts[TX_3a_noldxcar], NameForMessage(e.info.name));
        UiMessageError(text);
        // e.car is not touched on this path, and neither is the computer driver of the slot.
        if (CurrentRace) CurrentRace->ready = 0;
        return false;
    }
    bool remote = e.info.type == PlayerRemoteDriver || e.info.type == PlayerRemoteAi;
    if (remote) CarSetDriverless(*car);
    BoundedCopy(car->helmetSkin, e.info.helmetSkin, sizeof car->helmetSkin);
    car->helmetMinutes = e.info.helmetExists;
    e.car = car;
    if (e.info.type == PlayerLocalAi && CurrentRace) {
        // In a training lesson the computer drivers' skills fall by slot.
        int slot = int(&e - CurrentRace->slots);
        // The old driver is released before its pointer is overwritten. The slot number above
        // comes from pointer subtraction, so for a computer driver the entry must be an element of
        // CurrentRace->slots and not a copy.
        AIDriverDestruct(e.ai);
        e.ai = AIDriverConstruct(AISkillForSlot(*CurrentRace, slot, Lesson.state != 0));
        if (e.ai) e.ai->car = car;
    }
    SetCarPathUpdate(e);
    return true;
}

void SetCarPathUpdate(RaceEntry& e) {
    if (!e.car) return;
    e.car->progress.pathUpdate = 0;
    const TrackWorld* w = CurrentWorld;
    bool replayShown = CurrentGame && CurrentGame->replayView;
    // A setting of 2 lets all cars update the path; other non-zero values limit it to local
    // drivers. The flag was cleared first, so a car loses it when a condition no longer holds,
    // such as while a replay is shown.
    if (Config.updatePath && !replayShown && w && w->pathWithNodes &&
        (Config.updatePath == 2 || e.info.type == PlayerLocalDriver))
        e.car->progress.pathUpdate = 1;
}

namespace {

// A flying start: the car stands where the run-up to its first timed lap
// begins: at the last checkpoint of a layout route, else in the middle of
// the road at the track's own start node, facing along the path.
bool FlyingStartPlace(const TrackWorld* w, FixedVector& position, float& heading) {
    if (LayoutRoute.lineCount > 1) {
        const LayoutRouteLine& line = LayoutRoute.lines[LayoutRoute.lineCount - 1];
        position = line.centre;
        heading = std::atan2(-float(line.normal[0]), float(line.normal[1]));
        return true;
    }
    const TrackPath* path = w->routeInfo;
    // False leaves position and heading untouched, so the caller keeps the grid place it had
    // already worked out.
    if (!path || path->nodes.empty() || path->finishNode < 0) return false;
    const PathNode& n = path->nodes[size_t(path->finishNode) % path->nodes.size()];
    // Half the sum of the edge distances, along the right-hand axis.
    const double middle = (double(n.roadLeft) + n.roadRight) * 0.5 * 65536.0;
    // For a heading (dx, dy) the right-hand axis is (dy, -dx). With edges at -6 and 4 the middle
    // is -1 m, so on a path along +y the position moves 65536 units towards -x, the left.
    position = n.position;
    position.x += int32_t(std::lround(middle * n.direction[1]));
    position.y -= int32_t(std::lround(middle * n.direction[0]));
    // Heading 0 points along +y and turns positive to the left: direction (0, 1) gives 0 and (1,
    // 0) gives minus a quarter turn.
    heading = std::atan2(-n.direction[0], n.direction[1]);
    return true;
}

} // namespace

// Needs a loaded car in the slot, since e.car is used without a check. The place is worked out
// first, the car's state is reset next, and position, engine, progress and fuel are written after
// the reset so that it cannot undo them.
void PlaceCar(GameSession&, int slot, bool fromPits, bool restore) {
    RaceRecord& race = *CurrentRace;
    RaceEntry& e = race.slots[slot];
    Car& car = *e.car;
    const TrackWorld* w = CurrentWorld;
    car.stepCounter = race.step;
    PathFollowerReset(car.follower);
    int start = e.info.startPosition;
    FixedVector position{};
    float heading = 0;
    if (w && fromPits) {
        GetPitPosition(w, position, heading, start, &car.follower, false);
    } else if (w) {
        GetStartPosition(w, position, heading, start);
        // The grid place is recorded before a flying start may move the car, so startPositions
        // keeps the grid and not the run-up point. The test keeps a large start number from
        // writing past the array.
        if (start < MaxRacePlayers) race.startPositions[start] = position;
        // One point for every car would stack a field on itself: a flying
        // start places a driver alone on the track.
        if (race.flyingStart && race.playerCount == 1) FlyingStartPlace(w, position, heading);
        // A restored car skips this search, and with it the lane step below, which needs the node
        // the search finds.
        if (!restore) PathFollowerFindPosition(car.follower, position, true);
    }
    CarApplyPlayerControlFlags(car, e.info.controlFlags);
    CloseRafFile(car);
    CarResetState(car);
    car.position = position;
    PlaceCarOnTrack(car, heading, 1, 1);
    EngineStart(car.engine);
    car.progress.onGrid = fromPits ? 0 : 1;
    if (w && w->pathWithNodes && !restore && car.follower.node >= 0) {
        const PathNode& n = w->pathWithNodes->nodes[size_t(car.follower.node)];
        double dx = n.direction[0], dy = n.direction[1];
        // The subtraction is done in 64 bits, because two 32-bit coordinates far apart can differ
        // by more than 32 bits hold.
        double ox = (int64_t(car.position.x) - n.position.x) / 65536.0;
        double oy = (int64_t(car.position.y) - n.position.y) / 65536.0;
        double offset = ox * dy - oy * dx; // along the right-hand axis
        double width = n.roadRight - n.roadLeft;
        // The road is cut into eight lanes from left to right. With edges at -4 and 4 an offset of
        // 1 gives lane 5; the right edge itself gives 8 and is clamped to 7. A road without width
        // gives lane 0, which avoids dividing by zero.
        int lane = width > 0 ? int(std::floor((offset - n.roadLeft) * 8 / width)) : 0;
        car.progress.laneClass = uint8_t(std::clamp(lane, 0, 7));
    }
    // Once results exist the race is decided, so a car placed now counts as finished.
    if (race.resultCount > 0) car.progress.finished = 1;
    CarSetFuelPercent(car, e.info.strategy[0]);
    e.panels = CarPanelState{}; // the panels take the car as it is placed
    CarBodyAxes(car);
    car.driver.handbrake = 1.0f;
    CarClearStatus(car);
    if (e.ai) {
        AIDriverStart(*e.ai, car, fromPits ? 1 : 0);
        // The computer driver fills up for the race its line plans.
        int stints = 1;
        // Length code 0 has no lap count, so the plan is asked for with 0 laps.
        int laps = race.lengthCode ? LengthCodeLaps(race.lengthCode) : 0;
        bool garages = w && w->pitGarageCount > 0;
        int plan = AIFuelPlan(e.ai->line, laps, garages, AIMustPit(race), &stints);
        // Only a positive plan replaces the fuel set above. The strategy is changed along with the
        // tank, so a later placing that reads strategy[0] starts from the same percentage.
        if (plan > 0) {
            uint8_t strategy[4] = {uint8_t(plan), uint8_t(plan), 30, 1};
            std::memcpy(e.info.strategy, strategy, sizeof strategy);
            CarSetFuelPercent(car, plan);
        }
    }
}

void RemovePlayerCar(GameSession& game, int slot) {
    RaceRecord* race = CurrentRace;
    if (!race || slot < 0 || slot >= race->playerCount) return;
    RaceEntry& e = race->slots[slot];
    Car* car = e.car;
    if (!car) return;
    // The slot lets go of the car first and DestroyCar runs last; in between, the views, the
    // physics set and the scene list drop their pointers, so none of them is left with a destroyed
    // car.
    e.car = nullptr;
    if (RaceOnline() && RaceNet.setActionVote) RaceNet.setActionVote(e.info.connection, 0);
    if (game.ownCar == car) game.ownCar = nullptr;
    if (game.viewedCar == car) {
        // ownCar was cleared just above if it was this car, so the view falls back either to
        // another car or to none, and then to view mode 2.
        game.viewedCar = game.ownCar;
        if (!game.viewedCar) RaceView.viewMode = 2;
    }
    if (GameServices.releaseCars) GameServices.releaseCars();
    PhysicsSetRemove(game.physics, car);
    game.sceneCars[slot] = nullptr;
    if (RaceControl.kind == SessionRace) MarkResultsPending(*race);
    AIDriverDestruct(e.ai);
    e.ai = nullptr;
    DestroyCar(car);
}

void SendCarToPits(GameSession& game, int slot) {
    Car* car = CurrentRace->slots[slot].car;
    if (!car) return;
    // Placing resets the car; the laps it has done stay its own.
    CarRaceProgress progress = car->progress;
    PlaceCar(game, slot, true, false);
    // The whole struct is put back, so what PlaceCar wrote into it, such as onGrid and laneClass,
    // is replaced as well.
    car->progress = progress;
    CarSetRaceStartTime(*car);
    PhysicsSetAdd(game.physics, car);
}

void CarOutOfPits(GameSession& game, int slot) {
    RaceRecord& race = *CurrentRace;
    RaceEntry& e = race.slots[slot];
    // A car is late once the countdown is over: with 11 s, from step 1101. PlaceCar leaves this
    // mark alone.
    e.info.joinedLate = race.step > uint32_t(race.countdown) * 100 ? 1 : 0;
    PlaceCar(game, slot, true, false);
    CarSetRaceStartTime(*e.car);
    RebuildSceneCars(game);
    PhysicsSetAdd(game.physics, e.car);
    FillCarViews(race);
    // A driver who already has an own car keeps it and his view.
    if (e.info.type == PlayerLocalDriver && !game.replayView && !game.ownCar) {
        game.ownCar = game.viewedCar = e.car;
        RaceView.viewMode = AllowedDriverView();
        RaceView.noCarInView = false;
    }
}

void FillComputerPlayerInfo(PlayerInfo& info, const char* name) {
    // The record is wiped first, so the id is 0 until the caller sets one.
    info = PlayerInfo{};
    info.type = PlayerLocalAi;
    info.controlFlags = 512;
    info.connection = uint8_t(RaceOwnConnection());
    BoundedCopy(info.name, name, sizeof info.name);
    BoundedCopy(info.helmetSkin, PlayerProfile.helmetSkin, sizeof info.helmetSkin);
}

bool ChooseComputerCarInfo(const RaceRecord& race, RaceEntry& e) {
    const TrackWorld* w = CurrentWorld;
    const RaceEntry* local = nullptr;
    for (int i = 0; i < race.playerCount && !local; ++i)
        if (race.slots[i].info.type == PlayerLocalDriver) local = &race.slots[i];
    const bool ownCar = local && local->carInfo.carName[0];
    const char* car = ownCar ? local->carInfo.carName : CarNameTable[0].fullName;
    const AiCarPlan plan = PlanAiCarInfo(FindAIName(e.info.name), e.info.name, car, ownCar,
                                         w && IsRallycrossConfig(w) != 0);
    return ChooseAiCarInfo(e.carInfo, plan, car, local ? &local->carInfo : nullptr);
}

const char* AddComputerDriver(const char* name, int* slot, const uint8_t* recordedCarInfo) {
    *slot = -1;
    RaceRecord* race = CurrentRace;
    const TrackWorld* w = CurrentWorld;
    if (!race || !w) return nullptr;
    if (!w->routeInfo) return "AI can't drive on this configuration";
    if (race->wind) return "AI drivers can't yet drive in windy conditions";
    // Online the host gives the place; the car follows from here once the
    // new player packet comes back.
    if (RaceOnline() && !recordedCarInfo) {
        // Nothing is added yet: *slot stays -1 and the result is null. A null result therefore
        // does not prove that a driver joined; the caller has to look at *slot.
        RequestAddAI(name);
        return nullptr;
    }
    PlayerInfo info;
    FillComputerPlayerInfo(info, name);
    int id = 1;
    // The new id is one above the highest in use, and at least 1: ids 3 and 5 give 6, even though
    // 4 is free.
    for (int i = 0; i < race->playerCount; ++i) id = std::max(id, race->slots[i].info.id + 1);
    info.id = uint8_t(id);
    int index = AddPlayer(*race, info);
    if (index < 0) return nullptr;
    RaceEntry& e = race->slots[index];
    if (recordedCarInfo) {
        // The recorded packet carries the player id in byte 1. If it differs from the id just
        // given, the car info belongs to another driver, and the new slot is removed again.
        if (recordedCarInfo[1] != e.info.id ||
            !UnpackPlayerCarInfo(e, recordedCarInfo, CarInfoPacketSize)) {
            RemovePlayer(*race, index);
            return "Replay : bad computer driver car info";
        }
    } else if (!ChooseComputerCarInfo(*race, e)) {
        RemovePlayer(*race, index);
        return nullptr;
    }
    *slot = index;
    LogPrintf("Game : computer driver %s joins in slot %d", e.info.name, index);
    ReportOutside(OutsideEvent::NewPlayer, index);
    // The replay keeps the join and the car info it was given, so playback
    // does not depend on the settings of the day it plays.
    char line[40];
    std::snprintf(line, sizeof line, "/ai %s", e.info.name);
    WriteSprTextPacket(*race, line);
    uint8_t carInfo[CarInfoPacketSize];
    PackPlayerCarInfo(e, 0, carInfo);
    WriteSprGamePacket(*race, carInfo, int(sizeof carInfo), 0);
    GameSession* game = CurrentGame;
    // When the car cannot be loaded the driver keeps the slot without a car; *slot is already set
    // and LoadPlayerCar has shown the message where there is one.
    if (!game || !LoadPlayerCar(e)) return nullptr;
    bool fromPits = RaceControl.kind != SessionRace || race->lengthCode == 0;
    e.info.startPosition = uint8_t(index);
    e.info.joinedLate = race->step > uint32_t(race->countdown) * 100 ? 1 : 0;
    PlaceCar(*game, index, fromPits, false);
    CarSetRaceStartTime(*e.car);
    // The scene list is rebuilt only after the car is loaded and placed, and the view state is
    // filled last, so the cameras get the car where it now stands.
    RebuildSceneCars(*game);
    PhysicsSetAdd(game->physics, e.car);
    FillCarViews(*race);
    return nullptr;
}

void ResetCarFollowers() {
    RaceRecord* race = CurrentRace;
    if (!race) return;
    for (int i = 0; i < race->playerCount; ++i)
        if (Car* car = race->slots[i].car) PathFollowerReset(car->follower);
}
