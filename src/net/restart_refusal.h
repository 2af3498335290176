#pragma once
// The host turns a guest's restart vote down while the race is too young,
// while its winner finished too recently, or while others are still racing:
// every peer's votes are cancelled and the guest is told why.

#include <cstdint>

struct RaceRecord;

// Why a restart asked for now is refused, or null: with result rows, fewer
// than afterEndSeconds since the winner's time ("Too early to restart
// race") or two or more cars still racing ("Some people are still racing");
// without, fewer than minSeconds since the start ("Too early to restart
// race"). Times are the race's steps after its start countdown. The texts
// are the built-in English ones.
const char* RestartRefusal(const RaceRecord& race, int minSeconds, int afterEndSeconds);

// The race control packet's handler in the session: the race takes it; on a
// live online host a guest's restart vote may then be refused.
void OnSessionRaceControl(const uint8_t* packet, int length, int connection);
