// Layout edit and layout objects packets, and the host's streaming of a
// layout file to the session.
#include "race/layout_net.h"
#include "race/outside_reports.h"

#include "core/base/game_state.h"
#include "core/base/message_colours.h"
#include "core/base/packet_types.h"
#include "core/base/tagged_stream.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "core/base/ui_text_ids.h"
#include "race/car_choice.h"
#include "race/game_session.h"
#include "race/race_net.h"
#include "race/race_record.h"
#include "race/race_settings.h"
#include "vehicle/collision.h"
#include "vehicle/physics_set.h"
#include "vehicle/physics_world_track.h"
#include "world/layout_file.h"
#include "world/layout_objects.h"
#include "world/track_object.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The layout being sent: its records (already rescaled), the next one and
// whether the stream is running. Cleared by ResetLayoutSend.
struct LayoutSendState {
    std::vector<LayoutObjectRecord> records;
    size_t next = 0;
    bool running = false;
    int raceLength = 1; ///< the file's, at least 1
    bool busy = false;  ///< the session's layout change runs until packet 23
};
// A load passes through three stages: running and busy while chunks remain, busy alone while the
// last chunk is under way, and neither once that chunk has come back.
LayoutSendState Send;

// Ends the stream; the race length and the busy flag outlive it.
void StopSending() {
    Send.records.clear();
    Send.next = 0;
    Send.running = false;
}

void QueueFour(uint8_t type, uint8_t byte1, uint16_t word) {
    const uint8_t packet[4] = {type, byte1, uint8_t(word & 0xFF), uint8_t(word >> 8)};
    QueueRacePacket(packet, sizeof packet, true);
}

// Sends the next 16 records or what is left of them: 40 records go out as 16, 16 and 8, with the
// third packet marked as last.
void SendChunk() {
    uint8_t packet[LayoutObjectsPacketSize] = {FrameLayoutObjects};
    size_t n = std::min<size_t>(Send.records.size() - Send.next, LayoutRecordsPerPacket);
    packet[1] = uint8_t(n);
    for (size_t i = 0; i < n; ++i)
        LayoutRecordToBytes(Send.records[Send.next + i], packet + 4 + i * LayoutRecordSize);
    Send.next += n;
    bool last = Send.next >= Send.records.size();
    packet[2] = last ? 1 : 0;
    // Running ends when the last chunk is queued, not when it is applied. Busy stays set, so
    // LayoutApplyObjectsPacket can still tell that the returning chunk ends this load. The records
    // are in the packet by now and can go.
    if (last) StopSending();
    QueueRacePacket(packet, sizeof packet, true);
}

void SendClear() {
    LayoutQueueEdit(LayoutEditClear, LayoutObjectRecord{});
}

// The movable objects registered again; the physics lets go of the bodies
// it holds first, as it does when layout objects go, and takes the new ones.
void RebuildGrid(TrackWorld* w) {
    if (LayoutRemovalHook) LayoutRemovalHook();
    BuildObjectGrid(w);
    LayoutObjectsChanged();
}

bool Own(int connection) {
    return connection == RaceOwnConnection();
}

// Layouts change only by the own machine, the host or a connection the
// session made an admin.
bool MayEditLayout(int connection) {
    return Own(connection) || connection == 0 ||
           (RaceNet.connectionIsAdmin && RaceNet.connectionIsAdmin(connection));
}

// A library object of the layout that cars can hit: a placed object shown in
// this configuration whose entry may be placed and has a body.
PlacedObject* SolidLayoutEntry(const TrackWorld* w, TrackObject* o) {
    if (!o || o->TypeCode() != ObjectPlaced || !ObjectActive(w, o)) return nullptr;
    auto* p = static_cast<PlacedObject*>(o);
    if (p->duplicator < 0 || size_t(p->duplicator) >= w->duplicators.size()) return nullptr;
    const Duplicator& d = w->duplicators[size_t(p->duplicator)];
    return d.layoutUse && d.physics ? p : nullptr;
}

// The object's body at its placed pose (where a knocked object rests), its
// hull built first when it has none; false without a body.
bool RestingBody(const TrackWorld* w, PlacedObject& p, PhysicsObject& body) {
    if (!p.hull && !BuildPlacedObject(w, p)) return false;
    return BuildPlacedBody(w, p, body);
}

} // namespace

void LayoutObjectsChanging() {
    EmptyActivePhysicsSet();
    if (GameSession* game = CurrentGame; game && game->track) game->track->DropMovableBodies();
}

void LayoutObjectsChanged() {
    GameSession* game = CurrentGame;
    if (!game || !game->track) return;
    game->track->BuildMovableBodies();
    if (ActivePhysicsSet) PhysicsSetFillCars(*ActivePhysicsSet);
}

