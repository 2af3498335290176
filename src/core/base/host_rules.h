#pragma once
// The rules of the host this program races under: the cars it allows and its
// rules flags. One record for the whole program: the race rules, the views,
// the screens and the network all read it.
//
// Session lifetime: ResetHostRules (every car, no rules) when the entry, the
// host or the join screen opens and when an offline race setup opens. Set by
// the host screen when it closes while hosting, by the host's allowed-cars
// and host-flags packets on every peer in the same net frame, by the
// scrutineering packet on a joiner, by the offline rules word of the race
// setup and by replay playback (the flags the race was recorded under).

#include <cstdint>

// The host's rules flags.
constexpr uint32_t HostFlagVote = 0x1;           ///< guests may start kick and ban votes
constexpr uint32_t HostFlagSelectTrack = 0x2;    ///< guests may choose the track
constexpr uint32_t HostFlagMidRaceJoin = 0x20;   ///< guests may join a race under way
constexpr uint32_t HostFlagPitStop = 0x40;       ///< every car must make a pit stop
constexpr uint32_t HostFlagCanReset = 0x80;      ///< drivers may reset their cars
constexpr uint32_t HostFlagForceCockpit = 0x100; ///< own cars only in the driver's views
constexpr uint32_t HostFlagCruise = 0x200;       ///< driving the wrong way is allowed
constexpr uint32_t HostFlagsMask = 0x3FF;

constexpr uint32_t AllCarsMask = 0xFFFFF; ///< bit i for row i of the car table

// The flags offline: votes, track choice and mid-race joins on, with the
// single-player rules word's pit stop and reset bits (none when hot lapping).
constexpr uint32_t OfflineBaseFlags = HostFlagVote | HostFlagSelectTrack | HostFlagMidRaceJoin;
constexpr uint32_t SinglePlayerRuleBits = HostFlagPitStop | HostFlagCanReset;

struct HostRulesState {
    uint32_t allowedCars = AllCarsMask;
    uint32_t flags = 0;
};
extern HostRulesState HostRules;

void ResetHostRules();
// Both values become active; bits outside the car table and the flags drop.
void SetAllowedCars(uint32_t carsMask, uint32_t rulesFlags);
bool HostAllowsCar(int carRow);
bool HostRule(uint32_t flag);
// The flags word of an offline race: hot lapping has neither pit stops nor
// resets.
uint32_t OfflineRulesFlags(bool hotLapping, uint32_t singlePlayerRules);
