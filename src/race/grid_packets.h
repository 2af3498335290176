#pragma once
// The start grid as every peer holds it: an entry leaves it, two trade
// places, or it is cleared, only through packets of the race's stream, so
// each peer's grid stays the same; and the entries of a connection that
// left go with it.
//
// Grid change packet (type 11, 4 bytes): u8 11, u8 kind (0 remove, 1 swap,
//   2 clear), u8 player id, u8 second player id. Only in the lobby. A
//   connection removes its own players; another's, a swap and a clear need
//   admin rights (the host has them).
// Grid order packet (type 15, 36 bytes, admin): u8 15, u8 count, 2 x u8 0,
//   up to 32 player ids in start order.
// Car info reset packet (type 86, 4 bytes, the player's own peer): u8 86,
//   u8 player id, 2 x u8 0. The entry's car info is cleared but for its car
//   and skin names, so its peer chooses and sends it again.
// Horn packet (type 30) and flash packet (type 31), 4 bytes: u8 type, u8
//   value, 2 x u8 0; the sender's own driven car sounds its horn (0 off,
//   1..5) or flashes its headlights (0/1) on the other peers.

#include <cstdint>

enum GridChangeKind : uint8_t { GridRemove = 0, GridSwap = 1, GridClear = 2 };

// The packets a grid screen sends; false when nothing was queued.
bool QueueGridRemove(uint8_t playerId);
bool QueueGridClear();

// The handlers. A grid change returns whether the grid changed (the race
// may then start, as after a ready packet).
bool OnGridChangePacket(const uint8_t* packet, int length, int connection);
void OnGridOrderPacket(const uint8_t* packet, int length, int connection);
void OnCarInfoResetPacket(const uint8_t* packet, int length, int connection);
void OnHornPacket(const uint8_t* packet, int length, int connection);
void OnFlashPacket(const uint8_t* packet, int length, int connection);

// Connection `connection` leaves the session: each of its entries loses its
// car and leaves the race; the entries of connection `moved` (the record
// that takes its index) then name `connection`.
void RemoveConnectionEntries(int connection, int moved);
