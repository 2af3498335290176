// The track view: the site the command line named (/track=), loaded with its
// world meshes in its light scheme, with sky, fog and the world drawn every
// frame. Once loaded, the player's car stands on the first grid place in a
// game over the world and the player drives it; the race camera follows it.
// It stands in for the race start and the race view until the race screens
// exist (the car is not drawn yet); Escape closes it, ending the game.

#include "screens/screens.h"

#include "core/base/car_table.h"
#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "core/base/input.h"
#include "core/base/log.h"
#include "core/base/message_colours.h"
#include "core/base/player_input.h"
#include "core/base/player_profile.h"
#include "core/base/start_mode.h"
#include "net/net.h"
#include "presentation/race_camera.h"
#include "race/race_game.h"
#include "render/frame.h"
#include "render/view.h"
#include "ui/messages.h"
#include "ui/ui.h"
#include "vehicle/car.h"
#include "vehicle/car_controls.h"
#include "vehicle/engine.h"
#include "world/draw/world_draw.h"
#include "world/track_object.h"
#include "world/track_world.h"
#include "world/world_queries.h"

#include <algorithm>
#include <cmath>

namespace {

struct TrackView {
    Screen screen;
    TrackWorld* world = nullptr;
    bool loaded = false;
    Car* car = nullptr;            ///< the player's car while its game runs
    FixedVector grid{};            ///< where the car was placed
    float gridForward[2] = {0, 1}; ///< the car's horizontal forward axis there
};
TrackView view; // lives while the screen is open

constexpr float EyeHeight = 1.2f; ///< metres above the grid
constexpr float EyePitch = 0.05f; ///< radians below the horizontal

// The view camera on the first grid place, looking along the grid.
void PlaceCamera(const TrackWorld* w) {
    FixedVector p;
    float heading = 0;
    GetStartPosition(w, p, heading, 0);
    double fx = 0, fy = 1;
    if (w->startGrid) {
        auto* g = static_cast<const StartGridObject*>(w->startGrid);
        fx = g->forward[0] / 65536.0;
        fy = g->forward[1] / 65536.0;
    } else {
        fx = std::cos(heading);
        fy = std::sin(heading);
    }
    double length = std::hypot(fx, fy);
    if (length < 1e-6) fx = 0, fy = 1, length = 1;
    ViewCamera& c = *CurrentCamera;
    int32_t ground = VerticalRayHit(p.x, p.y, p.z, true);
    c.position = {p.x, p.y, std::max(ground, p.z) + int32_t(std::lround(EyeHeight * 65536))};
    double cp = std::cos(EyePitch), sp = std::sin(EyePitch);
    c.backDirection = {int32_t(std::lround(-fx / length * cp * 65536)),
                       int32_t(std::lround(-fy / length * cp * 65536)),
                       int32_t(std::lround(sp * 65536))};
    c.viewWidth = 2 * 65536; // 90 degrees across
}

// The player's chosen car (else the first of the car table) with the player's
// plate, placed as a race start places it on grid place 0 of a game over the
// world; the main loop's session frames step the game. The race camera
// follows the car in the follow view.
void StartDriving(TrackWorld* w) {
    const char* code = CarShortName(Config.selectedCar);
    if (!code) code = CarNameTable[0].code;
    CarReadOptions options;
    if (Player.plate[0]) options.numberPlate = Player.plate;
    Car* car = CreateCarFromFile(code, options);
    if (!car) {
        LogPrintf("track view: car %s not loaded", code);
        return;
    }
    CarApplyPlayerControlFlags(*car, uint16_t(PlayerControlFlags(car->gearboxType)));
    if (!RaceGameStart(w) || RaceGameAddCar(car, 0) != 0) {
        RaceGameEnd();
        DestroyCar(car);
        return;
    }
    CarSetFuelPercent(*car, Config.strategy.fuelStart);
    EngineStart(car->engine);
    NetSessionStartGameSteps();
    view.car = car;
    view.grid = car->position;
    view.gridForward[0] = 0, view.gridForward[1] = 1;
    float fx = car->orientation.m[0][1], fy = car->orientation.m[1][1];
    float length = std::hypot(fx, fy);
    if (length > 1e-6f) view.gridForward[0] = fx / length, view.gridForward[1] = fy / length;
    ResetRaceCamera();
    RaceCamera.ownCar = RaceCamera.viewedCar = RaceGameCarView(0);
    SetViewMode(ViewFollow);
    LogPrintf("track view: driving %s", code);
}

void StopDriving() {
    if (!view.car) return;
    double dx = (int64_t(view.car->position.x) - view.grid.x) / 65536.0;
    double dy = (int64_t(view.car->position.y) - view.grid.y) / 65536.0;
    LogPrintf("track view: the car ended %.1f m ahead of its grid place",
              dx * view.gridForward[0] + dy * view.gridForward[1]);
    RaceGameEnd();
    ResetRaceCamera();
    DestroyCar(view.car);
    view.car = nullptr;
}

// The screen facts the player's controls read, then the camera for the frame;
// true when the driver's views wrote the view transform.
bool FollowCar(const Screen* screen) {
    PlayerInputState& in = RaceGamePlayerInput();
    in.childScreenOpen = screen->child ? 1 : 0;
    in.keysLive = !in.childScreenOpen && !Input.shiftHeld ? 1 : 0;
    in.viewingOwnCar = RaceCamera.viewedCar && RaceCamera.viewedCar == RaceCamera.ownCar;
    return PlaceRaceCamera(float(Timing.gameMs) / 1000.0f);
}

Screen* TrackViewFrame(Screen* screen) {
    if (!screen->alive) {
        StopDriving();
        if (view.world) DeleteWorld(view.world);
        view.world = nullptr;
        view.loaded = false;
        ScreenModePop();
        return nullptr;
    }
    RunScreenChild(screen);
    // The scene goes on behind a dialog (the chat line, a message box); only
    // the view's own label waits for it to close.
    const bool childOpen = screen->child != nullptr;
    if (ScreenPoll(screen) && (!childOpen || Frame.skip)) return screen;
    TrackWorld* w = view.world;
    if (!w || w->failed) {
        CloseScreen(screen);
        return screen;
    }
    if (!view.loaded) {
        if (LoadTrackWorldStep(w)) {
            view.loaded = !w->failed && w->stage == 0;
            if (view.loaded) {
                PlaceCamera(w);
                LogLine("track view");
                StartDriving(w);
            }
        }
        if (!view.loaded) {
            if (childOpen) return screen;
            ButtonAdd(nullptr, -0.5f, -0.05f, 0.5f, 0.05f, 0, w->label, 0, 2, PanelLabelCentre,
                      &InterfaceColours.bigText, nullptr);
            return screen;
        }
    }
    // After a device reset the loader's mesh stage builds the meshes again;
    // meanwhile the objects draw by themselves.
    if (w->stage == 16) LoadTrackWorldStep(w);
    const bool viewPlaced = view.car && FollowCar(screen);
    DrawTrackScene(w, true, viewPlaced);
    return screen;
}

// Only Escape closes the view: Enter, Q and X close other screens, but here
// they are driving keys (X shifts down, Q is the handbrake by default).
void TrackViewKey(Screen* screen, int key) {
    if (key == 13 || key == 'Q' || key == 'X') return;
    ScreenDefaultKey(screen, key);
}

} // namespace

Screen* OpenTrackView(Screen* parent) {
    if (view.world) return nullptr;
    TrackWorld* w = NewWorld();
    const char* longName = SelectedTrack.mapName;
    int site = FindTrackSite(longName);
    if (site < 0 || !OpenTrackWorld(w, longName, TrackSites[site].code, 1, 1, SelectedTrack.config,
                                    SelectedTrack.flip, SelectedTrack.lighting)) {
        DeleteWorld(w);
        return nullptr;
    }
    view.world = w;
    view.loaded = false;
    // The frame is begun by the scene (it clears with the sky).
    ScreenModePush(2);
    InitScreen(&view.screen, parent, TrackViewFrame, TrackViewKey, ScreenDefaultMouse, nullptr, 1);
    ShowScreen(&view.screen);
    return &view.screen;
}
