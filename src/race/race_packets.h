#pragma once
// The race's game packets as they come back from the lock-step session on
// every peer (the sender included). The network session's dispatcher has
// checked each one's size and sender; these are its handlers for the race
// control, lap and start seed packets.
//
// Start seed packet (type 40, 12 bytes, from the host): u8 40, u8 0, u16 the
//   seed of the simulation generator, u32 and u32 the start's wind strength
//   and direction (float bits; 0 without wind).

#include <cstdint>

void OnRaceControlPacket(const uint8_t* packet, int length, int connection);
void OnLapPacket(const uint8_t* packet, int length, int connection);
void OnStartSeedPacket(const uint8_t* packet, int length, int connection);
