#pragma once
// Game controllers: one table of axis records with a self-learning
// calibration, one flat table of button bytes, and force feedback on a steer
// device and an optional shift device.
//
// Call order: InitControllers (again on every controller reset; the
// calibration is kept), PollControllers once per frame, ReleaseControllers
// when the window is deactivated and at shut-down. Main thread only.

#include <cstdint>

namespace platform {
struct Joystick;
}

constexpr int MaxControllers = 8;
constexpr int MaxAxisRecords = 64;
constexpr int ButtonBytesPerController = 48; ///< 32 buttons, then 4 bytes per hat
constexpr int ButtonTableSize = MaxControllers * ButtonBytesPerController;

// Axis indices for GetAxisSigned and GetAxisUnsigned besides records 0..63.
constexpr int MouseAxisX = -3;
constexpr int MouseAxisY = -2;

struct ControllerAxis {
    int16_t kind = 0;    ///< 0 X, 1 Y, 2 Z, 3 Rx, 4 Ry, 5 Rz, 6 slider 0, 7 slider 1
    int16_t value = 0;   ///< last reading, -1000..1000
    int16_t minimum = 0; ///< smallest reading seen
    int16_t maximum = 0; ///< largest reading seen
};

struct ControllerRecord {
    platform::Joystick* device = nullptr;
    char name[64] = {};
    uint8_t type = 0;   ///< 0 unknown, 1 first-person, 2 wheel, 3 flight, 4 joystick or gamepad
    uint8_t pedals = 1; ///< wheels: 2 dual, 3 three pedals; 1 otherwise
    uint8_t ready = 0;
    int32_t firstAxis = 0;
    uint8_t kindsPresent[8] = {};
    int32_t hatCount = 0; ///< at most 4
    int32_t buttonOffset = 0;
};

enum ControllerStates : int {
    ControllersReleased = 0,
    ControllersWaiting = 1,
    ControllersReporting = 2
};

// Program lifetime: rebuilt whenever the controllers are (re)opened.
extern ControllerAxis ControllerAxes[MaxAxisRecords];
extern int ControllerAxisCount;
extern ControllerRecord Controllers[MaxControllers];
extern int ControllerCount;
// Frame lifetime: read from the controllers every frame.
extern uint8_t ControllerButtons[ButtonTableSize];
extern int ControllerState;
extern int CalibrationLock; ///< 0 learning, nonzero locked

// 0 on success and when nothing is attached; 1 when none could be set up;
// negative when the controller system failed.
int InitControllers();
// 1 when no controller was found or the controllers are reporting, else 0.
int PollControllers();
float GetAxisSigned(int index);   ///< -1..1
float GetAxisUnsigned(int index); ///< 0..1
void ClearAxisCalibration(int keepKinds);
// Narrows the axis record's learned range to be symmetric about its last
// reading, so that the position it stands at reads as the centre.
void CentreAxisRange(int index);
void SaveCalibration();
void LoadCalibration();
void ReleaseControllers();
// Releases the game controllers when graphics are on.
void FreeControllers();

int InitForceFeedback();
// The force-feedback devices InitForceFeedback last found.
int ForceDevicesFound();
// force: -1..1 full scale. Returns 0, or nonzero when the device refused.
int SetSteerForce(float force);
int SetShiftForce(float x, float y);
// The wheel's steering force, smoothed over frames and sent in steps of
// 1 / "FF Step Num": a small change waits some frames (16 below 3 steps, 8
// below 6, 4 below 12, 2 below 24), a large one goes at once. The caller
// keeps one per game, from zero.
struct SteerForceState {
    float smoothed = 0;    ///< -1..1
    int lastSent = 0;      ///< step value last sent
    int framesChanged = 0; ///< frames the step value has differed from it
};
// One frame: demand -1..1 at speed (m/s) blends into the smoothed force
// (weight 0.2 x speed within 0.2..1). True with the step value in step when
// it is to be sent now.
bool SteerForceFrame(SteerForceState& s, float demand, float speed, int stepNum, int& step);
// Once per game frame while no steering force is computed.
void UpdateForceFeedback();

// The own car's steering force for a wheel, once per race frame before the
// drawing. The force ramps in over 2 s of game time; it is off (the ramp
// back at 0) while there is no own car, the game is paused, a replay is shown
// or a dialog is open. Game lifetime: a new game or a restarted race starts
// from zero. Returns true when a new value was sent.
struct GameSession;
struct RaceForceState {
    const GameSession* game = nullptr;
    uint32_t lastStep = 0;
    float rampMs = 0; ///< 0..2000
    SteerForceState steer;
};
extern RaceForceState RaceForce;
bool RaceForceFeedback(GameSession& game, bool dialogOpen);
void StartForceEffects();
void ReleaseForceDevices();
