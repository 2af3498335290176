#pragma once
// The session as the game frame runs it: the per-frame service, the race
// steps up to the committed net frames, and the position packets of the cars
// (stored when received, handed to the car when the race step reaches them,
// built and sent for the cars driven here).

#include "net/positions.h"

#include <cstdint>

struct NetSession;

// A race entry as the position code sees it.
struct PositionEntry {
    int connection; ///< session connection index of its driver
    bool hasCar;
    bool drivenHere; ///< driven on this peer, not moved by position packets
};

struct LocalCar {
    uint8_t playerId;
    CarSnapshot car;
};

// What the race and the cars give the session. The race and the car step fill
// it when they start a game and clear it at its end (session lifetime); a null
// member means there is no such thing yet: no race step runs, no entry is
// found, no car is driven here, nothing is recorded. The program fills the
// step today; the race session fills the entries, the local cars,
// the position hand-over and the voted actions, the replays the
// stash.
struct SessionGameHooks {
    uint32_t (*raceStep)(); ///< the running game's step counter
    // Runs one 10 ms race step. remaining: the steps still due this frame,
    // this one included; last: 0 while more follow, 2 for the only step of
    // the frame, 1 for the last of several. Returns 1 when no further step
    // may run this frame (the game ended or its replay did).
    int (*step)(int last, int remaining);
    // After every net frame the session steps: the race's session logic.
    void (*netFrameDone)();
    bool (*findEntry)(int playerId, PositionEntry* out);
    int (*localCars)(LocalCar* out, int max); ///< cars driven here with a car
    // The car takes a stored position packet once the race step reaches its
    // tag; age says whether it catches up or drifts as a ghost.
    void (*applyToCar)(int playerId, const uint8_t* packet, const RemoteCarAge& age);
    // A multiplayer replay being recorded keeps a copy of every position packet.
    void (*stashPosition)(uint32_t step, int connection, const uint8_t* packet);
    bool (*actionDue)(); ///< a voted race action is due within 2 seconds
    // Host: the race progress of every car sent again to connection c as
    // immediate packets (a joining guest whose results alone differ).
    void (*resendRaceProgress)(int connection);
};
extern SessionGameHooks SessionGame;

// A received packet for its player's race entry, tagged with its race step;
// source is the session connection it came from, -1 when not known.
// Returns 1 when stored.
int StorePositionPacket(const uint8_t* packet, uint32_t raceStep, int source, const char* tag);
// Hands every stored packet whose step has come to its car.
void DeliverDuePositions(uint32_t raceStep);
// The cars driven here: each sends when its interval and input changes say so.
void SendCarPositions(NetSession& s, uint32_t raceStep);
// After each race step: the cars' input changes bring their next send closer.
void LowerPositionBudgets();
// Race lifetime: cleared when a session or a race starts.
void ClearStoredPositions();
// Steps since the race step of the newest position received for a car driven
// elsewhere (the race step itself when none came this race); 0 for a packet
// still waiting for its step.
int RemotePositionAge(int playerId, uint32_t raceStep);
constexpr int kLaggingSteps = 150; ///< a remote car older than this is lagging

// Host: a guest asked for its positions over TCP (immediate packet 44).
void HostTcpPositionsRequest(const uint8_t* packet, int length, int connection);
