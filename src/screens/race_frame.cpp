#include "screens/race_frame.h"

#include "core/base/config.h"
#include "core/base/controls.h"
#include "core/base/frame_timing.h"
#include "core/base/game_state.h"
#include "core/base/input.h"
#include "core/base/start_mode.h"
#include "net/net.h"
#include "platform/native_window.h"
#include "platform/render_device.h"
#include "platform/render_states.h"
#include "presentation/car_draw.h"
#include "presentation/car_shadows.h"
#include "presentation/dashboard.h"
#include "presentation/driver_draw.h"
#include "presentation/presentation.h"
#include "presentation/race_camera.h"
#include "presentation/tyre_marks.h"
#include "race/game_session.h"
#include "race/lessons.h"
#include "race/race_net.h"
#include "race/race_record.h"
#include "render/batch.h"
#include "render/custom_view.h"
#include "render/device.h"
#include "render/frame.h"
#include "render/game_textures.h"
#include "render/material.h"
#include "render/render_services.h"
#include "render/shadow.h"
#include "render/state_cache.h"
#include "render/texture.h"
#include "render/view.h"
#include "screens/dash_draw.h"
#include "screens/game_keys.h"
#include "screens/host_screens.h"
#include "screens/layout_editor.h"
#include "screens/race_display.h"
#include "screens/race_view_local.h"
#include "screens/screens.h"
#include "screens/sound_editors.h"
#include "sound/car/car_sound.h"
#include "ui/plate_drawing.h"
#include "ui/screen.h"
#include "vehicle/car.h"
#include "world/draw/world_draw.h"
#include "world/track_path.h"
#include "world/track_world.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int MirrorRect[4] = {0, 128, 512,
                               384}; // left, top, right, bottom in the 512 x 512 target

// The race frame's own state: session lifetime, cleared by ResetRaceFrame
// when a game starts.
struct RaceFrameState {
    uint32_t lastStep = 0;
    bool cursorShown = true;
    bool cursorCase = false; ///< the moving-mouse case of the cursor rules runs
    int cursorX = 0, cursorY = 0;
} frame;

CarViewState* ViewOf(const Car* car) {
    RaceRecord* race = CurrentRace;
    int slot = race ? FindSlotOfCar(*race, car) : -1;
    return slot >= 0 ? &race->slots[slot].view : nullptr;
}

int ControlHeld(int function) {
    return GameKeyHooks.controlHeld ? GameKeyHooks.controlHeld(function) : 0;
}

// The look keys and the steps the frame ran drive the driver's look.
void UpdateLook(GameSession& game) {
    const bool left = ControlHeld(FnLeftView), right = ControlHeld(FnRightView);
    int state = LookNone;
    if (ControlHeld(FnRearView))
        state = LookRear;
    else if (left && right)
        state = LookBoth;
    else if (left)
        state = LookLeft;
    else if (right)
        state = LookRight;
    SetLookState(state);
    const uint32_t step = CurrentRace ? CurrentRace->step : 0;
    const uint32_t ran = step >= frame.lastStep ? std::min(step - frame.lastStep, 100u) : 0;
    frame.lastStep = step;
    for (uint32_t i = 0; i < ran; ++i) SmoothLook(game);
}

// The TV camera zooms with the zoom keys and pans with the look keys.
TvCameraKeys TvKeys() {
    TvCameraKeys keys;
    keys.zoomIn = ControlHeld(FnZoomIn) != 0;
    keys.zoomOut = ControlHeld(FnZoomOut) != 0;
    keys.panLeft = ControlHeld(FnLeftView) != 0;
    keys.panRight = ControlHeld(FnRightView) != 0;
    return keys;
}

void SetCursor(bool shown) {
    if (shown == frame.cursorShown) return;
    frame.cursorShown = shown;
    platform::ShowPointer(shown);
}

bool ConnectionListFree() {
    return GameKeys.hudLevel == 1 && GameKeys.analysisOverlay == 0;
}

bool ConnectionListShown() {
    return Config.showNames == 1 && ConnectionListFree();
}

