#pragma once
// The Telvex protocol: fixed-layout little-endian packets over TCP and UDP,
// each a whole number of 4-byte words and at most 252 bytes. Header of every
// packet:
//   0 u8 size (the whole packet), 1 u8 type, 2 u8 request id (ReqI:
//   nonzero in a request and in its reply, which goes to the asking client
//   alone; 0 in a report to every client), 3 u8 subtype or first data byte.
// An outgoing packet is cleared to zero before its fields are written; texts
// are zero-terminated and zero-padded within their fields unless said.
// Times are milliseconds, positions 16.16 (65536 = 1 m), angles 65536 to a
// turn; PLID is a player id, UCID a connection id (0 the host's own).
//
// Inbound (from a client), by exact size; "ReqI" marks requests refused
// without a request id:
//   1 VXI 44: +2 ReqI (nonzero asks for VX_VER), +4 u16 UDP port, +6 u16
//     flags (VxFlag), +9 prefix character, +10 u16 interval ms, +12 char[16]
//     admin password, +28 char[16] client name (16th byte must be 0)
//   3 VX_TINY 4: +3 subtype          4 VX_SMALL 8: +3 subtype, +4 u32 value
//   6 VX_SCH 8: +4 key, +5 bit 0 shift, bit 1 ctrl
//   7 VX_SFP 8: +4 u16 flag, +6 on    8 VX_SCC 8: +4 PLID, +5 view (255 keep)
//   9 VX_CPP 32: as outbound         15 VX_MOD 20: +4 i32 bits, +8 i32 Hz,
//     +12 i32 width, +16 i32 height (0 x 0: windowed)
//   13 VX_MST 68: +4 char[64]        14 VX_MTC 72: +4 UCID, +5 PLID, +8 char[64]
//   36 VX_REO 36: +3 count, +4 32 PLIDs
//   39 VX_MSX 100: +4 char[96]       40 VX_MSL 132: +3 sound, +4 char[128]
//   42 VXP_BFN 8 and 45 VX_BTN 12 + text (ReqI): see telvex_buttons.h
//   48 VX_RIP 80 (ReqI) and 49 VX_SSH 40 (ReqI): as outbound
// Outbound (to clients):
//   2 VX_VER 20: +4 char[8] version, +12 char[6] product, +18 u16 protocol 4
//   3 VX_TINY 4: +3 subtype (0 keep-alive, 4 ping reply, 5 vote cancelled,
//     9 multiplayer ended, 11 game ended, 12 players cleared, 21 layout cleared)
//   4 VX_SMALL 8: +3 subtype (3 race action, 6 race time), +4 u32 value
//   5 VX_STATE 28: +4 f32 game speed, +8 u16 state flags, +10 view mode,
//     +11 viewed PLID, +12 players, +13 connections, +14 finished, +15 race
//     state (0 none, 1 race, 2 qualifying), +16 qualifying minutes, +17 race
//     length code, +20 char[6] track code, +26 weather, +27 wind
//   9 VX_CPP 32: +4/+8/+12 i32 X, Y, Z, +16/+18/+20 u16 heading, pitch,
//     roll, +22 PLID, +23 view mode, +24 f32 field of view (degrees), +28 u16
//     transition ms, +30 u16 flags (the state flags)
//   10 VX_ISM 40: +4 1 host, 0 guest, +8 char[32] host name
//   11 VX_MSGOUT 136: +4 UCID, +5 PLID, +6 user type (0 system, 1 user,
//     2 prefix, 3 the "o" command), +7 text start, +8 char[128]
//   12 VX_HIDDENMSG 72: +4 UCID, +5 PLID, +8 char[64]
//   16 VX_VOTE 8: +4 UCID, +5 action (0 cancelled, 1 end, 2 restart, 3 qualify)
//   17 VX_RST 28: +4 laps (race) or +5 qualifying minutes, +6 players,
//     +8 char[6] track code, +14 weather, +15 wind, +16 u16 host flags,
//     +18 u16 path nodes, +20 u16 finish node, +22/+24/+26 u16 split nodes
//   18 VX_NCN 56: +3 UCID, +4 char[24] user name, +28 char[24] player name,
//     +52 admin, +53 connections, +54 flags (4 remote)
//   19 VX_CONNLEAVE 8: +3 UCID, +4 reason, +5 connections left
//   20 VX_RENAME 36: +3 UCID, +4 char[24] name, +28 char[8] plate
//   21 VX_NPL 76: +3 PLID, +4 UCID, +5 type bits, +6 u16 player flags,
//     +8 char[24] name, +32 char[8] plate, +40 char[4] car, +44 char[16] skin,
//     +60..63 tyre bytes (rear twice, front twice), +64 added mass kg,
//     +65 intake restriction %, +66 driver model, +67 passengers,
//     +72 setup flags, +73 players
//   22 VX_PITTED, 23 VX_PLAYERLEAVE, 41 VX_CARRESET, 44 VX_TIMEPENALTY 4: +3 PLID
//   24 VX_LAP 20: +3 PLID, +4 u32 lap ms, +8 u32 total ms, +12 u16 laps
//     done, +14 u16 player flags, +17 penalty, +18 pit stops
//   25 VX_SPLIT 16: +3 PLID, +4 u32 split ms, +8 u32 total ms, +12 split,
//     +13 penalty, +14 pit stops
//   26 VX_PITSTOP 24: +3 PLID, +4 u16 laps done, +6 u16 player flags,
//     +9 penalty, +10 pit stops, +12 u32, +16 u32 the pit stop packet's values
//   27 VX_PITTIME 12: +3 PLID, +4 u32 ms    28 VX_PITLANE 8: +3 PLID, +4 fact
//   29 VX_CAMCHANGE 8: +3 PLID, +4 view     30 VX_PENALTY 8: +3 PLID, +4 old,
//     +5 new, +6 reason                    31 VX_TAKEOVER 8: +3 PLID, +4 old
//     UCID, +5 new UCID                    32 VX_FLAG 8: +3 PLID, +4 on,
//     +5 bits, +6 byte                     33 VX_PLAYERFLAGS 8: +3 PLID, +4 u16
//   34 VX_FINISH 20: +3 PLID, +4 u32 total ms, +8 u32 best lap ms, +13 pit
//     stops, +14 result flags, +16 u16 laps done, +18 u16 player flags
//   35 VX_RES 84: +3 PLID, +4 char[24] user, +28 char[24] name, +52 char[8]
//     plate, +60 char[4] car, +64 u32 total ms, +68 u32 best lap ms, +73 pit
//     stops, +74 result flags, +76 u16 laps, +78 u16 player flags, +80 place
//     (0-based, 255 not entered), +81 results, +82 u16 penalty seconds
//   36 VX_REO 36: +3 count, +4 32 PLIDs in race order
//   37 VX_NLP 4 + 6n rounded up to 4: +3 n, then per player in entry order
//     u16 path node, u16 lap (the lap being driven), PLID, place
//   38 VX_MCI 4 + 28n, n <= 8: +3 n, then per car u16 node, u16 lap, PLID,
//     place, info (bits 0-4 race flags, 0x20 lagging, 0x40 first car, 0x80
//     last), spare, i32 X, Y, Z, u16 speed (m/s x 327.68), u16 direction of
//     motion, u16 heading, s16 turn rate (16384 = a turn per second)
//   42 VXP_BFN 8, 46 VX_BTNCLICK 8, 47 VX_BTNTYPE 104: see telvex_buttons.h
//   43 VX_AXI 40: +4 own start position, +5 route markers - 1, +6 u16
//     objects, +8 char[32] layout name
//   48 VX_RIP 80: +3 result, +4 kind (0 single-player, 1 multiplayer),
//     +5 paused, +6 options, +8 u32 position (1/100 s), +12 u32 length,
//     +16 char[64] name
//   49 VX_SSH 40: +3 result (0 done, 1 not without graphics, 2 bad request,
//     3 not saved), +8 char[32] name

