// The object header, the factory and the per-scheme light data of model
// objects. The layout of the header is in track_object.h.
#include "world/track_object.h"

#include "world/world_drawing.h"

#include "core/base/tagged_stream.h"

namespace {

// Bytes of one stored u32 list that the stream still holds.
bool ReadWordList(std::vector<uint32_t>& list, int32_t count, TaggedStream& s) {
    // Negative counts are refused before the cast, which would turn them into huge sizes. Dividing
    // the remaining bytes, rather than multiplying the count, cannot overflow.
    if (count < 0 || size_t(count) > TaggedRemaining(s) / 4) return false;
    list.resize(size_t(count));
    for (uint32_t& v : list) v = uint32_t(ReadInt(s));
    return !s.overrun;
}

void WriteWordList(const std::vector<uint32_t>& list, TaggedStream& s) {
    WriteInt(s, int32_t(list.size()));
    for (uint32_t v : list) WriteInt(s, int32_t(v));
}

} // namespace

// The caller owns the result and frees it with DestroyTrackObject. A curved surface takes no
// position and starts at (0, 0).
TrackObject* CreateTrackObject(int type, int32_t x, int32_t y) {
    switch (type) {
    case ObjectPlaced:
        return new PlacedObject(x, y);
    case ObjectWindRotor:
        return new WindRotorObject(x, y);
    case ObjectPerson:
        return new PersonObject(x, y);
    case ObjectArea:
        return new AreaObject(x, y);
    case ObjectPointStrip:
        return new PointStripObject(x, y);
    case ObjectCurvedSurface:
        return new CurvedSurfaceObject();
    case ObjectCamera:
        return new CameraObject(x, y);
    case ObjectTree:
        return new TreeObject(x, y);
    case ObjectCrowd:
        return new CrowdObject(x, y);
    case ObjectFlag:
        return new FlagObject(x, y);
    case ObjectStartGrid:
        return new StartGridObject(x, y);
    default:
        return nullptr;
    }
}

void DestroyTrackObject(TrackObject* object) {
    if (!object) return;
    // Release is virtual and runs while the object is still whole, so the derived type can drop
    // its meshes, hull or figures before the delete.
    object->Release();
    delete object;
}

TrackObject* ReadTrackObject(TaggedStream& s, const ObjectReadContext& context) {
    int type = ReadByte(s);
    int headerFlags = ReadByte(s);
    int obstacle = 0;
    uint32_t mask = 0xFFFFFFFF;
    if (context.version >= 251) {
        obstacle = ReadByte(s);
        ReadByte(s);
        // Without bit 7 the mask stays all ones, present in every configuration. Bits 0 and 16 are
        // forced so the object also shows when no configuration is chosen.
        if (headerFlags & 0x80) mask = uint32_t(ReadInt(s)) | 0x00010001u;
    } else {
        uint32_t bits = uint32_t(ReadShort(s)) & 0xFFFF;
        // Version 250 has one set of bits for both directions. Bits 0x0006 give 0x00010007 with
        // header flag 1, 0x00070001 with flag 2 and 0x00070007 with both; with neither, only the
        // two forced bits remain.
        mask = 0x00010001u;
        if (headerFlags & 1) mask |= bits;
        if (headerFlags & 2) mask |= bits << 16;
        if (headerFlags & 0x80) {
            obstacle = ReadByte(s);
            ReadByte(s);
            ReadByte(s);
            ReadByte(s);
        }
    }
    if (s.overrun) return nullptr;
    int32_t x = 0, y = 0;
    if (type != ObjectCurvedSurface) {
        x = ReadInt(s);
        y = ReadInt(s);
    }
    TrackObject* object = CreateTrackObject(type, x, y);
    if (!object) return nullptr;
    // Only bit 2 is kept; the other header bits have done their work in the mask and obstacle
    // fields.
    object->flagByte = uint8_t(headerFlags & 4);
    object->obstacleRadius = uint8_t(obstacle);
    object->configMask = mask;
    // Overrun is tested again after Read, since a type's reader may return true although the
    // stream ran out. The half-read object is destroyed here, so the caller gets a complete object
    // or null.
    if (s.overrun || !object->Read(s, context) || s.overrun) {
        DestroyTrackObject(object);
        return nullptr;
    }
    return object;
}

