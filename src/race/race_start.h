#pragma once
// The race start and the cars in the race: StartRace (re)starts the race of
// the running game (countdown, race state, every car on the grid or in the
// pit lane, the own and viewed cars, the physics set); the other operations
// load, place and remove one player's car.

#include <cstdint>

struct Car;
struct FixedVector;
struct GameSession;
struct PlayerInfo;
struct RaceEntry;
struct RaceRecord;

// Start countdown seconds of a live start: player count / 2 + 12 online or
// + 8 offline for a race, 6 for a layout with its own start, else 3
// (practice and qualifying).
int StartCountdownSeconds(int players, bool online, int sessionKind, int lengthCode,
                          bool layoutStart);

// replay: a single-player replay plays; restore: a game in progress is
// joined; the race step becomes startStep.
void StartRace(GameSession& game, bool replay, bool restore, uint32_t startStep);

// Loads the slot's car from its car info; false (with the slot a spectator's,
// the error shown and the race's ready mark cleared) when it cannot be.
bool LoadPlayerCar(RaceEntry& entry);
void PlaceCar(GameSession& game, int slot, bool fromPits, bool restore);
void RemovePlayerCar(GameSession& game, int slot);
// The slot's loaded car comes out of the pit lane into the running game; a
// local driver's car becomes the own and viewed car when he has none.
void CarOutOfPits(GameSession& game, int slot);
// The car starts again from the pit lane, its race clock kept.
void SendCarToPits(GameSession& game, int slot);
// A computer driver named `name` (the local player's car and setup) joins
// the race record (online the host is asked for the place, RequestAddAI); in a running game its car
// goes to its grid place (the pit lane outside a race) and starts from there. The reason text when
// the configuration cannot take one, else null; *slot is the new slot or -1. A replay that recorded
// the driver's car info (game packet 5) passes it as `recordedCarInfo`, so the driver gets the car
// it had whatever the settings say now; without it the car info is chosen as in a live race.
const char* AddComputerDriver(const char* name, int* slot,
                              const uint8_t* recordedCarInfo = nullptr);
// The record of a computer driver of this peer named `name`.
void FillComputerPlayerInfo(PlayerInfo& info, const char* name);
// The car info of computer driver entry e: the local driver's car (else the
// first of the table) as the computer drivers' car plan chooses it; false
// when the car cannot be read.
bool ChooseComputerCarInfo(const RaceRecord& race, RaceEntry& e);
// Every car's path follower back onto the path.
void ResetCarFollowers();
void SetCarPathUpdate(RaceEntry& entry);

// A loose object at `point` (16.16) of radius m started to move on a layout
// with its own start: the nearest car touching it, when a local driver's,
// gets a 2 s time penalty (game packet 50), with beep 3 when viewed.
void PenaliseObjectHit(const FixedVector& point, float radius);
// A time penalty for the viewed car is heard: beep 4 for kind 3, else 3.
void PenaltyBeep(const Car& car, int kind);

// The physics set and the physics scene hold the slots' cars again, and the
// track's knockable objects stand where they were placed.
void RebuildPhysicsSet(GameSession& game);
// The physics scene's car list follows the slots again (after slots moved).
void RebuildSceneCars(GameSession& game);
// The cameras' view state of every car from the car (after each step).
void FillCarViews(RaceRecord& race);
