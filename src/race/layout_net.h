#pragma once
// Layout edits and layout transfer: every change to a layout travels as a
// frame packet and applies when it comes back, on the host and every guest
// alike, in the same order.
//
// Frame packets (little-endian, exact sizes):
//   45 edit     12 bytes: u8 45, u8 action (0 add, 1 remove, 2 clear), u8 0,
//               u8 0, one layout record (zero for a clear)
//   46 objects 132 bytes: u8 46, u8 n (1..16 records used), u8 last (1: the
//               layout is complete), u8 0, 16 layout records (those beyond n
//               zero)
//   28 race length (race_settings.h), queued by the streaming machine when a
//               start position of its layout was added: the file's length
//   23 track ready 4 bytes: u8 23, three zero bytes; the streaming machine's
//               layout is complete (a file without records: at once)
// Only connections with admin rights may send 45 and 46, only the host 28
// and 23 (the packet catalogue refuses the rest). Each record is checked by the world before it
// applies (layout_objects.h: counts, known types, inside the world's area).

#include <cstdint>

struct LayoutObjectRecord;
struct TrackWorld;

enum LayoutEditAction : uint8_t { LayoutEditAdd = 0, LayoutEditRemove = 1, LayoutEditClear = 2 };
constexpr int LayoutEditPacketSize = 12;
constexpr int LayoutObjectsPacketSize = 132;
constexpr int LayoutRecordsPerPacket = 16;

void MakeLayoutEditPacket(uint8_t out[LayoutEditPacketSize], int action,
                          const LayoutObjectRecord& record);
// Queues an edit into the current frame packet and sends it.
void LayoutQueueEdit(int action, const LayoutObjectRecord& record);

// What an applied edit did on this machine, for the editor's answers.
struct LayoutEditOutcome {
    bool applied = false; ///< a record was added or removed, or the layout cleared
    int removed = 0;
};
// Whether the world's object at index (a layout library object that cars can
// hit) overlaps another such object of this configuration, each taken at its
// placed pose; the own editor's additions that do are taken away again.
bool LayoutObjectIntersects(const TrackWorld* world, int index);
// The physics of a running game around a change of the layout's objects:
// before it, the active set and the game's track let go of every body (the
// world's LayoutRemovalHook); after the object grid was built again, the
// track makes the bodies of the new grid and the set takes the cars again.
void LayoutObjectsChanging();
void LayoutObjectsChanged();
// The frame handlers; connection is the session index of the sender. Edits
// from a connection that is neither this machine, the host nor an admin are
// ignored.
LayoutEditOutcome LayoutApplyEditPacket(const uint8_t* packet, int length, int connection);
int LayoutApplyObjectsPacket(const uint8_t* packet, int length, int connection);
// A joining guest takes the host's layout objects before it is a
// connection: one objects packet of the state transfer, added as the host's
// (the route is built after the last). False for a packet that is no such
// packet or with no world.
bool LayoutTakeJoinObjects(const uint8_t* packet, int length);
void OnLayoutEditPacket(const uint8_t* packet, int length, int connection);
void OnLayoutObjectsPacket(const uint8_t* packet, int length, int connection);
// Packet 23: the layout change is over ("Track loaded" online); before a game
// runs the grid is checked against the layout's start places.
void OnLayoutTrackReadyPacket(const uint8_t* packet, int length, int connection);

// The host's load of a layout file for the whole session: a clear, then the
// file's records 16 a packet, the next one sent when the last came back.
// False when the file is missing, unreadable or older than streamed layouts.
bool LayoutSendBegin(const char* path);
bool LayoutSending();
// Process lifetime of the sending state: cleared when a session ends.
void ResetLayoutSend();