// Who sees the cursor: a replay view shows it near the bottom edge (where
// the replay bar is) and for 1.5 s after the mouse moved; so does the show
// mouse option. The engine sound editor and the layout editor's interface
// keep it shown. Otherwise it is hidden.
void UpdateCursor(const GameSession& game) {
    if (game.introDemo || !MainWindow || !Input.mouseInClient) return;
    const int ms = Timing.realMs;
    GameKeys.cursorShowMs = std::max(0, GameKeys.cursorShowMs - ms);
    GameKeys.cursorHideMs = std::max(0, GameKeys.cursorHideMs - ms);
    const bool replay = (game.replayView || GameMode == GameReplay) && GameKeys.hudLevel != 2;
    if (GameKeys.analysisOverlay == 2 || LayoutEditorUsesPointer()) {
        GameKeys.cursorShowMs = GameKeys.cursorHideMs = 0;
        SetCursor(true);
        return;
    }
    if (replay && Input.mouseY > WindowHeight * 95 / 100) {
        GameKeys.cursorShowMs = GameKeys.cursorHideMs = 1500;
        SetCursor(true);
        return;
    }
    if (!(replay || GameKeys.showMouse || Config.showMouse || ConnectionListShown())) {
        frame.cursorCase = false;
        SetCursor(false);
        return;
    }
    if (!frame.cursorCase) {
        frame.cursorCase = true;
        frame.cursorX = Input.mouseX;
        frame.cursorY = Input.mouseY;
        GameKeys.cursorShowMs = 0;
    } else if (std::abs(Input.mouseX - frame.cursorX) > 2 ||
               std::abs(Input.mouseY - frame.cursorY) > 2) {
        frame.cursorX = Input.mouseX;
        frame.cursorY = Input.mouseY;
        GameKeys.cursorShowMs = 1500;
    }
    SetCursor(GameKeys.cursorShowMs > 0);
}

// How a car is drawn in this view: the viewed car in the mode of the view,
// the others from outside.
int CarModeInView(const GameSession& game, const Car* car) {
    return car == game.viewedCar ? ViewedCarDrawMode(RaceView.viewMode, RaceCamera.customDrawMode)
                                 : CarDrawExternal;
}

// The cars' shadow slots for this frame, rendered into their textures: the
// large atlas with "Shadow Mode" 2 when a main shadow is among them. Answers
// the number of sun-shadow slots.
int DrawShadowMaps(const GameSession& game) {
    CarShadowEntry cars[MaxRacePlayers];
    int n = 0;
    if (RaceRecord* race = CurrentRace)
        for (RaceEntry& entry : race->slots) {
            if (!entry.car || n == MaxRacePlayers) continue;
            cars[n++] = {entry.car, &entry.view, CarModeInView(game, entry.car)};
        }
    const int sunShadows = PrepareCarShadows(cars, n);
    int count = 0;
    bool main = false;
    while (count < kMaxShadowSlots &&
           (ShadowSlots[count].casterCount > 0 || ShadowSlots[count].kind != 0)) {
        if (ShadowSlots[count].sizeClass == 0) main = true;
        ++count;
    }
    if (count > 0) RenderShadowMaps(count, Config.shadowMode == 2 && main ? 64 : 32);
    return count > 0 ? sunShadows : 0;
}

// Every car of the race: the viewed car in the mode of the view (left out
// of the mirror picture), the others from outside; then the patches under
// their tyres.
void DrawRaceCars(const GameSession& game, float lodScale, bool mirror) {
    RaceRecord* race = CurrentRace;
    if (!race) return;
    const Car* cars[MaxRacePlayers];
    size_t count = 0;
    // Online, the cars of other computers within the draw distance are marked
    // for the speed-up option.
    RemoteDrawRange range;
    range.externalCamera = RaceView.viewMode == 1;
    range.viewSpeed = game.viewedCar ? game.viewedCar->speed : 0;
    const RemoteDrawRange* remote = RaceOnline() ? &range : nullptr;
    for (RaceEntry& entry : race->slots) {
        if (!entry.car) continue;
        cars[count++] = entry.car;
        if (entry.car == game.viewedCar && mirror) continue;
        DrawCar(*entry.car, entry.view, CarModeInView(game, entry.car), lodScale, remote);
    }
    DrawCarTyreShadows(std::span<const Car* const>(cars, count));
}

// Whether the view's depth axis, in world axes, points against a path's
// direction.
bool ViewLooksBack(const float* direction) {
    const FixedMatrix& r = ViewTransform.m;
    return float(r.m[2][0]) * direction[0] + float(r.m[2][1]) * direction[1] +
               float(r.m[2][2]) * direction[2] <
           0;
}

