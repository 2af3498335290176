// The driver's look smoothing and the field-of-view keys of the race view.

#include "core/base/config.h"
#include "core/base/game_state.h"
#include "core/base/message_colours.h"
#include "core/base/ui_hooks.h"
#include "presentation/race_camera.h"
#include "race/game_session.h"
#include "render/custom_view.h"
#include "render/view.h"
#include "screens/game_keys.h"
#include "vehicle/car.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Eases two view values towards what the controls ask for. SetLookState stores the wanted look,
// and SmoothLook turns it into a target angle and moves RaceCamera.smoothedLookAngle there as a
// damped spring, keeping its speed in GameKeys between calls. The step length is fixed, so
// SmoothLook has to run once per race step, while FieldOfViewKeys scales with the real time of the
// frame.
constexpr float StepSeconds = 0.01f;
constexpr float LookSpring = 500, LookDamping = 40;
constexpr float DegreesToRadians = 3.14159265f / 180;

float LookTarget(const GameSession& game, int state, bool steerLook, float current) {
    const float button = Config.buttonLook * DegreesToRadians;
    switch (state) {
    case LookNone:
        if (steerLook && game.viewedCar)
            return Config.steerLookAmount * game.viewedCar->driver.steerAngle;
        // Look angles are positive to the left, the heading offset to the right, hence the sign.
        return -game.input.customHeadingOffset;
    case LookBoth:
        // Turns twice the button angle towards the side already looked at.
        return current < 0 ? -2 * button : 2 * button;
    case LookLeft:
        return button;
    case LookRight:
        return -button;
    default:
        return 0;
    }
}

void ShowFov(float degrees) {
    char text[32];
    // Octal 260 is the degree sign in Latin-1.
    std::snprintf(text, sizeof text, "FOV %.0f\260", double(degrees));
    UiInfoLine(text, ColourInfo);
}

// The look settings of the view in use into the game's input: the custom
// view's look function, and the heading the look rests at, the "Rotate view"
// angle of the custom or the in-car view (a positive angle turns the view to
// the right; 0 in the outside views).
void TakeViewLookSettings(GameSession& game) {
    const CustomView& view = CarCustomView;
    const int mode = RaceView.viewMode;
    game.input.customLookMode = view.lookFunction;
    const float degrees = mode == ViewCustom  ? view.customRotation
                          : mode == ViewInCar ? view.driverRotation
                                              : 0;
    game.input.customHeadingOffset = degrees * DegreesToRadians;
}

} // namespace

void SetLookState(int state) {
    if (state == LookNone && RaceCamera.lookState == LookNone) return;
    RaceCamera.lookState = state;
}

void SmoothLook(GameSession& game) {
    // Must come first: the look mode and the resting heading are read below.
    TakeViewLookSettings(game);
    const int steer =
        RaceView.viewMode == ViewCustom ? game.input.customLookMode : Config.steerLook;
    const bool steerLook = steer != 0;
    const int state = RaceCamera.lookState;
    float& angle = RaceCamera.smoothedLookAngle;
    // Passes the previous target, not the eased angle, so the side chosen for both keys holds from
    // step to step.
    const float target = LookTarget(game, state, steerLook, game.input.lookTargetAngle);
    game.input.lookTargetAngle = target;
    const bool held = state != LookNone;
    // lookHeldBefore lets the release jump as well; after that, steering look is smoothed again.
    if (Config.instantLook && (!steerLook || held || GameKeys.lookHeldBefore)) {
        angle = target;
        GameKeys.lookSpeed = 0;
    } else {
        // Speed first, then angle from the new speed: 0.1 radians off at rest gives 0.5 radians
        // per second and a move of 0.005.
        GameKeys.lookSpeed +=
            ((target - angle) * LookSpring - GameKeys.lookSpeed * LookDamping) * StepSeconds;
        angle += GameKeys.lookSpeed * StepSeconds;
    }
    GameKeys.lookHeldBefore = held;
}

float SnapFieldOfView(float degrees, int direction) {
    if (direction < 0) return std::floor(degrees);
    if (direction > 0) return std::ceil(degrees);
    return degrees;
}

void FieldOfViewKeys(bool narrower, bool wider, float frameMs) {
    float& fov = FovInUse();
    float& acc = GameKeys.fovAccumulator;
    const float ms = std::clamp(frameMs, 0.0f, 500.0f);
    if (narrower == wider) {
        if (GameKeys.fovDirection != 0) {
            // Snaps once on release: 63.4 becomes 63 after narrowing, 64 after widening.
            fov = SnapFieldOfView(fov, GameKeys.fovDirection);
            GameKeys.fovDirection = 0;
            UpdateViewGeometry();
            ShowFov(fov);
        }
        acc = 0;
        return;
    }
    // The change speeds up while a key is held: at 500, a 10 ms frame moves 0.3 degrees.
    acc = std::clamp(acc + (wider ? ms : -ms), -500.0f, 500.0f);
    float low = 0, high = 0, screenAngle = 0;
    ClampFov(low, high, screenAngle);
    float next = fov + acc * ms * 0.001f * 0.06f;
    if (next <= low || next >= high) {
        next = std::clamp(next, low, high);
        // Clears the built-up time, so the opposite key acts at once.
        acc = 0;
    }
    fov = next;
    GameKeys.fovDirection = wider ? 1 : -1;
    UpdateViewGeometry();
    ShowFov(fov);
}