void WriteTrackObject(const TrackObject* object, TaggedStream& s) {
    // An all-ones mask is left out, as the reader restores it when bit 7 is clear.
    bool hasMask = object->configMask != 0xFFFFFFFF;
    WriteByte(s, object->TypeCode());
    WriteByte(s, (object->flagByte & 4) | (hasMask ? 0x80 : 0));
    WriteByte(s, object->obstacleRadius);
    WriteByte(s, 0);
    if (hasMask) WriteInt(s, int32_t(object->configMask));
    if (object->TypeCode() != ObjectCurvedSurface) {
        WriteInt(s, object->x);
        WriteInt(s, object->y);
    }
    object->Write(s);
}

bool ReadObjectLightData(ModelLightEntry& entry, TaggedStream& s) {
    entry.levels.clear();
    entry.flags = ReadInt(s);
    bool held = false;
    if (entry.flags & 1) {
        entry.levels.resize(4);
        for (int level = 0; level < 4; ++level) {
            ModelLightLevel& l = entry.levels[size_t(level)];
            // Each count is read just before its list, and || keeps list a ahead of list b in the
            // stream.
            if (!ReadWordList(l.a, ReadInt(s), s) || !ReadWordList(l.b, ReadInt(s), s))
                return false;
            int32_t nC = ReadInt(s);
            // The extra word is stored only when list c has entries, so a zero count is followed
            // directly by the next level.
            if (nC != 0) {
                l.cExtra = ReadInt(s);
                if (!ReadWordList(l.c, nC, s)) return false;
            }
            // Levels 1 to 3 keep only list a. Their b and c still have to be read to bring the
            // stream to the next level.
            if (level > 0) {
                l.b.clear();
                l.c.clear();
                l.cExtra = 0;
            }
            held = held || !l.a.empty() || !l.b.empty();
        }
    }
    // Levels that hold nothing count as none: both flag bits are cleared, so a later write stores
    // no levels either.
    if (held) {
        entry.flags |= 2;
    } else {
        entry.levels.clear();
        entry.flags = 0;
    }
    // The value follows in the file with or without levels, so it is read on both paths.
    entry.value = ReadFloat(s);
    return !s.overrun;
}

void WriteObjectLightData(const ModelLightEntry& entry, TaggedStream& s) {
    // The reader expects exactly four levels after bit 0 and no count, so any other number is
    // written as none. Bit 1 is not stored, because reading derives it again.
    bool levels = (entry.flags & 1) && entry.levels.size() == 4;
    WriteInt(s, levels ? entry.flags & 1 : 0);
    if (levels) {
        for (const ModelLightLevel& l : entry.levels) {
            WriteWordList(l.a, s);
            WriteWordList(l.b, s);
            WriteInt(s, int32_t(l.c.size()));
            if (!l.c.empty()) {
                WriteInt(s, l.cExtra);
                for (uint32_t v : l.c) WriteInt(s, int32_t(v));
            }
        }
    }
    WriteFloat(s, entry.value);
}

// Called by the smart pointers that own drawables. The work goes through a hook, and nothing
// happens while that hook is not set.
void DrawableRelease::operator()(TrackDrawable* drawable) const {
    if (drawable && WorldDrawing.releaseDrawable) WorldDrawing.releaseDrawable(drawable);
}

// Shared by placed objects and curved surfaces, neither of which overrides it. Without a drawing
// hook the call does nothing.
void ModelTrackObject::Draw() {
    if (WorldDrawing.drawModelObject) WorldDrawing.drawModelObject(*this);
}

void PointStripObject::Draw() {
    if (WorldDrawing.drawPointStrip) WorldDrawing.drawPointStrip(*this);
}