#include <cstdint>

enum TelvexPacketType : uint8_t {
    VXI = 1,
    VX_VER = 2,
    VX_TINY = 3,
    VX_SMALL = 4,
    VX_STATE = 5,
    VX_SCH = 6,
    VX_SFP = 7,
    VX_SCC = 8,
    VX_CPP = 9,
    VX_ISM = 10,
    VX_MSGOUT = 11,
    VX_HIDDENMSG = 12,
    VX_MST = 13,
    VX_MTC = 14,
    VX_MOD = 15,
    VX_VOTE = 16,
    VX_RST = 17,
    VX_NCN = 18,
    VX_CONNLEAVE = 19,
    VX_RENAME = 20,
    VX_NPL = 21,
    VX_PITTED = 22,
    VX_PLAYERLEAVE = 23,
    VX_LAP = 24,
    VX_SPLIT = 25,
    VX_PITSTOP = 26,
    VX_PITTIME = 27,
    VX_PITLANE = 28,
    VX_CAMCHANGE = 29,
    VX_PENALTY = 30,
    VX_TAKEOVER = 31,
    VX_FLAG = 32,
    VX_PLAYERFLAGS = 33,
    VX_FINISH = 34,
    VX_RES = 35,
    VX_REO = 36,
    VX_NLP = 37,
    VX_MCI = 38,
    VX_MSX = 39,
    VX_MSL = 40,
    VX_CARRESET = 41,
    VXP_BFN = 42,
    VX_AXI = 43,
    VX_TIMEPENALTY = 44,
    VX_BTN = 45,
    VX_BTNCLICK = 46,
    VX_BTNTYPE = 47,
    VX_RIP = 48,
    VX_SSH = 49,
};

// Bits of the init packet's flags word.
enum VxFlag : uint16_t {
    VxFlagLocalButtons = 4,
    VxFlagKeepColours = 8,
    VxFlagNodeLap = 0x10,
    VxFlagCarInfo = 0x20,
};

constexpr int kVxHeaderSize = 4;
constexpr int kVxMaxSize = 252;
constexpr int kVxStateSize = 28;
constexpr int kVxInitSize = 44;
constexpr int kVxCarsPerMci = 8;
constexpr int kVxProtocolVersion = 4;

// The exact size of an inbound type, -1 for a type a client may not send;
// VX_BTN's is its least.
int TelvexInboundSize(int type);
// The packet's name in messages ("VX_TINY"), "" for an unknown type.
const char* TelvexPacketName(int type);
// Clears size bytes and writes the first three header bytes.
void TelvexFillHeader(uint8_t* packet, int size, int type, uint8_t reqI);
// The size of a VX_NLP of n players: 4 + 6n rounded up to a multiple of 4.
constexpr int NodeLapSize(int n) {
    return (4 + 6 * n + 3) & ~3;
}
constexpr int CarInfoSize(int n) {
    return 4 + 28 * n;
}