// The racing line the rubber has laid: the viewed car's stretch of the path,
// ahead of it, or behind it when the view looks back along the path.
void DrawRacingLine(const TrackWorld* world, const GameSession& game, bool mirror) {
    if (!GameKeys.racingLine || !world->statePath || !game.viewedCar) return;
    const TrackPath& path = *world->statePath;
    const int count = int(path.nodes.size());
    const int node = game.viewedCar->follower.node;
    if (node < 0 || node >= count) return;
    int first = 0, last = 0;
    RacingLineRange(count, node, mirror ? 18 : 36,
                    ViewLooksBack(path.nodes[size_t(node)].direction), first, last);
    const uint32_t blend = WantedRenderState(rs::kAlphaBlendEnable);
    const uint32_t zWrite = WantedRenderState(rs::kZWriteEnable);
    SetRenderStateCached(rs::kAlphaBlendEnable, 1);
    SetRenderStateCached(rs::kZWriteEnable, 0);
    DrawPathSections(path, first, last);
    SetRenderStateCached(rs::kZWriteEnable, zWrite);
    SetRenderStateCached(rs::kAlphaBlendEnable, blend);
}

// The cars' smoke and tyre marks over the scene.
void DrawCarEffects(const GameSession& game) {
    TyreMarkNodes nodes;
    const Car* car = game.viewedCar;
    if (car && car->follower.path) {
        const std::vector<PathNode>& path = car->follower.path->nodes;
        const int node = car->follower.node;
        const bool backwards =
            node >= 0 && node < int(path.size()) && ViewLooksBack(path[size_t(node)].direction);
        nodes = TyreMarkWindow(node, int(path.size()), backwards, false);
    }
    ::DrawCarEffects(nodes.first, nodes.end);
}

// One view of the race: the world, the racing line, the cars and their
// effects.
void DrawRaceScene(TrackWorld* world, const GameSession& game, const TrackSceneView& scene,
                   float lodScale) {
    DrawTrackSceneView(world, scene);
    DrawRacingLine(world, game, false);
    DrawRaceCars(game, lodScale, false);
    if (LayoutEditorOpen()) LayoutEditorDraw3D();
    DrawCarEffects(game);
}

// The driver's views draw one pane per render of the view geometry: its
// columns, its projection (the field of view in use, the view offset) and,
// on a side screen, the view turned by the screen's angle. The
// camera is then set up again as the single view leaves it (the mirror and
// the outside views keep the camera's own width).
void DrawDrivingPanes(TrackWorld* world, const GameSession& game, const TrackSceneView& scene,
                      float lodScale) {
    const FixedTransform centre = ViewTransform;
    const float ownWidth = FixedToFloat(CurrentCamera->viewWidth);
    const int top = scene.bottom > scene.top ? scene.top : 0;
    const int bottom = scene.bottom > scene.top ? scene.bottom : int(RenderDev.height);
    const int count = std::clamp(View.screens, 1, kMaxRenders);
    for (int i = 0; i < count; ++i) {
        const RenderColumn& r = View.renders[i];
        if (r.x1 <= r.x0 || r.widthFactor <= 0) continue;
        TrackSceneView pane = scene;
        pane.left = r.x0;
        pane.right = r.x1;
        pane.top = top;
        pane.bottom = bottom;
        pane.zoom = r.widthFactor;
        pane.shiftX = r.centreOffset;
        ViewTransform = centre;
        TurnViewTransform(r.yaw);
        DrawRaceScene(world, game, pane, lodScale);
    }
    ViewTransform = centre;
    SetupCameraView(scene.right > scene.left ? scene.left : 0, top,
                    scene.right > scene.left ? scene.right : int(RenderDev.width), bottom, 0, 0,
                    ownWidth, 1);
}

// The mirror picture goes into the mirror material's target, the texture
// that the cars' own mirror glass shows; null without one.
Texture* MirrorTarget() {
    Material* m = Builtins.mirror;
    return m && m->texture && m->texture->device ? m->texture : nullptr;
}

// The rear view into the mirror target, with the detail settings halved for
// the pass (a reduced detail becomes none).
void DrawMirrorPicture(TrackWorld* world, const GameSession& game, float lodScale) {
    Texture* target = MirrorTarget();
    if (!target || !DevSetRenderTexture(target, true)) return;
    DevBeginScene();
    const int saved[3] = {Config.noRubber, Config.noFlags, Config.noTrees};
    Config.noRubber *= 2;
    Config.noFlags *= 2;
    Config.noTrees *= 2;
    DevClear(CurrentCamera ? CurrentCamera->fogColour : 0xFF000000u,
             platform::gpu_flag::kClearTarget | platform::gpu_flag::kClearDepth);
    DriverViewOrientation(true, 0);
    TrackSceneView view;
    view.viewPlaced = true;
    view.lodDivisor = std::max(Config.mirrLod, 0.1f);
    view.left = MirrorRect[0];
    view.top = MirrorRect[1];
    view.right = MirrorRect[2];
    view.bottom = MirrorRect[3];
    DrawTrackSceneView(world, view);
    DrawRacingLine(world, game, true);
    DrawRaceCars(game, std::min(lodScale / view.lodDivisor, 10.0f), true);
    DevRestoreBackBuffer();
    DevBeginScene();
    Config.noRubber = saved[0];
    Config.noFlags = saved[1];
    Config.noTrees = saved[2];
}

