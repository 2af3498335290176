#pragma once
// The two telemetry outputs: one UDP datagram of the viewed car after a
// game frame's steps, at most once per frame and no more often than the
// output's delay in race steps, to a configured address ("Dialvex ..." and
// "Motrex ..." settings) or to a control client that asked for it.
//
// Dialvex, the dashboard data (92 bytes, 96 with an ID), little-endian:
//   0 u32 time ms (race step x 10), 4 char[4] car code, 8 u16 flags (0x2000
//   turbo, 0x4000 speeds shown in km/h, 0x8000 pressures in bar), 10 u8 gear
//   (0 reverse, 1 neutral, 2 first), 11 spare, 12 f32 speed m/s, 16 f32
//   engine rpm (rad/s x 9.55414), 20 f32 turbo pressure, 24 f32 0, 28 f32
//   fuel (share of the tank), 32 f32 0, 36 f32 0, 40 u32 dashboard lights
//   the car has, 44 u32 lights on, 48 f32 throttle, 52 f32 brake, 56 f32
//   clutch (0..1), 60 char[16] display text 1 (the fuel), 76 char[16] display
//   text 2 (the live setting, or "Pit Instructions"), 92 u32 ID. The texts
//   fill their fields without a terminating zero when 16 characters long.
//   A car driven on another computer sends no fuel and no texts.
// Motrex, the motion data (64 bytes, 68 with an ID): 0 u32 time ms, 4 3 x
//   f32 angular velocity rad/s, 16 f32 heading, 20 f32 pitch, 24 f32 roll
//   (radians, MotrexAngles), 28 3 x f32 acceleration m/s^2, 40 3 x f32 velocity m/s, 52 3 x
//   i32 position 16.16, 64 u32 ID.
//
// Modes (the "Mode" settings): 0 off, 1 on, 2 on also during replays
// (Motrex: single-player replays), 3 started by a control client (sends
// during replays; saved as 0). Motrex sends only in the driver's views
// unless started by a client, and online only for the own car.

#include <cstdint>

struct Car;
struct GameSession;
struct Matrix3;

constexpr int kDialvexSize = 92;
constexpr int kMotrexSize = 64;

enum TelemetryOutputIndex : int { OutputMotrex = 1, OutputDialvex = 2 };

// The datagrams of a car (the ID is not written). out holds kDialvexSize
// or kMotrexSize bytes.
void DialvexFill(const Car& car, uint32_t raceStep, uint8_t* out);
void MotrexFill(const Car& car, uint32_t raceStep, uint8_t* out);
// The heading, pitch and roll of a car's orientation as Motrex sends them
// (radians): heading counterclockwise from +y, pitch nose up, roll from the
// up axis; all 0 for a car whose forward axis stands upright.
void MotrexAngles(const Matrix3& orientation, float* heading, float* pitch, float* roll);

// Connects the output to its destination (1 on success, with a message line
// under "Dialvex::UDPConnect :" or "Motrex::UDPConnect :" on failure), and
// disconnects it.
int TelemetryConnect(int output);
void TelemetryDisconnect(int output);
bool TelemetryConnected(int output);
// A game started: the outputs with a mode connect (Motrex not for a
// multiplayer replay). It ended: both disconnect.
void TelemetryGameStarted();
void TelemetryGameEnded();
// The game frame's datagrams after its steps.
void TelemetryFrame(GameSession& game);
