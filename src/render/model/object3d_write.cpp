// Writing 3D object records, in the layout that object3d_read.cpp describes.
#include "render/model/object3d.h"

#include "core/base/tagged_stream.h"

#include <cstring>

namespace {

// Exactly n bytes: the name, then zeros; a name of n characters fills the field.
void WriteName(TaggedStream& s, const char* name, size_t n) {
    // Zero-filled and 32 bytes wide, so n may be at most 32; the callers pass 8, 10 or 16. The
    // layer name "main" with n = 8 gives four letters and four zeros.
    char field[32] = {};
    memcpy(field, name, strnlen(name, n));
    WriteBytes(s, field, n);
}

// A car texture is stored without the car texture prefix and its '_'.
const char* StoredTextureName(const Object3DTexture& t) {
    if (!(t.flags[0] & TextureIsCarTexture)) return t.name;
    // The first '_' is the one ReadTextures put after the prefix, so a later '_' in the stored
    // name survives: prefix "abc" and stored "left_door" load as "abc_left_door" and are written
    // as "left_door".
    const char* underscore = strchr(t.name, '_');
    return underscore ? underscore + 1 : t.name;
}

void WriteHead(const Object3D* o, TaggedStream& s) {
    WriteName(s, o->name, 16);
    WriteShort(s, o->flags);
    WriteByte(s, o->kind);
    WriteByte(s, o->objectClass);
    WriteShort(s, o->levelCount);
    WriteShort(s, o->smoothingGroupCount);
    // Same bound as in ReadHeader, so writer and reader step over the same number of values.
    for (int i = 0; i < o->levelCount && i < Object3DMaxLevels; ++i) WriteInt(s, o->farDistance[i]);
    WriteShort(s, int(o->points.size()));
    WriteShort(s, int(o->triangles.size()));
    WriteShort(s, int(o->subObjects.size()));
    WriteShort(s, 0);
    WriteShort(s, o->pitch);
    WriteShort(s, o->roll);
    WriteShort(s, o->heading);
    WriteShort(s, 0);
    WriteInt(s, o->offset.x);
    WriteInt(s, o->offset.y);
    WriteInt(s, o->offset.z);
}

// The reader expects setCount x partsPerSet records, so parts must hold exactly that many: 2 sets
// of 5 parts need 10 records, or everything after them is read from the wrong place.
void WriteParts(const Object3DPartTable& table, TaggedStream& s) {
    WriteShort(s, table.setCount);
    WriteShort(s, table.partsPerSet);
    for (const Object3DPart& p : table.parts) {
        const uint8_t bytes[4] = {p.red, p.green, p.blue, p.flags};
        WriteBytes(s, bytes, 4);
        WriteName(s, p.name, 10);
        WriteShort(s, p.mapping);
    }
}

void WriteGeometry(const Object3D* o, TaggedStream& s) {
    for (const Object3DPoint& p : o->points) {
        const uint8_t bytes[4] = {p.flags, p.bone, 0, 0};
        WriteBytes(s, bytes, 4);
        WriteInt(s, p.x);
        WriteInt(s, p.y);
        WriteInt(s, p.z);
    }
    for (const Object3DTriangle& t : o->triangles) {
        const uint8_t bytes[6] = {t.flags, t.layer, t.part, t.normalWeight, t.level, t.smoothing};
        WriteBytes(s, bytes, 6);
        for (uint16_t c : t.corner) WriteShort(s, c);
    }
    // The reader skips this block without using it, so zeros are enough, but its size must agree
    // with the flag and group count in the head: 3 groups take 12 bytes.
    if (!(o->flags & ObjectNoSmoothingBlock))
        for (int i = 0; i < o->smoothingGroupCount; ++i) WriteInt(s, 0);
}

// These three counts take 32 bits each and stand directly before their records, unlike the 16-bit
// counts in the head.
void WriteSurfaces(const Object3D* o, TaggedStream& s) {
    WriteInt(s, int32_t(o->textures.size()));
    for (const Object3DTexture& t : o->textures) {
        WriteBytes(s, t.flags, 4);
        WriteName(s, StoredTextureName(t), 16);
    }
    WriteInt(s, int32_t(o->materials.size()));
    for (const Object3DMaterial& m : o->materials) {
        WriteName(s, m.name, 16);
        const uint8_t bytes[8] = {m.flags,   m.orientation, m.texture, m.groupFlag,
                                  m.uRepeat, m.vRepeat,     m.uOffset, m.vOffset};
        WriteBytes(s, bytes, 8);
    }
    WriteInt(s, int32_t(o->mappings.size()));
    for (const Object3DMapping& m : o->mappings) {
        WriteName(s, m.name, 16);
        // The reader stores the third byte in singleSided, so that field comes back as 0 after
        // saving and loading.
        const uint8_t bytes[4] = {m.projection, m.extra, 0, m.rotation};
        WriteBytes(s, bytes, 4);
        for (int32_t v : {m.uStart, m.uEnd, m.vStart, m.vEnd, m.frontMaterial, m.mirroredMaterial})
            WriteInt(s, v);
    }
}

} // namespace

// Sub-objects are written depth first and without layer names, because ReadSubObjects turns layer
// names off for them.
void WriteObject3D(const Object3D* object, TaggedStream& s, bool writeLayerNames) {
    WriteHead(object, s);
    WriteParts(object->partTable, s);
    WriteGeometry(object, s);
    WriteSurfaces(object, s);
    if (writeLayerNames)
        for (const char* name : object->layerNames) WriteName(s, name, 8);
    for (const Object3D& sub : object->subObjects) WriteObject3D(&sub, s, false);
}

bool SaveObjectFile(const Object3D* object, Screen* screen, const char* path, int version) {
    TaggedStream s;
    CreateTaggedFile(s, screen, path, Object3DMagic, version);
    if (!s.HasFile()) return false;
    // The same limit as in ReadLayerNames, which takes no bytes from an older stream.
    WriteObject3D(object, s, version >= 249);
    return CloseTagged(s);
}
