#pragma once
// The running game's keys and views: the two-stage key table of the race
// view, the choice of view mode and viewed car, the driver's look smoothing,
// the field-of-view keys and the TV camera's pan and zoom.
//
// Call order: ResetGameKeys when a game starts; GameKey for every key the
// race view's screen gets; once per frame before drawing, SetLookState from
// the look controls, SmoothLook once per race step the frame ran, then
// FieldOfViewKeys.

#include <cstdint>

struct GameSession;
struct Car;

// What the game keys ask of the program layer (the controls and the
// controllers). Program lifetime: filled at start-up; a null entry reads as
// "not held" / "not bound" / does nothing.
struct GameKeyServices {
    // 1 while the control function's button or key is held.
    int (*controlHeld)(int function) = nullptr;
    // The key drives the car in the current control type (a bound key of the
    // keyboard set).
    bool (*keyDrivesCar)(int key) = nullptr;
    void (*resetControllers)() = nullptr;
};
extern GameKeyServices GameKeyHooks;

// The display state the game keys change. Session lifetime: ResetGameKeys
// clears it whole when a game starts.
struct GameKeyState {
    int racingLine = 0;      ///< the racing line is drawn
    int hudLevel = 1;        ///< 0 off, 1 normal, 2 messages cleared
    int analysisOverlay = 0; ///< 0 none, 1 live suspension view, 2 engine sound editor
    int interfaceHidden = 0;
    int showMouse = 0;
    int messageBlock = 0; ///< 0, 1 blocked, 2 blocked and beeps silenced
    int hornType = 0;     ///< 0..4
    uint32_t lastBlockMs = 0;
    int cursorShowMs = 0, cursorHideMs = 0; ///< cursor timers, real ms
    // Field of view keys: accumulated ms (+ wider, - narrower) and the
    // direction of the last change (+1 wider, -1 narrower, 0 none).
    float fovAccumulator = 0;
    int fovDirection = 0;
    // The driver's look: speed (radians per second) and whether a look key
    // was held in the previous step.
    float lookSpeed = 0;
    bool lookHeldBefore = false;
};
extern GameKeyState GameKeys;
void ResetGameKeys();

// The two stages of the race view's key table.
void GameKey(GameSession& game, int key);
// Key 1 offline: a replay shown plays again from its start; a live race
// says that it is not recorded.
void ReplayFromStart(GameSession& game);

// View mode 0..4 forwards or backwards; under the host's forced cockpit view
// the own car skips modes 0 and 4.
int NextViewMode(int mode, bool backwards, bool ownCarForced);
void CycleViewMode(GameSession& game, bool backwards);
// The next car in the order of the position list (outside qualifying), then
// the other cars in slot order.
void CycleViewedCar(GameSession& game, bool backwards);
void SelectAllowedDriverView(GameSession& game);
void ViewCar(GameSession& game, Car* car);

// Look state 0 none, 1 both look keys, 2 left, 3 right, 4 back.
void SetLookState(int state);
// One 10 ms step of the driver's look angle (spring 500, damping 40), after
// taking the view's look settings.
void SmoothLook(GameSession& game);
// The field-of-view keys with the frame's real ms: the view's field of view
// moves by accumulator x frame seconds x 0.06 degrees within its limits and
// snaps to a whole degree when the keys are let go.
void FieldOfViewKeys(bool narrower, bool wider, float frameMs);
// The whole degree a field of view snaps to after a change in direction
// (-1 narrowing: down, +1 widening: up).
float SnapFieldOfView(float degrees, int direction);
