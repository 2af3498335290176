#pragma once
// The race settings a race setup changes: qualifying minutes, race length
// code and wind. A change never writes the race directly: the setup queues
// a frame packet and every peer (offline the one session connection) applies
// it in lock step through the handlers below.
//
// Qualify length packet (frame type 27, 4 bytes): u8 27, u8 minutes 0..60,
//   2 x u8 0.
// Race length packet (frame type 28, 4 bytes): u8 28, u8 0, u16 length code
//   0..238.
// Wind packet (frame type 29, 4 bytes): u8 29, u8 wind 0..2, 2 x u8 0.
// Race length reset packet (frame type 52, 4 bytes): u8 52, u8 length code,
//   2 x u8 0; sent by the layout editor's length buttons.

#include <cstdint>

constexpr int MaxQualifyMinutes = 60;
constexpr int MaxRaceWind = 2;          ///< "high wind"; the session knows no stronger
constexpr int MaxResetLengthCode = 190; ///< the highest code a length reset sets

// The value a "-" (up false) or "+" (up true) button leads to: qualifying and
// length move by 10 for a right-button click (big), else by 1; the wind by
// one step. Each stays within its range.
int StepQualifyMinutes(int minutes, bool up, bool big);
int StepRaceLength(int code, bool up, bool big);
int StepRaceWind(int wind, bool up);

// Queue the packet of a new value and send the frame at once.
void QueueQualifyLength(int minutes);
void QueueRaceLength(int code);
void QueueRaceWind(int wind);
void QueueRaceLengthReset(int code);

// The handlers: the value (clamped to its range) becomes the program's race
// setting and, when a race record exists, the record's.
void OnQualifyLengthPacket(const uint8_t* packet, int length, int connection);
void OnRaceLengthPacket(const uint8_t* packet, int length, int connection);
void OnRaceWindPacket(const uint8_t* packet, int length, int connection);
// A length reset starts the event again: the results go, qualifying is off
// and the length is the code, at most 190, one lap on a route whose lap has
// no finish line.
void OnRaceLengthResetPacket(const uint8_t* packet, int length, int connection);