// The mirror picture as a quad at the top of the screen, flipped left to
// right, in a black frame; the view angle lowers it while the view pitches.
void DrawVirtualMirror(Texture* mirror, float viewAngle) {
    if (!mirror || !mirror->device || Frame.pixelX <= 0 || Frame.pixelY <= 0) return;
    Material material;
    MaterialInit(&material, mirror, 0, 0, 0, 0, nullptr);
    const uint32_t saved = WantedRenderState(rs::kZEnable);
    SetRenderStateCached(rs::kZEnable, 0);
    DrawFramedQuad(VirtualMirrorQuads(viewAngle, RaceDisplayOpts.topStrip, Frame.aspect,
                                      Frame.pixelX, Frame.pixelY),
                   &material);
    ForgetCurrentMaterial();
    SetRenderStateCached(rs::kZEnable, saved);
}

// The cars are heard from where the main view was drawn: the eye and the
// view transform's axes (right, up, forward).
void HearFromCamera(const GameSession& game) {
    ListenerView ear;
    ear.position = CurrentCamera ? CurrentCamera->position : FixedVector{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) ear.axes.m[r][c] = float(ViewTransform.m.m[r][c]) / 65536;
    ear.viewedCar = game.viewedCar;
    ear.viewMode = RaceView.viewMode;
    ear.trackside = RaceView.viewMode == ViewTrackside;
    ear.inside =
        RaceView.viewMode == ViewInCar || (RaceView.viewMode == ViewCustom && RaceCamera.insideCar);
    ear.paused = RaceControl.paused != 0;
    SetSoundListener(ear);
}

} // namespace

void LetterboxRows(int height, int& first, int& last) {
    const int bar = height / 8;
    first = bar;
    last = height - bar - 1;
}

namespace {

// The bars above and below a letterboxed view are black: the scene's clear
// covers the whole target before its viewport is narrowed.
void ClearLetterboxBars() {
    const int width = int(RenderDev.width), height = int(RenderDev.height);
    int first = 0, last = 0;
    LetterboxRows(height, first, last);
    if (first <= 0) return;
    DevSetViewportRect(0, 0, uint32_t(width), uint32_t(first));
    DevClear(0xFF000000u, platform::gpu_flag::kClearTarget);
    DevSetViewportRect(0, uint32_t(last + 1), uint32_t(width), uint32_t(height - last - 1));
    DevClear(0xFF000000u, platform::gpu_flag::kClearTarget);
    DevSetViewportRect(0, 0, uint32_t(width), uint32_t(height));
}

} // namespace

int MirrorModeOfView(int viewMode, int lookState) {
    if (lookState == LookRear) return 0;
    int mode;
    if (viewMode == ViewInCar)
        mode = Config.mirrorInternal;
    else if (viewMode == ViewCustom)
        mode = CarCustomView.mirrorMode & (CarCustomView.clocksMode < 2 ? 2 : 3);
    else
        return 0;
    if (lookState != LookNone) mode &= 1;
    return mode & 3;
}

bool DashboardInView(int viewMode) {
    if (!(Config.clocksInternal & 1)) return false;
    return viewMode == ViewInCar || (viewMode == ViewCustom && CarCustomView.clocksMode == 2);
}

void ShowRaceCursor() {
    SetCursor(true);
}

void ResetRaceFrame() {
    frame = RaceFrameState{};
    frame.cursorShown = true;
}

void DrawRaceFrame(GameSession& game, float seconds) {
    // A lesson that has ended shows its replay without the race display.
    const int hudLevel = GameKeys.hudLevel;
    if (Lesson.state >= 2) GameKeys.hudLevel = 0;
    DrawRaceFrameOf(RaceViewWorld(), game, seconds);
    GameKeys.hudLevel = hudLevel;
}

