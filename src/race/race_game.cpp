// The game step over the physics world of the loaded track.
#include "race/race_game.h"

#include "core/base/player_input.h"
#include "race/car_route.h"
#include "race/race.h"
#include "vehicle/car.h"
#include "vehicle/car_place.h"
#include "vehicle/car_view.h"
#include "vehicle/physics_set.h"
#include "vehicle/physics_track.h"
#include "vehicle/physics_world_track.h"
#include "world/path_follower.h"
#include "world/track_world.h"

#include <memory>

namespace {

constexpr int MaxGameCars = 32;

// Session lifetime: built by RaceGameStart, emptied by RaceGameEnd.
struct RaceGame {
    bool running = false;
    TrackWorld* world = nullptr;
    std::unique_ptr<WorldPhysicsTrack> track;
    // Cars, views and followers share one index, the one RaceGameAddCar returns. Entries from
    // carCount upward are unused, and a car added first at index 0 is the local player's.
    PhysicsCar* cars[MaxGameCars] = {};
    CarViewState views[MaxGameCars];
    PathFollower followers[MaxGameCars]; ///< each car's place along the path
    int carCount = 0;
    PhysicsSet set;
    uint32_t step = 0;
    PlayerInputState input; ///< the local driver's, for the first car
};
RaceGame Game;

} // namespace

bool RaceGameStart(TrackWorld* world) {
    // Ending first detaches the old scene and physics set before the track is replaced; without a
    // running game the call does nothing.
    RaceGameEnd();
    if (!world) return false;
    Game.world = world;
    Game.track = std::make_unique<WorldPhysicsTrack>(world);
    // The knockable objects the map squares hold become resting bodies.
    Game.track->BuildMovableBodies();
    PhysicsSetInit(Game.set);
    SetActivePhysicsSet(&Game.set);
    Game.carCount = 0;
    Game.step = 0;
    Game.input = PlayerInputState{};
    Game.running = true;
    CurrentPhysicsScene = PhysicsScene{};
    CurrentPhysicsScene.track = Game.track.get();
    CurrentPhysicsScene.cars = Game.cars;
    // The scene points at the car array but holds its own copy of the count, so RaceGameAddCar
    // must raise both or the new car stays outside the scene.
    CurrentPhysicsScene.carCount = 0;
    return true;
}

int RaceGameAddCar(Car* car, int gridPosition) {
    if (!Game.running || !car || Game.carCount >= MaxGameCars) return -1;
    // A car listed twice would be followed and viewed twice in a step, so a repeat is refused
    // before anything changes.
    for (int i = 0; i < Game.carCount; ++i)
        if (Game.cars[i] == car) return -1;
    FixedVector position;
    float heading = 0;
    GetStartPosition(Game.world, position, heading, gridPosition);
    car->position = position;
    PlaceCarOnTrack(*car, heading, 1, 1);
    int index = Game.carCount++;
    Game.cars[index] = car;
    Game.views[index] = CarViewState{};
    PathFollowerReset(Game.followers[index]);
    CarFillViewState(*car, Game.views[index]);
    CurrentPhysicsScene.carCount = Game.carCount;
    PhysicsSetAdd(Game.set, car);
    return index;
}

void RaceGameEnd() {
    if (!Game.running) return;
    ClearActivePhysicsSet();
    // The scene holds a raw pointer to the track, so it is emptied before the track is destroyed
    // below.
    CurrentPhysicsScene = PhysicsScene{};
    PhysicsSetInit(Game.set);
    for (PhysicsCar*& c : Game.cars) c = nullptr;
    Game.carCount = 0;
    Game.track.reset();
    Game.world = nullptr;
    Game.step = 0;
    Game.running = false;
}

void RaceGameStep() {
    if (!Game.running) return;
    // The player's devices become the own car's control words; the steps of a
    // frame are not counted here, so each takes the frame's values at once.
    if (Car* own = RaceGamePlayerCar(); own && UpdatePlayerControlsHook)
        UpdatePlayerControlsHook(Game.input, *own, 1);
    // The counter rises after the step, so the first step runs as race step 0 and
    // RaceGameStepCount gives 1 once it is done.
    CurrentPhysicsScene.raceStep = Game.step;
    PhysicsWorldStep(Game.set, 2);
    for (int i = 0; i < Game.carCount; ++i) {
        Car& car = *static_cast<Car*>(Game.cars[i]);
        // Route and view come after the world step, so they describe where the car is now.
        CarFollowRoute(car, Game.followers[i]);
        CarFillViewState(car, Game.views[i]);
    }
    ++Game.step;
}

uint32_t RaceGameStepCount() {
    return Game.running ? Game.step : 0;
}

Car* RaceGamePlayerCar() {
    return Game.running && Game.carCount > 0 ? static_cast<Car*>(Game.cars[0]) : nullptr;
}

CarViewState* RaceGameCarView(int index) {
    return Game.running && index >= 0 && index < Game.carCount ? &Game.views[index] : nullptr;
}

PlayerInputState& RaceGamePlayerInput() {
    // Reachable without a running game too, but RaceGameStart resets the state, so values set
    // before a start are lost.
    return Game.input;
}

CarChecks RaceGameCarChecks() {
    CarChecks checks;
    if (!Game.running) return checks;
    for (int i = 0; i < Game.carCount; ++i)
        ComputeCarChecksums(*static_cast<const Car*>(Game.cars[i]), checks);
    return checks;
}
