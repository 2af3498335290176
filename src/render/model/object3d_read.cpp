// Reading 3D object records.
//
// A "KQEOBJ" file is a tagged stream (version up to 251) holding exactly one
// object record after its 8-byte head. An object record, little-endian:
//
//   name                      16 bytes
//   flags                     2      bit 6: no smoothing-group block
//   kind, class               1 + 1  class 0: derived from the kind
//   level count L             2      at most 4
//   smoothing-group count G   2
//   far distances             4 x L  16.16; the low 16 bits are cleared on reading
//   point count P             2
//   triangle count T          2
//   sub-object count S        2
//   reserved                  2
//   pitch, roll, heading, -   4 x 2  the fourth angle is not used
//   offset x, y, z            3 x 4
//   part sets W, per set H    2 + 2
//   parts                     16 x W x H  r, g, b, flags, name 10, mapping index 2
//   points                    16 x P  flags, bone, 2 unused, x, y, z
//   triangles                 12 x T  flags, layer, part, normal weight, level,
//                                     smoothing group, three corner words
//   smoothing-group block     4 x G  only when flag bit 6 is clear; not used
//   texture count, textures   4 + 20 each: four flag bytes, name 16
//   material count, materials 4 + 24 each: name 16, flags, orientation, texture,
//                                     group flag, u/v repeat, u/v offset
//   mapping count, mappings   4 + 44 each: name 16, projection, extra, 0, rotation,
//                                     u start, u end, v start, v end, front and
//                                     mirrored material (4 each)
//   layer names               32 x 8  outermost record of a stream of version 249+
//   sub-objects               S records of this layout without layer names
//
// Every count is checked against the data left and every index against what it
// refers to; a record that fails is refused, never read out of range.
#include "render/model/object3d.h"
#include "render/model/object3d_local.h"

#include "core/base/file_helpers.h"
#include "core/base/tagged_stream.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"

#include <cstdio>
#include <cstring>
#include <utility>

char CarTexturePrefix[4] = {};
Object3DReaderServices ObjectReader;