void DrawRaceFrameOf(TrackWorld* world, GameSession& game, float seconds) {
    UpdateLook(game);
    UpdateCursor(game);
    // The cars' detail marks of the last frame set this frame's detail.
    int detail = 0;
    if (RaceRecord* race = CurrentRace)
        for (const RaceEntry& entry : race->slots)
            if (entry.car) detail += TakeCarVisibility(*entry.car);
    const bool externalCamera = RaceView.viewMode == ViewHeli || RaceView.viewMode == ViewTrackside;
    const float lodScale = DynamicLodScale(detail, Config.dynamicLod, externalCamera);
    // The cameras follow the session's own and viewed cars.
    CarViewState* viewed = ViewOf(game.viewedCar);
    RaceCamera.ownCar = ViewOf(game.ownCar);
    if (viewed != RaceCamera.viewedCar) SetViewedCar(viewed);
    // The cockpit's eye is the driver figure's head in its steering pose.
    if (viewed)
        viewed->driverAnimationLoaded = DriverHeadPoint(*game.viewedCar, viewed->animatedHead);
    if (RaceView.viewMode != RaceViewDrawnMode()) SetViewMode(RaceView.viewMode);
    RaceViewDrawnMode() = RaceView.viewMode;
    // A view switch asks for the view geometry again once the frame's viewed
    // car and its view settings are in place.
    if (RaceCamera.viewGeometryRedo) {
        RaceCamera.viewGeometryRedo = false;
        UpdateViewGeometry();
    }
    const bool graphics = world && StartMode.graphics && DeviceExists();
    if (!graphics) {
        PlaceRaceCamera(seconds);
        HearFromCamera(game);
        return;
    }
    RenderNumberPlates();
    const int drawSky = BeginTrackScene(world);
    if (SkyDeviceLost) return;
    const bool letterbox = game.introDemo || (Config.screenFlags & 4);
    if (letterbox) ClearLetterboxBars();
    const int sunShadows = DrawShadowMaps(game);
    const int mirrorMode = viewed ? MirrorModeOfView(RaceView.viewMode, RaceCamera.lookState) : 0;
    if (mirrorMode) DrawMirrorPicture(world, game, lodScale);
    const bool dashboard =
        viewed && RaceCamera.lookState != LookRear && DashboardInView(RaceView.viewMode);
    KeepDashboardInset(dashboard ? DrawCarDashboard(*game.viewedCar, game.frameRate) : nullptr);
    const bool tv = RaceView.viewMode == ViewTrackside;
    if (!tv)
        FieldOfViewKeys(ControlHeld(FnZoomIn) != 0, ControlHeld(FnZoomOut) != 0,
                        float(Timing.realMs));
    const bool viewPlaced = PlaceRaceCamera(seconds);
    TrackSceneView scene;
    scene.sky = drawSky != 0;
    scene.viewPlaced = viewPlaced;
    // The TV camera turns by its pan for this frame only.
    const FixedVector unturned = CurrentCamera ? CurrentCamera->backDirection : FixedVector{};
    if (tv) scene.zoom = TvCameraZoom(TvKeys(), !RaceViewDialogOpen() && !Input.shiftHeld, seconds);
    if (letterbox) {
        const int height = int(RenderDev.height);
        int first = 0, last = 0;
        LetterboxRows(height, first, last);
        scene.left = 0;
        scene.right = int(RenderDev.width);
        scene.top = first;
        scene.bottom = last + 1;
    }
    scene.sunShadows = sunShadows;
    if (const Car* car = game.viewedCar) {
        const WorldVisibility seen =
            RaceViewVisibility(RaceView.viewMode, world->currentPath, RaceCamera.cameraArea,
                               RaceCamera.cameraObject >= 0, &car->follower, car->roadBand);
        scene.visibilityMap = seen.map;
        scene.visibilityBit = seen.bit;
    }
    MarkCarShadowReceivers();
    if (viewPlaced && View.fov > 0)
        DrawDrivingPanes(world, game, scene, lodScale);
    else
        DrawRaceScene(world, game, scene, lodScale);
    if (mirrorMode >= 2 && RaceCamera.lookState != LookRear)
        DrawVirtualMirror(MirrorTarget(), RaceCamera.pitch);
    if (Material* inset = DashboardInset()) DrawInsetView(inset);
    HearFromCamera(game);
    if (tv && CurrentCamera) CurrentCamera->backDirection = unturned;
    DrawRaceDisplay(game);
    // The connection list over the race, when nothing covers it: with name
    // display 1 the list to click; online while the wait overlay is up (a
    // race joined under way catching up) the names alone.
    auto* owner = static_cast<Screen*>(game.owner);
    const bool live = SessionIsOnline() && !MultiplayerReplayPlaying();
    if (ConnectionListFree() && owner && !owner->child && !RaceViewDialogOpen()) {
        if (Config.showNames == 1)
            DrawConnectionList(owner, live);
        else if (live && game.waitOverlay && !game.seekActive)
            DrawConnectionList(nullptr, true);
    }
    if (GameKeys.analysisOverlay == 2 && game.viewedCar && game.owner)
        DrawEngineSoundEditor(*game.viewedCar, static_cast<Screen*>(game.owner));
}
