#pragma once
// The host's handicaps between the peers. HandicapTablePacket (frame type 78,
// 60 bytes: u8 78, 3 x u8 0, then two bytes per car table row, 28 rows: the
// added mass in kg and the intake restriction in percent) comes only from
// the host, which passes on the master server's table; every peer stores it
// in the same net frame and every car in the race applies it again. The
// session information packet gives a joiner the table as it stands.
//
// Outside values are kept within what a driver may choose for himself in the
// garage (200 kg, 50 percent), so a table never takes an engine's power
// below half.

#include <cstdint>

constexpr int kHandicapTableBytes = 56;
constexpr int kHandicapTablePacketSize = 4 + kHandicapTableBytes;
constexpr int kHandicapMaxMass = 200;
constexpr int kHandicapMaxRestriction = 50;

// Host: queues the table as frame packet 78 (not when the send ring is
// nearly full); false when nothing was queued.
bool QueueHandicapTable(const uint8_t table[kHandicapTableBytes]);
// The table as the session holds it, for the session information packet.
void WriteHandicapTable(uint8_t table[kHandicapTableBytes]);
// A joiner takes the table of the session information packet.
void TakeHandicapTable(const uint8_t table[kHandicapTableBytes]);
// Session lifetime: no handicaps (the session went offline).
void ClearHandicapTable();

// Program lifetime: fills the packet's handler.
void InstallHandicapHandlers();