// Works in two stages: bounding spheres against each other solid entry, then bodies where the
// spheres meet. An index out of range, or an object that cars cannot hit, gives false.
bool LayoutObjectIntersects(const TrackWorld* w, int index) {
    if (!w || index < 0 || index >= w->objectCount) return false;
    PlacedObject* added = SolidLayoutEntry(w, w->objects[index]);
    if (!added) return false;
    PhysicsObject own, other;
    bool ownBuilt = false, hit = false;
    for (int i = 0; i < w->objectCount && !hit; ++i) {
        if (i == index) continue;
        PlacedObject* p = SolidLayoutEntry(w, w->objects[i]);
        if (!p) continue;
        const FixedVector& a = added->boundsCentre;
        const FixedVector& b = p->boundsCentre;
        const int64_t d = IntHypot3(int32_t(int64_t(a.x) - b.x), int32_t(int64_t(a.y) - b.y),
                                    int32_t(int64_t(a.z) - b.z));
        // Spheres that just touch count as apart: with radii of 300 and 200, a distance of 500
        // skips the body test and 499 goes on to it.
        if (d >= int64_t(added->boundsRadius) + p->boundsRadius) continue;
        // The added object's body is built once, at the first near neighbour, so an object
        // standing alone costs no hull work.
        if (!ownBuilt && !(ownBuilt = RestingBody(w, *added, own))) return false;
        if (!RestingBody(w, *p, other)) continue;
        hit = ObjectsOverlap(own, other) && ObjectsOverlap(other, own);
    }
    FreeContactPointLists(own);
    FreeContactPointLists(other);
    return hit;
}

void MakeLayoutEditPacket(uint8_t out[LayoutEditPacketSize], int action,
                          const LayoutObjectRecord& record) {
    std::memset(out, 0, LayoutEditPacketSize);
    out[0] = FrameLayoutEdit;
    out[1] = uint8_t(action);
    LayoutRecordToBytes(record, out + 4);
}

void LayoutQueueEdit(int action, const LayoutObjectRecord& record) {
    uint8_t packet[LayoutEditPacketSize];
    MakeLayoutEditPacket(packet, action, record);
    QueueRacePacket(packet, sizeof packet, true);
}

// A missing world, a wrong length or a sender without rights gives the default outcome, and the
// layout stays as it was.
LayoutEditOutcome LayoutApplyEditPacket(const uint8_t* packet, int length, int connection) {
    LayoutEditOutcome out;
    TrackWorld* w = CurrentWorld;
    if (!w || length != LayoutEditPacketSize || !MayEditLayout(connection)) return out;
    LayoutObjectRecord r = LayoutRecordFromBytes(packet + 4);
    switch (packet[1]) {
    case LayoutEditAdd: {
        LayoutAddResult a = LayoutAddObject(w, r, true, Own(connection));
        out.applied = a.added;
        // An object the own editor placed where there is no ground, or into
        // another object, goes again on every machine.
        if (a.added && Own(connection) && r.flags == 0) {
            // Missing ground is tested before overlap, so one message at most is shown. The
            // overlap test takes the new object to be the last in the world's list.
            const char* refusal = a.noGround ? "Can't add : invalid position"
                                  : LayoutObjectIntersects(w, w->objectCount - 1)
                                      ? "Can't add : intersecting object"
                                      : nullptr;
            if (refusal) {
                UiMessage(refusal, ColourLightBlue);
                // The removal is queued instead of done here: the add travelled to every machine,
                // so the removal has to follow it through the same stream. Until it comes back,
                // the object stays in this world too.
                LayoutQueueEdit(LayoutEditRemove, r);
            }
        }
        if (a.added && a.movable) RebuildGrid(w);
        break;
    }
    case LayoutEditRemove:
        out.removed = LayoutRemoveObject(w, r);
        out.applied = out.removed > 0;
        if (out.applied) LayoutObjectsChanged();
        break;
    case LayoutEditClear:
        // Another sender's clear in the middle of this stream would leave the later chunks as a
        // fragment on an emptied layout. The stream stops, and a clear of its own follows the
        // chunk already queued.
        if (Send.running && !Own(connection)) {
            UiMessageError("Unexpected clear command");
            StopSending();
            SendClear();
        }
        ReportOutside(OutsideEvent::LayoutCleared);
        LayoutClearAll(w);
        RebuildGrid(w);
        out.applied = true;
        break;
    default:
        break;
    }
    return out;
}

