#pragma once
// The start order of the next race, which the host sends as a grid order
// packet (see grid_packets.h) when a race action is decided: "fixed" (0)
// keeps the grid, "finish" (1) puts the players in the order of the result
// rows, "reverse" (2) in the reverse of it, "random" (3) shuffles them. After
// a qualifying session of a race that qualifies, the order is always the
// qualifying result's.

#include <cstdint>

struct RaceRecord;

enum StartOrderMode : int { StartFixed = 0, StartFinish = 1, StartReverse = 2, StartRandom = 3 };

// Appends to ids[0..count) every player of the race not yet listed, in grid
// order; returns the new count.
int AddMissingPlayerIds(const RaceRecord& race, uint8_t* ids, int count);

// The player ids in the start order `mode` gives; 0 when the grid stays as
// it is (fixed, fewer than two players, or no result rows to order by).
// Random draws from `seed`, the shared 16-bit generator, which it steps.
int StartOrderIds(const RaceRecord& race, int mode, int& seed, uint8_t ids[32]);

// Host: queues and flushes the grid order packet of the host's start order
// setting (the qualifying result's after a qualifying session); nothing on a
// guest or when the grid stays.
void SendGridOrder();