namespace {

// Deeper nesting than any model needs; bounds the recursion on a damaged file.
constexpr int MaxNesting = 16;

struct ReadOptions {
    int version;
    int ignoreRotation;
    int wheelFixCode;
    int readLayerNames;
    const char* carCode;
};

bool Fits(TaggedStream& s, size_t count, size_t recordSize) {
    return count <= TaggedRemaining(s) / recordSize;
}

void ReadName(TaggedStream& s, char* out, size_t stored) {
    ReadBytes(s, out, stored);
    out[stored] = 0;
}

void ReadHeader(Object3D* object, TaggedStream& s, uint16_t& pointCount, uint16_t& triangleCount,
                uint16_t& subObjectCount) {
    ReadName(s, object->name, 16);
    object->flags = uint16_t(ReadShort(s));
    object->kind = uint8_t(ReadByte(s));
    object->objectClass = uint8_t(ReadByte(s));
    if (object->objectClass == 0) {
        if (object->kind == 2) {
            object->objectClass = ClassOtherSide;
        } else if (object->kind == 4) {
            object->objectClass = ClassMirrored;
            object->kind = 3;
        } else {
            object->objectClass = object->kind == 10 ? ClassMirrored : ClassStays;
        }
    }
    object->levelCount = uint16_t(ReadShort(s));
    object->smoothingGroupCount = uint16_t(ReadShort(s));
    for (int i = 0; i < object->levelCount && i < Object3DMaxLevels; ++i)
        object->farDistance[i] = ReadInt(s) & ~0xFFFF;
    pointCount = uint16_t(ReadShort(s));
    triangleCount = uint16_t(ReadShort(s));
    subObjectCount = uint16_t(ReadShort(s));
    ReadShort(s);
}

void ReadPlacement(Object3D* object, TaggedStream& s, bool ignoreRotation) {
    object->pitch = int16_t(ReadShort(s));
    object->roll = int16_t(ReadShort(s));
    object->heading = int16_t(ReadShort(s));
    ReadShort(s);
    if (ignoreRotation) object->pitch = object->roll = object->heading = 0;
    object->offset.x = ReadInt(s);
    object->offset.y = ReadInt(s);
    object->offset.z = ReadInt(s);
}

bool ReadPoints(Object3D* object, TaggedStream& s, size_t count) {
    if (!Fits(s, count, 16)) return false;
    object->points.resize(count);
    for (Object3DPoint& p : object->points) {
        p.flags = uint8_t(ReadByte(s));
        p.bone = uint8_t(ReadByte(s));
        ReadShort(s);
        p.x = ReadInt(s);
        p.y = ReadInt(s);
        p.z = ReadInt(s);
    }
    return true;
}

bool ReadTriangles(Object3D* object, TaggedStream& s, size_t count) {
    if (!Fits(s, count, 12)) return false;
    object->triangles.resize(count);
    for (Object3DTriangle& t : object->triangles) {
        t.flags = uint8_t(ReadByte(s));
        t.layer = uint8_t(ReadByte(s));
        t.part = uint8_t(ReadByte(s));
        t.normalWeight = uint8_t(ReadByte(s));
        t.level = uint8_t(ReadByte(s));
        t.smoothing = uint8_t(ReadByte(s));
        for (uint16_t& c : t.corner) c = uint16_t(ReadShort(s));
    }
    return true;
}

// A signed 32-bit count followed by records of recordSize bytes.
bool ReadCount(TaggedStream& s, size_t recordSize, size_t& count) {
    int32_t stored = ReadInt(s);
    if (stored < 0 || !Fits(s, size_t(stored), recordSize)) return false;
    count = size_t(stored);
    return true;
}

bool ReadTextures(Object3D* object, TaggedStream& s, int version) {
    size_t count;
    if (!ReadCount(s, 20, count)) return false;
    object->textures.resize(count);
    for (Object3DTexture& t : object->textures) {
        ReadBytes(s, t.flags, 4);
        char stored[17];
        ReadName(s, stored, 16);
        if (t.flags[0] & TextureIsCarTexture) {
            snprintf(t.name, sizeof t.name, "%.3s_%s", CarTexturePrefix, stored);
        } else {
            memcpy(t.name, stored, sizeof stored);
            if (version < 252 && ObjectReader.fixAdvertTexture)
                ObjectReader.fixAdvertTexture(t.name);
        }
    }
    return true;
}

bool ReadMaterials(Object3D* object, TaggedStream& s) {
    size_t count;
    if (!ReadCount(s, 24, count)) return false;
    object->materials.resize(count);
    for (Object3DMaterial& m : object->materials) {
        ReadName(s, m.name, 16);
        uint8_t b[8];
        ReadBytes(s, b, 8);
        m.flags = b[0];
        m.orientation = b[1];
        m.texture = b[2];
        m.groupFlag = b[3];
        m.uRepeat = b[4];
        m.vRepeat = b[5];
        m.uOffset = b[6];
        m.vOffset = b[7];
    }
    return true;
}

bool ReadMappings(Object3D* object, TaggedStream& s) {
    size_t count;
    if (!ReadCount(s, 44, count)) return false;
    object->mappings.resize(count);
    for (Object3DMapping& m : object->mappings) {
        ReadName(s, m.name, 16);
        m.projection = uint8_t(ReadByte(s));
        m.extra = uint8_t(ReadByte(s));
        m.singleSided = uint8_t(ReadByte(s));
        m.rotation = uint8_t(ReadByte(s));
        m.uStart = ReadInt(s);
        m.uEnd = ReadInt(s);
        m.vStart = ReadInt(s);
        m.vEnd = ReadInt(s);
        m.frontMaterial = ReadInt(s);
        m.mirroredMaterial = ReadInt(s);
    }
    return true;
}

bool InRange(int32_t index, size_t count) {
    return index >= 0 && size_t(index) < count;
}

// Every index that the fixes, the edits and the mesh builders follow must
// name an existing record.
bool IndicesValid(const Object3D* object) {
    const Object3DPartTable& table = object->partTable;
    for (const Object3DTriangle& t : object->triangles) {
        if (t.layer >= Object3DLayerCount) return false;
        if (table.setCount == 0 || t.part >= table.partsPerSet) return false;
        for (uint16_t c : t.corner)
            if ((c & CornerIndexMask) >= object->points.size()) return false;
    }
    if (!object->triangles.empty())
        for (const Object3DPart& p : table.parts)
            if (p.mapping >= object->mappings.size()) return false;
    for (const Object3DMaterial& m : object->materials)
        if (m.texture >= object->textures.size() || m.orientation > 7) return false;
    for (const Object3DMapping& m : object->mappings) {
        if (m.projection > 6) return false;
        if (!InRange(m.frontMaterial, object->materials.size()) ||
            !InRange(m.mirroredMaterial, object->materials.size()))
            return false;
    }
    return true;
}

void ReadLayerNames(Object3D* object, TaggedStream& s, int version) {
    if (version < 249) {
        strcpy(object->layerNames[0], "main");
        return;
    }
    for (char* name : object->layerNames) ReadName(s, name, 8);
}

int ReadRecord(Object3D* object, TaggedStream& s, const ReadOptions& options, int depth);

bool ReadSubObjects(Object3D* object, TaggedStream& s, const ReadOptions& options, size_t count,
                    int depth) {
    // The smallest record takes 68 bytes.
    if (count && (depth >= MaxNesting || !Fits(s, count, 68))) return false;
    object->subObjects.resize(count);
    ReadOptions inner = {options.version, 0, 0, 0, nullptr};
    for (Object3D& sub : object->subObjects) {
        InitObject3D(&sub);
        if (!ReadRecord(&sub, s, inner, depth + 1)) return false;
    }
    return true;
}

int ReadRecord(Object3D* object, TaggedStream& s, const ReadOptions& options, int depth) {
    uint16_t pointCount, triangleCount, subObjectCount;
    ReadHeader(object, s, pointCount, triangleCount, subObjectCount);
    if (object->levelCount > Object3DMaxLevels) return 0;
    ReadPlacement(object, s, options.ignoreRotation);
    if (!ReadPartTable(object->partTable, s)) return 0;
    if (options.version < 252 && !(object->flags & ObjectRenamesDone)) {
        if (options.carCode) ApplyCompatibilityRenames(object, options.carCode);
        object->flags |= ObjectRenamesDone;
    }
    if (!ReadPoints(object, s, pointCount) || !ReadTriangles(object, s, triangleCount)) return 0;
    if (!(object->flags & ObjectNoSmoothingBlock)) {
        if (!Fits(s, object->smoothingGroupCount, 4)) return 0;
        std::vector<uint8_t> skipped(size_t(object->smoothingGroupCount) * 4);
        ReadBytes(s, skipped.data(), skipped.size());
    }
    if (!ReadTextures(object, s, options.version) || !ReadMaterials(object, s) ||
        !ReadMappings(object, s))
        return 0;
    if (!IndicesValid(object)) return 0;
    if (options.wheelFixCode == 2 && options.version < 252) ApplyWheelFix(object);
    ApplyKindFixes(object, options.version);
    if (options.readLayerNames) ReadLayerNames(object, s, options.version);
    OrderTexturesAndMaterials(object);
    if (!ReadSubObjects(object, s, options, subObjectCount, depth)) return 0;
    return s.overrun ? 0 : 1;
}

} // namespace

