#pragma once
// 3D objects: car bodies and their parts, wheels, the helmet, driver body parts
// and the library objects of a track. An object is read from a tagged stream of
// magic "KQEOBJ" (a file of its own) or from an object record embedded in
// another stream (car definitions, driver bodies, world files); the record
// layout is in object3d_read.cpp. The mesh builders turn it into render meshes
// and physics hulls.
//
// Coordinates are 16.16 fixed point metres with z up; x = 0 is the mirror plane
// of symmetric models. Angles are 16-bit (65536 per turn).

#include "core/base/fixed_math.h"

#include <cstdint>
#include <vector>

struct Material;
struct MeshObject;
struct Screen;
struct TaggedStream;

constexpr const char* Object3DMagic = "KQEOBJ";
// The version written, and the highest a 3D object file may have.
constexpr int Object3DVersion = 251;
constexpr int Object3DMaxLevels = 4;
constexpr int Object3DLayerCount = 32;

// Object flags.
constexpr uint16_t ObjectAlsoMirrored = 0x01; ///< a sub-object drawn twice, once mirrored at x = 0
constexpr uint16_t ObjectInitialFlags = 0x22;
constexpr uint16_t ObjectNoSmoothingBlock =
    0x40;                                    ///< the stored record has no smoothing-group block
constexpr uint16_t ObjectRenamesDone = 0x80; ///< the compatibility renames have been considered

// Object classes: how a sub-object follows a mirroring of its parent.
constexpr uint8_t ClassStays = 1;
constexpr uint8_t ClassMirrored = 2;
constexpr uint8_t ClassOtherSide = 3; ///< its x offset is negated

// Point flags.
constexpr uint8_t PointHasMirror = 0x01;     ///< a mirror copy exists at -x
constexpr uint8_t PointOnMirrorPlane = 0x02; ///< both halves share its vertex

// Triangle flags.
constexpr uint8_t TriangleMirrored = 0x01;  ///< a mirror copy with reversed winding exists
constexpr uint8_t TriangleSwapsSide = 0x10; ///< moved to the other side by MirrorObjectParts

// Corner words: the point index, and two marks.
constexpr uint16_t CornerIndexMask = 0x3FFF;
constexpr uint16_t CornerOnAxis = 0x4000;   ///< set only by ReplicateRadially
constexpr uint16_t CornerMirrored = 0x8000; ///< uses the point's mirror copy (x negated)

// A level-of-detail byte of 128 or more never matches a level.
constexpr uint8_t NoLevel = 128;

struct HullPointRecord;

struct Object3DPoint {
    uint8_t flags = 0; ///< Point* flags; bits 6-7 a brightness shift for vertex colouring
    uint8_t bone = 0;  ///< bone index, used only when built against bone transforms
    int32_t x = 0, y = 0, z = 0;
    // Build-time fields of the mesh builder.
    uint16_t vertex[2] = {0, 0}; ///< vertex of side 0 and of the mirrored side 1
    HullPointRecord* hull = nullptr;

    bool operator==(const Object3DPoint&) const = default;
};

struct Object3DTriangle {
    uint8_t flags = 0;
    uint8_t layer = 0;        ///< 0..31: included when this bit is in a builder's layer mask
    uint8_t part = 0;         ///< index of an Object3DPart within a part set
    uint8_t normalWeight = 0; ///< 0 ordinary
    uint8_t level = 0;        ///< level of detail, NoLevel and above never drawn
    uint8_t smoothing = 0;    ///< smoothing group
    uint16_t corner[3] = {0, 0, 0};

    bool operator==(const Object3DTriangle&) const = default;
};

constexpr uint8_t TextureIsCarTexture = 0x01; ///< bit of flags[0]

struct Object3DTexture {
    uint8_t flags[4] = {0, 0, 0, 0};
    // A car texture: the car texture prefix, '_' and the stored name; otherwise
    // the stored name (at most 16 characters).
    char name[21] = {};

    bool operator==(const Object3DTexture&) const = default;
};

struct Object3DMaterial {
    char name[17] = {};
    uint8_t flags = 0; ///< bit 0 sorts first within its texture; bits 5-7 go to the render group
    uint8_t orientation = 0; ///< 0..7
    uint8_t texture = 0;     ///< index into the textures
    uint8_t groupFlag = 0;
    uint8_t uRepeat = 0, vRepeat = 0, uOffset = 0, vOffset = 0; ///< 1/64 units
    Material* material = nullptr; ///< the engine material, set by the texture loader

    bool operator==(const Object3DMaterial&) const = default;
};

struct Object3DMapping {
    char name[17] = {};
    uint8_t projection = 0; ///< 0..6
    uint8_t extra = 0;
    uint8_t singleSided = 0; ///< build time only; stored as 0
    uint8_t rotation = 0;    ///< index into the mapping rotation table
    int32_t uStart = 0, uEnd = 0, vStart = 0, vEnd = 0;
    int32_t frontMaterial = 0, mirroredMaterial = 0;

    bool operator==(const Object3DMapping&) const = default;
};

constexpr uint8_t PartUnlitColour = 0x01;  ///< vertices take the part's colour unlit
constexpr uint8_t PartUpwardNormal = 0x04; ///< in mesh parts, vertices get an upward normal

struct Object3DPart {
    uint8_t red = 0, green = 0, blue = 0;
    uint8_t flags = 0;
    char name[11] = {};
    uint16_t mapping = 0; ///< index into the mappings

    bool operator==(const Object3DPart&) const = default;
};

// Sets of named parts; set s holds parts[s * partsPerSet] onward. The counts
// stay when the records are freed.
struct Object3DPartTable {
    uint16_t setCount = 0;
    uint16_t partsPerSet = 0;
    std::vector<Object3DPart> parts;