int LayoutApplyObjectsPacket(const uint8_t* packet, int length, int connection) {
    TrackWorld* w = CurrentWorld;
    if (!w || length != LayoutObjectsPacketSize || !MayEditLayout(connection)) return 0;
    int n = std::min<int>(packet[1], LayoutRecordsPerPacket);
    int added = 0;
    bool movable = false, start = false;
    for (int i = 0; i < n; ++i) {
        LayoutAddResult a = LayoutAddObject(
            w, LayoutRecordFromBytes(packet + 4 + i * LayoutRecordSize), false, false);
        added += a.added;
        movable = movable || (a.added && a.movable);
        start = start || (a.added && a.start);
    }
    // A layout with its own start sets the race length its file gives.
    if (start && Own(connection)) QueueRaceLength(Send.raceLength);
    if (movable) RebuildGrid(w);
    if (packet[2] == 1) {
        // Another sender's final packet means that two layouts have been mixed, so this stream
        // gives up and queues a clear.
        if (Send.running && !Own(connection)) {
            UiMessageError("Unexpected end of file");
            StopSending();
            SendClear();
        }
        LayoutBuildRoute(w, Own(connection));
        ReportOutside(OutsideEvent::LayoutLoaded);
    } else if (Own(connection) && Send.running) {
        // One chunk is under way at a time: the next goes out only after this machine has applied
        // its previous one.
        SendChunk();
    }
    // Reached with busy set when the last chunk is back, or when the outstanding chunk of a
    // stopped stream arrives. Clearing busy keeps the ready packet from being queued again for the
    // same load.
    if (Own(connection) && !Send.running && Send.busy) {
        Send.busy = false;
        QueueFour(FrameTrackReady, 0, 0);
    }
    return added;
}

// Unlike the frame handlers it checks the type byte itself, asks for no sender rights and sends
// nothing. True means that the packet was taken, even if none of its records could be added.
bool LayoutTakeJoinObjects(const uint8_t* packet, int length) {
    TrackWorld* w = CurrentWorld;
    if (!w || length != LayoutObjectsPacketSize || packet[0] != FrameLayoutObjects) return false;
    const int n = std::min<int>(packet[1], LayoutRecordsPerPacket);
    bool movable = false;
    for (int i = 0; i < n; ++i) {
        LayoutAddResult a = LayoutAddObject(
            w, LayoutRecordFromBytes(packet + 4 + i * LayoutRecordSize), false, false);
        movable = movable || (a.added && a.movable);
    }
    if (movable) RebuildGrid(w);
    if (packet[2] == 1) LayoutBuildRoute(w, false);
    return true;
}

void OnLayoutEditPacket(const uint8_t* packet, int length, int connection) {
    LayoutApplyEditPacket(packet, length, connection);
}

void OnLayoutObjectsPacket(const uint8_t* packet, int length, int connection) {
    LayoutApplyObjectsPacket(packet, length, connection);
}

// Reads the whole file into Send, then queues a clear and the first chunk;
// LayoutApplyObjectsPacket sends the rest. The clear is queued first, so the old layout is gone
// before new records arrive.
bool LayoutSendBegin(const char* path) {
    const TrackWorld* w = CurrentWorld;
    if (!w) return false;
    TaggedStream s;
    int version = 0;
    OpenTaggedFile(s, nullptr, path, LayoutMagic, version, LayoutVersion, false, 64 * 1024 * 9);
    if (!s.HasFile() || version < OldestStreamedLayoutVersion) return false;
    // Only a file that has been accepted stops a stream already running; the failures above leave
    // it alone.
    StopSending();
    // The mask undoes the sign: a stored 40000, read as -25536, becomes 40000 again.
    int count = ReadShort(s) & 0xffff;
    Send.raceLength = std::max(ReadByte(s) & 0xff, 1);
    bool rescale = LayoutOldScale(w->siteCode, ReadByte(s));
    for (int i = 0; i < count && !s.overrun; ++i) {
        uint8_t bytes[LayoutRecordSize];
        ReadBytes(s, bytes, sizeof bytes);
        // In a file shorter than its count the cut record is dropped, and the whole ones before it
        // are still sent.
        if (s.overrun) break;
        LayoutObjectRecord r = LayoutRecordFromBytes(bytes);
        Send.records.push_back(rescale ? LayoutRescale(r) : r);
    }
    CloseTagged(s);
    SendClear();
    // Without records no chunk will come back to end the load, so the ready packet is queued here.
    if (Send.records.empty()) {
        Send.busy = false;
        QueueFour(FrameTrackReady, 0, 0);
        return true;
    }
    // Set before SendChunk, which clears running itself when 16 records or fewer make the first
    // packet the last. Set afterwards, the flag would stay on with nothing left to send.
    Send.running = true;
    Send.busy = true;
    SendChunk();
    return true;
}

void OnLayoutTrackReadyPacket(const uint8_t* packet, int length, int) {
    if (length != 4 || packet[1] != 0 || packet[2] != 0 || packet[3] != 0) return;
    if (RaceOnline()) UiMessage(UiTexts[TX_3a_trkloadd], ColourInfo);
    if (RaceNet.restartSyncTimer) RaceNet.restartSyncTimer();
    Send.busy = false;
    if (GameMode == GameNone && CurrentRace) CheckGridCars(*CurrentRace);
}

bool LayoutSending() {
    return Send.running;
}

// Puts the race length and busy back to their defaults too, which StopSending leaves alone.
void ResetLayoutSend() {
    Send = LayoutSendState{};
}