bool ReadPartTable(Object3DPartTable& table, TaggedStream& s) {
    table.setCount = uint16_t(ReadShort(s));
    table.partsPerSet = uint16_t(ReadShort(s));
    size_t count = size_t(table.setCount) * table.partsPerSet;
    if (!Fits(s, count, 16)) {
        ClearCountedArray(table);
        return false;
    }
    table.parts.resize(count);
    for (Object3DPart& p : table.parts) {
        p.red = uint8_t(ReadByte(s));
        p.green = uint8_t(ReadByte(s));
        p.blue = uint8_t(ReadByte(s));
        p.flags = uint8_t(ReadByte(s));
        ReadName(s, p.name, 10);
        p.mapping = uint16_t(ReadShort(s));
    }
    return true;
}

int ReadObject3D(Object3D* object, TaggedStream& s, int version, int ignoreRotation,
                 int wheelFixCode, int readLayerNames, const char* carCode) {
    ReadOptions options = {version, ignoreRotation, wheelFixCode, readLayerNames, carCode};
    return ReadRecord(object, s, options, 0);
}

int LoadObjectFile(Object3D* object, Screen* screen, const char* path, int ignoreRotation,
                   const char* carCode) {
    TaggedStream s;
    int version = 0;
    OpenTaggedFile(s, screen, path, Object3DMagic, version, Object3DVersion, false);
    if (!s.HasFile()) return 0;
    Object3D loaded;
    InitObject3D(&loaded);
    int ok = ReadObject3D(&loaded, s, version, ignoreRotation, 0, 1, carCode);
    CloseTagged(s);
    if (!ok) {
        if (screen && Ui.showMessage2)
            Ui.showMessage2(screen, UiTexts[TX_3g_filecorr], ShownPath(path).c_str());
        return 0;
    }
    if (ignoreRotation) loaded.flags &= ~ObjectAlsoMirrored;
    *object = std::move(loaded);
    return 1;
}