    bool operator==(const Object3DPartTable&) const = default;
};

struct Object3D {
    char name[17] = {};
    uint8_t kind = 0;        ///< kinds 1, 2, 4 and 10 get fixes on reading
    uint8_t objectClass = 0; ///< Class* value
    uint16_t levelCount = 0; ///< at most Object3DMaxLevels
    uint16_t flags = 0;      ///< Object* flags; other bits kept as read
    uint16_t smoothingGroupCount = 0;
    // Far distance of each level (whole metres in 16.16): level i is drawn from
    // the distance of level i - 1 (0 for level 0) up to its own.
    int32_t farDistance[Object3DMaxLevels] = {};
    int16_t pitch = 0, roll = 0, heading = 0; ///< about the x, forward and vertical axes
    FixedVector offset = {0, 0, 0};           ///< origin in the parent
    Object3DPartTable partTable;
    std::vector<Object3DPoint> points;
    // Where each point's mirror copy (side 1) stands when it is not simply at
    // -x: one entry per point, filled by a car's body deformation and emptied
    // when the car's undamaged shape is restored; empty for every other object.
    std::vector<FixedVector> mirrorPoints;
    // Where the mirrored copy of an ObjectAlsoMirrored sub-object stands when
    // it is not simply at the offset's -x: set, with ownMirrorOffset, by a
    // car's body deformation and cleared when the undamaged shape is restored.
    bool ownMirrorOffset = false;
    FixedVector mirrorOffset = {0, 0, 0};
    std::vector<Object3DTriangle> triangles;
    std::vector<Object3DTexture> textures;
    std::vector<Object3DMaterial> materials;
    std::vector<Object3DMapping> mappings;
    std::vector<Object3D> subObjects;
    char layerNames[Object3DLayerCount][9] = {};
    MeshObject* mesh = nullptr; ///< the last mesh built from it

    bool operator==(const Object3D&) const = default;
};

// The texture names the engine gives materials of its own: the mirror
// ("s_mirr"), the six clock faces and the two number plate names ("s_plate",
// "s_plate_atest"), compared without regard to case.
enum class SpecialTexture { None, Mirror, Clock, Plate, PlateAlphaTest };
SpecialTexture SpecialTextureOf(const char* name);

// What the object reader asks of the track world. Program lifetime: filled at
// start-up (core/program/services.cpp); a null entry leaves names as stored.
struct Object3DReaderServices {
    // Replaces an old advertising texture name of the loaded site by the name
    // of its picture file; the buffer holds at least 21 bytes.
    void (*fixAdvertTexture)(char* name) = nullptr;
};
extern Object3DReaderServices ObjectReader;

// Where the object reader takes the prefix of car textures: the car code the
// car definition reader stores before it reads the car's object record.
// Program lifetime: set while a car object is read.
extern char CarTexturePrefix[4];

// Clears the whole record: class 1, one level of detail, flags 0x22.
void InitObject3D(Object3D* object);
// Frees the arrays and sub-objects; the record itself stays. Null is allowed.
void FreeObject3D(Object3D* object);
// A new record, cleared with InitObject3D; released with FreeObject3D and delete.
Object3D* NewObject3D();

// Reads set count, parts per set and the records; false, with the table
// empty, when the records would run past the data.
bool ReadPartTable(Object3DPartTable& table, TaggedStream& s);
void FreePartTable(Object3DPartTable& table);
void ClearCountedArray(Object3DPartTable& table);
template <class T> void FreeArray(std::vector<T>& array) {
    std::vector<T>().swap(array);
}

// Reads a "KQEOBJ" file (versions up to 251) into the object: 1, or 0 when the
// file does not open or its contents are not a valid object; then the object
// is left untouched and, when a screen is given, the reason is shown on it.
// ignoreRotation clears flag bit 0 and the stored angles; carCode is the
// two-letter model code for the compatibility renames, or null.
int LoadObjectFile(Object3D* object, Screen* screen, const char* path, int ignoreRotation,
                   const char* carCode);

// Reads one object record and its sub-objects from the current position of
// any stream; version is that stream's. Returns 1, or 0 when a count or an
// index does not fit the data (the object is then partly filled). Callers: car
// definitions (ignore rotation, wheel fix 2, no layer names), track library
// objects (ignore rotation, 1, layer names), driver bodies (ignore rotation,
// 0, layer names) and LoadObjectFile.
int ReadObject3D(Object3D* object, TaggedStream& s, int version, int ignoreRotation,
                 int wheelFixCode, int readLayerNames, const char* carCode);

// Writes one object record in the stored layout; layer names only for the
// outermost record of a stream of version 249 or later.
void WriteObject3D(const Object3D* object, TaggedStream& s, bool writeLayerNames);
// Writes a "KQEOBJ" file; false when it cannot be written.
bool SaveObjectFile(const Object3D* object, Screen* screen, const char* path,
                    int version = Object3DVersion);

// Moves the triangles flagged TriangleSwapsSide to the other side and follows
// with the sub-objects by their class (the driver-side swap of a car).
void MirrorObjectParts(Object3D* object);
// Mirrors the object and its sub-objects across x = 0; twice restores it.
void MirrorObject(Object3D* object);
// Clock type 1..6 chooses the face texture of every clock texture; others do nothing.
void SetClockFace(Object3D* object, int clockType);
// Makes count - 1 further copies of the points and triangles turned about the x
// axis (one wheel sector into a wheel), and takes them away again. One object
// at a time; counts below 2 do nothing.
void ReplicateRadially(Object3D* object, int count);
void UndoRadialReplication(Object3D* object, int count);
