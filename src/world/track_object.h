#pragma once
// Track objects: the typed things of a world file that are not part of the
// track's static meshes. Created by type code through ReadTrackObject (or by
// the layout code), owned by the TrackWorld, which keeps them in one array in
// file order; an object's index in that array is how paths and other objects
// refer to it.
//
// Object header in the world file:
//   version 251: u8 type code, u8 header flags (bit 2 kept in the flag byte,
//     bit 7 a configuration mask follows), u8 obstacle radius (cm), u8 ignored,
//     [i32 configuration mask, stored OR 0x00010001]
//   version 250: u8 type code, u8 header flags (bit 0 in the listed
//     configurations driven normally, bit 1 driven reversed, bit 2 kept, bit 7
//     four more bytes follow), u16 configuration bits, [u8 obstacle radius,
//     3 bytes ignored]
//   then, for every type but 9, i32 x and i32 y (16.16), then the type's own
//   record (see each class below).
//
// Configuration mask: bit c (1..15) present when configuration c is driven
// normally, bit 16 + c when driven reversed; bits 0 and 16 (no configuration
// chosen) always set.

#include "core/base/fixed_math.h"
#include "world/curve_segment.h"

#include <cstdint>
#include <memory>
#include <vector>

struct PhysicsHull;
struct TaggedStream;
struct TrackWorld;

enum TrackObjectType : int {
    ObjectPlaced = 4,
    ObjectWindRotor = 5,
    ObjectPerson = 6,
    ObjectArea = 7,
    ObjectPointStrip = 8,
    ObjectCurvedSurface = 9,
    ObjectCamera = 10,
    ObjectTree = 11,
    ObjectCrowd = 13,
    ObjectFlag = 14,
    ObjectStartGrid = 15,
};

// What an object's reader checks its references against.
struct ObjectReadContext {
    int version;
    int duplicatorCount;
    const char* siteCode;
};

struct SurfaceHit;

// A point of a flag's cloth.
struct ClothPoint {
    uint8_t movable = 0;  ///< 0 fixed
    FixedVector position; ///< 16.16 world
    float normal[3] = {0, -1, 0};
    float velocity[3] = {}; ///< m/s
    float force[3] = {};    ///< N
};
constexpr int ClothRows = 4, ClothColumns = 5;
constexpr int ClothGridPoints = ClothRows * ClothColumns;
constexpr int ClothPointCount = ClothGridPoints + (ClothRows - 1) * (ClothColumns - 1);

// The identity pose, usable before the program's tables are made.
constexpr FixedTransform UnitTransform{{{{65536, 0, 0}, {0, 65536, 0}, {0, 0, 65536}}}, {0, 0, 0}};

// A human figure beside the track: which body part of the program's figures
// it shows, where (its transform scaled by its size) and in which pose. Plain
// data: the program's figures choose and draw it.
struct SceneryFigure {
    int part = -1;                            ///< entry of the program's human parts
    int pose = -1;                            ///< pose record of its body model, -1 at rest
    float poseBlend = 0;                      ///< between the pose's two sets, when it has both
    float size = 1;                           ///< metres over the part's own
    FixedTransform transform = UnitTransform; ///< 16.16, scaled by size
    // The rig's blocks in that pose (16.16, in the figure's frame), made when
    // the figure is placed; empty: the rig at rest.
    std::vector<FixedTransform> states;
};

class TrackObject {
public:
    TrackObject(int32_t x, int32_t y) : x(x), y(y) {}
    virtual ~TrackObject() = default;

    // The eleven operations every type answers, in this order.
    virtual void Release() {}
    virtual void Draw() {}
    virtual bool ContainsPoint(int32_t, int32_t, int32_t) { return false; }
    virtual int SurfaceQuery(const FixedVector&, const FixedVector&, SurfaceHit*, int*) {
        return 0;
    }
    // Reads the type's own fields after the header; false when they do not fit
    // the data or refer to something that does not exist.
    virtual bool Read(TaggedStream& s, const ObjectReadContext& context) = 0;
    virtual void GetPlacement(FixedVector& position, float& heading) const = 0;
    virtual void SetPlacement(int32_t newX, int32_t newY, float heading) = 0;
    virtual int TypeCode() const = 0;
    virtual bool HasModel() const { return false; }
    virtual void ComputeBounds(TrackWorld* world) = 0;
    virtual bool ExtendsExtent() const { return false; }

    // The world writer's counterpart of Read (version 251 layout).
    virtual void Write(TaggedStream& s) const = 0;

    int32_t x, y;               ///< 16.16 ground position
    FixedVector boundsCentre{}; ///< of the bounding sphere
    int32_t boundsRadius = 0;   ///< 16.16, 0 for point-like types
    uint8_t flagByte = 0;       ///< bit 2 from the header
    uint8_t obstacleRadius = 0; ///< centimetres, 0 none
    uint32_t configMask = 0xFFFFFFFF;
    int32_t rect[4] = {}; ///< min x, max x, min y, max y (16.16)
};

// Creates one object from the stream (header, position, own fields); null when
// the type code is unknown or the record is damaged.
TrackObject* ReadTrackObject(TaggedStream& s, const ObjectReadContext& context);
// Writes the header (version 251), the position and the object's record.
void WriteTrackObject(const TrackObject* object, TaggedStream& s);
// A new object of a type with its defaults at (x, y); null for an unknown code.
TrackObject* CreateTrackObject(int type, int32_t x, int32_t y);
// Release, then free.
void DestroyTrackObject(TrackObject* object);

// Per-light-scheme vertex colours of a model-bearing object.
// In the file: i32 flags; with bit 0, for levels 0..3: i32 nA, nA x u32,
// i32 nB, nB x u32, i32 nC, [i32 extra, nC x u32]; then f32 value.
struct ModelLightLevel {
    std::vector<uint32_t> a, b, c;
    int32_t cExtra = 0;
};
struct ModelLightEntry {
    float value = 0;
    int32_t flags = 0;                   ///< bit 0 stored in the file, bit 1 levels held
    std::vector<ModelLightLevel> levels; ///< four, or none
};
bool ReadObjectLightData(ModelLightEntry& entry, TaggedStream& s);
void WriteObjectLightData(const ModelLightEntry& entry, TaggedStream& s);

class TrackDrawable;
// Releases and frees a model object's mesh part (through the world's drawing,
// world/world_drawing.h, which built it).
struct DrawableRelease {
    void operator()(TrackDrawable* drawable) const;
};

struct ModelLevelSlot {
    int32_t mergedMesh = -1;
    int32_t meshObject = 0;
    int32_t switchDistance = 0;
    int16_t segments = 0, marker = 0;
};

// Base of the two types that carry a drawable model (4 and 9). The drawing
// (world/draw/world_draw.h) builds their levels and draws them.
class ModelTrackObject : public TrackObject {
public:
    using TrackObject::TrackObject;
    bool HasModel() const override { return true; }
    void Release() override {
        FreeModelMeshPart();
        lightData.clear();
    }
    // Nothing while displaced or outside the view; transparent objects go to
    // the depth-sorted pass, the others are drawn at once.
    void Draw() override;
    void FreeModelMeshPart() { meshPart.reset(); }

    uint8_t displaced = 0, restorable = 0, drawPass = 0;
    std::vector<ModelLightEntry> lightData; ///< one per light scheme
    uint8_t levelCount = 1, distanceLevels = 0;
    ModelLevelSlot slots[4];
    uint32_t lightMask = 0;
    // The level built for drawing the object by itself (or for merging), none
    // until first drawn; a MeshPart or an EmptyMeshPart beyond the last level.
    std::unique_ptr<TrackDrawable, DrawableRelease> meshPart;
};

class PlacedObject : public ModelTrackObject {
public:
    using ModelTrackObject::ModelTrackObject;
    void Release() override {
        hull.reset();
        ModelTrackObject::Release();
    }
    bool Read(TaggedStream& s, const ObjectReadContext& context) override;
    void Write(TaggedStream& s) const override;
    void GetPlacement(FixedVector& p, float& h) const override;
    void SetPlacement(int32_t nx, int32_t ny, float h) override;
    int TypeCode() const override { return ObjectPlaced; }
    void ComputeBounds(TrackWorld* world) override;

    float heading = 0, angle2 = 0, angle3 = 0; ///< radians
    float height = 0;                          ///< metres
    uint32_t flagWord = 8; ///< 0x20 start light, 0x40 marker (0x80 pit box), 0x100 layout
    int16_t duplicator = -1;
    uint8_t markerNumber = 0, layoutByte = 0;
    // The collision hull of a library entry with physics, built with the
    // movable objects at a race start; none for entries without physics and
    // for hulls the builder refused.
    std::shared_ptr<PhysicsHull> hull;
};

// The object's transform: the rotation of its three angles (table angles of
// radians x 10430) times the library entry's scale, at (x, y, height).
void PlacedTransform(const PlacedObject& object, float scale, FixedTransform& transform);
// Builds the hull of an object whose library entry has physics; false
// without one. A refused hull is reported as a message line with the
// object's name and the builder's reason, and the object stays without.
bool BuildPlacedObject(const TrackWorld* world, PlacedObject& object);
// The largest distance (metres) of a hull point from the object's origin: the
// radius of the body built from it.
float PlacedHullRadius(const PhysicsHull& hull);

// The level a model-bearing object draws at level-of-detail distance d: the
// first whose switch distance is not below d (level 0 without distance
// levels), -1 beyond the last. A built level is kept while d stays within its
// band: from 0.95 x the previous level's switch distance (0 for level 0) to
// 1.05 x its own.
int ModelLevelForDistance(const ModelTrackObject& object, int32_t d);
void ModelLevelBand(const ModelTrackObject& object, int level, int32_t& minimum, int32_t& maximum);
bool ModelKeepsLevel(const ModelTrackObject& object, int level, int32_t d);

enum PlacedFlags : uint32_t {
    PlacedStartLight = 0x20,
    PlacedMarker = 0x40,
    PlacedPitBox = 0x80,
    PlacedLayout = 0x100,
    PlacedOwnHeading = 0x200,
};

// A library entry's 3D object that turns to the base wind and spins its
// first sub-part with it. It draws the entry's mesh, shared by all its
// rotors; only a rotor of a scaled entry builds a mesh of its own, the
// drawing's, on first draw, dropped with the light scheme
// (FreeTrackObject5Data) or the object.
class WindRotorObject : public TrackObject {
public:
    using TrackObject::TrackObject;
    void Release() override { FreeTrackObject5Data(); }
    void Draw() override;
    bool Read(TaggedStream& s, const ObjectReadContext& context) override;
    void Write(TaggedStream& s) const override;
    void GetPlacement(FixedVector& p, float& h) const override;
    void SetPlacement(int32_t nx, int32_t ny, float h) override;
    int TypeCode() const override { return ObjectWindRotor; }
    // Radius 0 and centre at the origin without a 3D object to stand for;
    // otherwise the object's used bounds at (x, y, height). Takes a new spin
    // angle from the frame random seed.
    void ComputeBounds(TrackWorld* world) override;
    void FreeTrackObject5Data() { mesh.reset(); }

    float height = 0;
    int32_t rotorValue = 0;
    int32_t duplicator = -1;
    uint16_t spinAngle = 0; ///< table angle of the first sub-part
    uint8_t lastStep = 0;   ///< low byte of the world's step count at the last spin
    FixedTransform transform = UnitTransform;
    std::unique_ptr<TrackDrawable, DrawableRelease> mesh;
};

// The steps a scenery object catches up on when drawn: the race steps since
// lastStep (both low bytes of the world's step count), at most 4.
int SceneryStepsDue(uint8_t lastStep, uint32_t stepCount);
// Turns the rotor to the base wind direction and spins it for the steps due
// (at the root of the base wind strength); returns the steps taken.
int SpinWindRotor(WindRotorObject& rotor, const TrackWorld& world);

class PersonObject : public TrackObject {
public:
    using TrackObject::TrackObject;
    bool Read(TaggedStream& s, const ObjectReadContext& context) override;
    void Write(TaggedStream& s) const override;
    void GetPlacement(FixedVector& p, float& h) const override;
    void SetPlacement(int32_t nx, int32_t ny, float h) override;
    int TypeCode() const override { return ObjectPerson; }
    void ComputeBounds(TrackWorld* world) override;
    void Release() override { figures.clear(); }
    void Draw() override;

    int32_t personFlags = 0;
    float heading = 0, height = 0;
    // One figure, built at a race start by the program's figures and
    // released when the race ends; none draws nothing.
    std::vector<SceneryFigure> figures;
};

class AreaObject : public TrackObject {
public:
    using TrackObject::TrackObject;
    bool Read(TaggedStream& s, const ObjectReadContext& context) override;
    void Write(TaggedStream& s) const override;
    void GetPlacement(FixedVector& p, float& h) const override;
    void SetPlacement(int32_t nx, int32_t ny, float h) override;
    int TypeCode() const override { return ObjectArea; }
    void ComputeBounds(TrackWorld* world) override;
    // Whether the 16.16 ground point lies inside the rectangle.
    bool Contains(int32_t px, int32_t py) const;

    int32_t areaFlags = 0;   ///< bit 0 camera area
    uint8_t speedLimit = 80; ///< km/h, 0 none
    uint8_t spare[3] = {};
    float heading = 0, spareValue = 0;
    float halfWidth = 5, halfLength = 30; ///< metres
    float sine = 0, cosine = 1, halfDiagonal2 = 0;
    FixedVector cameraPoint{};
    float cameraValue = 0;
    // Set when the start objects are prepared and the camera point lies on
    // the path: its lateral band 0..7 at its node and the first byte map of a
    // follower standing there (empty otherwise).
    int visibilityBit = 0;
    std::vector<uint8_t> visibilityMap;
};

struct StripPoint {
    int32_t height = 0, offset = 0; ///< 16.16
    float slope = 0;                ///< leaving slope, height per metre
    float angle = 0;                ///< leaving angle, radians, 0 straight across
    uint8_t tag = 0;                ///< 1 near end, 2 far end, else a label
    uint8_t kept[3] = {};
    uint16_t u = 0, v = 0; ///< texture coordinates, 65535 = 1.0 (computed)
};

// Whether a texture name asks for alpha blending ("ALPHA", "ALP15", "ALP24")
// or alpha testing ("ATEST"): bit 0 or bit 1, from the last five characters
// of a name longer than five, without case.
int TextureAlphaSuffix(const char* name);

class PointStripObject : public TrackObject {
public:
    using TrackObject::TrackObject;
    bool Read(TaggedStream& s, const ObjectReadContext& context) override;
    void Write(TaggedStream& s) const override;
    void GetPlacement(FixedVector& p, float& h) const override;
    void SetPlacement(int32_t nx, int32_t ny, float h) override;
    int TypeCode() const override { return ObjectPointStrip; }
    void ComputeBounds(TrackWorld* world) override;
    // A flat sheet of its triangles, seen only from the sides that have some.
    void Draw() override;
    // World ground position of point i as stored.
    void PointPosition(int i, int32_t& px, int32_t& py) const;

    // Point i read in a direction: 1 as stored, any other value from the far
    // end with the offset and the leaving slope negated. An index outside the
    // points reads as a zero point.
    int32_t StripPointHeight(int direction, int i) const;
    int32_t StripPointOffset(int direction, int i) const;
    float StripPointLeavingSlope(int direction, int i) const;
    float StripPointLeavingAngle(int direction, int i) const;
    uint8_t StripPointTag(int direction, int i) const;
    // Where the point lies in the world (16.16), whichever way it is read.
    FixedVector StripPointWorld(int direction, int i) const;

    uint8_t flags = 0; ///< bit 0 composite, 1 extra float, 3 textured, 5 transparent, 6/7 sides
    uint8_t spareByte = 0;
    uint16_t material = 0;
    float extraFloat = 0;
    float heading = 0;
    uint8_t tagA = 0, tagB = 0;
    uint16_t sourceA = 0, sourceB = 0;
    std::vector<StripPoint> points;
    std::vector<uint8_t> triangles; ///< 4 bytes each
};

struct SurfaceCurve {
    uint8_t kind = 0;  ///< 2 both ends on tagged points (set by ComputeBounds)
    uint8_t flags = 0; ///< bit 1 degenerate (set by ComputeBounds)
    uint8_t pointA = 0, pointB = 0;
    float slopeA = 0, angleA = 0, slopeB = 0, angleB = 0; ///< adjustments
    // Over the span parameter t: the across position (16.16, 0 the base side,
    // +-1 the other) and the height (16.16 metres).
    CubicSegment across, height;
};
struct SurfaceEdge {
    uint16_t surface = 0;
    uint8_t solid = 1, width = 0;
    uint16_t kept = 0;
    uint8_t first = 0, second = 0;
};

class CurvedSurfaceObject : public ModelTrackObject {
public:
    CurvedSurfaceObject() : ModelTrackObject(0, 0) {}
    bool Read(TaggedStream& s, const ObjectReadContext& context) override;
    void Write(TaggedStream& s) const override;
    void GetPlacement(FixedVector& p, float& h) const override;
    void SetPlacement(int32_t nx, int32_t ny, float h) override;
    int TypeCode() const override { return ObjectCurvedSurface; }
    void ComputeBounds(TrackWorld* world) override;
    bool ExtendsExtent() const override { return surfaceFlags & 1; }
    bool ContainsPoint(int32_t px, int32_t py, int32_t margin) override;
    // The segment from P - D to P against the solid edges; the bump state
    // (surface identity, blend factor, bump value) is for wheels and may be
    // null: the point's height is taken minus its bump value, and the edge
    // that gave the hit moves the state on (FollowBump). Reads the materials,
    // the bump texture and the configuration of CurrentWorld.
    int SurfaceQuery(const FixedVector& P, const FixedVector& D, SurfaceHit* hit,
                     int* bump) override;
    // Whether SurfaceQuery surely finds nothing, without bump, for every
    // segment whose point P lies in the ground box (16.16, bounds included)
    // and whose lower end (the lower of P and P - D) stays above lowest
    // (metres): true only when the segments pass over every ceiling of the
    // span well within its ends.
    bool PassesAbove(int32_t lowX, int32_t highX, int32_t lowY, int32_t highY, double lowest) const;
    // Whether a lower end at lowest (metres) lies more than the edges' reach
    // (128 units and 2 mm) above every solid edge whose across range in
    // sixteenth part overlaps lowU to highU (across parameter), by the bands
    // below; false without bands.
    bool BandsBelow(int part, double lowU, double highU, double lowest) const;

    uint16_t surfaceFlags = 0, ignored = 0; ///< flags bit 0 extent, 1 B takes A's profile
    uint16_t directionA = 1, directionB = 1;
    uint16_t stripA = 0, stripB = 0; ///< object indices, resolved after loading
    uint8_t checkpoint = 0;          ///< 0 none, else 1..4
    uint8_t spare = 0;
    uint32_t checkpointMask = 0xFFFFFFFF;
    std::vector<SurfaceCurve> curves; ///< at most 64
    std::vector<SurfaceEdge> edges;
    float segmentLength = 4, secondLength = 0;
    PointStripObject* stripObjectA = nullptr;
    PointStripObject* stripObjectB = nullptr;
    // Derived by ComputeBounds (16.16 world units): the base side's two ends,
    // the across vectors at strip A and strip B (unit across direction x the
    // strip's lateral width) and the mean length of the two sides.
    uint8_t stripBytes[2] = {};
    double baseA[2] = {}, baseB[2] = {};
    double acrossA[2] = {}, acrossB[2] = {};
    double spanLength = 0;
    double heightRange[2] = {};
    // Derived by ComputeBounds for the queries: the unit normals of the two
    // end lines, pointing away from the span (zero for an end without an
    // across vector); every curve a solid edge names, once; and for each
    // sixteenth of the span (t from i/16 to (i + 1)/16) a height (16.16) that
    // no solid edge rises above there (empty until the curves are placed).
    double endNormalA[2] = {}, endNormalB[2] = {};
    // With the end lines, for placing a ground point along the span (in
    // metres): the base side, the across vector at A, its change from A to B
    // and the cross product of the base side with that change, negated.
    double spanSide[2] = {}, spanAcross[2] = {}, spanAcrossChange[2] = {}, spanTurn = 0;
    std::vector<uint8_t> solidCurves;
    std::vector<double> heightCeilings;
    // The height (metres) above which a segment's lower end passes over every
    // sixteenth's ceiling by SurfaceQuery's rule; infinite without ceilings.
    double clearHeight = INFINITY;
    // Also per sixteenth, across (in the across parameter): the solid curve
    // that lies lowest and the one that lies highest all along it, -1 where
    // no curve surely does; and the range each edge's two curves keep there,
    // lowest then highest, edge after edge.
    std::vector<int16_t> acrossExtremes;
    std::vector<double> edgeAcrossRanges;
    // And per sixteenth, the solid edges in the order of the top of their
    // across range, each with the lowest bottom of its range and of every
    // later one's, so a query finds the few edges a segment may reach without
    // looking at the others (empty where a range is not a finite number).
    struct AcrossOrderEntry {
        double high = 0, low = 0, laterLow = 0;
        uint32_t edge = 0;
    };
    std::vector<AcrossOrderEntry> acrossOrder;
    // And per sixteenth, its solid edges' across ranges cut into equal bands
    // (the first band's start and bands per unit of the across parameter),
    // with the height (16.16) that no solid edge reaching into a band rises
    // above there, band after band (empty where a range is not a finite
    // number).
    std::vector<double> bandStarts, bandScales, bandTops;
    // With the bands, per sixteenth: no solid curve's across parameter there
    // is larger in magnitude (the ends of the bands' range).
    std::vector<double> acrossBounds;

private:
    // SurfaceQuery past its quick tests: the segment at span parameter t16
    // (16.16), its point's height with the bump taken off and in reach of
    // the solid edges' heights there.
    int EdgesQuery(const FixedVector& P, const FixedVector& D, SurfaceHit* hit, int* bump,
                   double t16, double height);
};

struct TrackMaterial;
// The relief (16.16 height) of a surface material at span parameter t (0..1)
// of a span spanLength long (16.16) and at the ground point: the material's
// bump word gives kind (low byte: 1 triangle wave, 2 the world's bump row,
// else the world's bump texture), amplitude (second byte) and shift (third):
// the wave and the row repeat every span length / 2^shift, the texture's
// texels are 2^shift units wide. 0..64 x amplitude (texture -32..32 x).
int32_t SurfaceBump(const TrackMaterial& material, const TrackWorld* world, double t,
                    double spanLength, const FixedVector& point);
// A wheel's bump state {surface identity, blend factor (16.16), value}: on
// the same surface the value moves towards the new one by the blend factor;
// on another the identity is stored with factor 1.0 and the value is taken
// on the next query.
void FollowBump(int* state, int surface, int32_t value);

class CameraObject : public TrackObject {
public:
    using TrackObject::TrackObject;
    bool Read(TaggedStream& s, const ObjectReadContext& context) override;
    void Write(TaggedStream& s) const override;
    void GetPlacement(FixedVector& p, float& h) const override;
    void SetPlacement(int32_t nx, int32_t ny, float h) override;
    int TypeCode() const override { return ObjectCamera; }
    void ComputeBounds(TrackWorld* world) override;

    int32_t cameraFlags = 0; ///< bit 0 fixed direction, 1 fixed zoom, 2 zoom by distance
    float height = 0, heading = 0, pitch = 0;
    float zoom = 1.0f;
    float farDistance = 100, nearZoom = 1.0f, nearDistance = 10;
};

// One node of a grown tree: the top of the trunk (node 0) or the end of a
// branch, and the point-field direction (ring, azimuth) it grew along.
struct TreeNode {
    FixedVector position; ///< 16.16
    int ring = 0, azimuth = 0;
};

class TreeObject : public TrackObject {
public:
    using TrackObject::TrackObject;
    void Draw() override;
    bool Read(TaggedStream& s, const ObjectReadContext& context) override;
    void Write(TaggedStream& s) const override;
    void GetPlacement(FixedVector& p, float& h) const override;
    void SetPlacement(int32_t nx, int32_t ny, float h) override;
    int TypeCode() const override { return ObjectTree; }
    void ComputeBounds(TrackWorld* world) override;

    int32_t leafTexture = 0, leafRing = 0;
    float trunkLength = 2.5f, trunkRadius = 0.5f, branchFactor = 0.8f;
    int32_t spread = 3, seed = 0, branchCount = 32;
    float leafWidth = 2.5f, leafHeight = 2.5f, baseHeight = 0;
    int32_t ignored = 0, treeFlags = 0; ///< bit 0 every leaf on the leaf ring, bit 1 random lengths
    uint8_t trunkColour[4] = {150, 80, 40, 0}, leafColour[4] = {20, 110, 20, 0};
    // Grown by ComputeBounds: the nodes in level order (a complete binary
    // tree, the last level carrying the leaves) and the number of levels
    // below the trunk.
    int32_t levelCount = 0;
    std::vector<TreeNode> nodes;
};

// Grows the tree from its seed: node 0 the top of the trunk, then each level
// twice as many branches as the one before, the last level branchCount
// nodes (at most 1024). Every branch turns from its parent by at most spread
// (0..12) point-field steps in ring and azimuth.
void GrowTree(const TreeObject& tree, std::vector<TreeNode>& nodes, int32_t& levelCount);
// The point-field direction a leaf at node uses (the leaf ring with flags
// bit 0).
void TreeLeafPoint(const TreeObject& tree, const TreeNode& node, int& ring, int& azimuth);
// The leaf quad's half diagonal, 16.16.
int32_t TreeLeafHalfDiagonal(const TreeObject& tree);
bool TreeHasLeaves(const TreeObject& tree);

class CrowdObject : public TrackObject {
public:
    using TrackObject::TrackObject;
    bool Read(TaggedStream& s, const ObjectReadContext& context) override;
    void Write(TaggedStream& s) const override;
    void GetPlacement(FixedVector& p, float& h) const override;
    void SetPlacement(int32_t nx, int32_t ny, float h) override;
    int TypeCode() const override { return ObjectCrowd; }
    void ComputeBounds(TrackWorld* world) override;
    void Release() override { figures.clear(); }
    void Draw() override;

    int32_t crowdFlags = 0, poseBit = 0;
    float heading = 0, length = 5, startHeight = 0, endHeight = 0;
    float startPose = 0.5f, endPose = 0.5f;
    std::vector<SceneryFigure> figures; ///< in slot order; as a person's
};

// A slot of a crowd's row that the crowd fill takes: one every 0.8 m.
struct CrowdSlot {
    int slot = 0;
    float along = 0;   ///< metres from the row's middle
    float height = 0;  ///< metres
    float pose = 0;    ///< pose value at the slot
    uint16_t draw = 0; ///< the shared generator's value that took the slot
};
// The slots of the crowd that a fill (0..1) takes, drawing from the shared
// 16-bit generator (seed x 5 + 1), which is left after the last slot's draw.
std::vector<CrowdSlot> CrowdSlots(const CrowdObject& crowd, float fill, int& seed);

class FlagObject : public TrackObject {
public:
    using TrackObject::TrackObject;
    bool Read(TaggedStream& s, const ObjectReadContext& context) override;
    void Write(TaggedStream& s) const override;
    void GetPlacement(FixedVector& p, float& h) const override;
    void SetPlacement(int32_t nx, int32_t ny, float h) override;
    int TypeCode() const override { return ObjectFlag; }
    // Also hangs the cloth afresh (ResetCloth) in the world's gravity.
    void ComputeBounds(TrackWorld* world) override;
    void Draw() override;

    int32_t flagFlags = 0; ///< bit 0 the back shows the texture unmirrored
    float topHeight = 2.0f, width = 2.0f, height = 1.5f; ///< metres
    uint16_t material = 0, ignored = 0;
    uint8_t lastStep = 0;   ///< low byte of the world's step count at the last cloth step
    float gravity = -9.81f; ///< m/s^2, the world's when the cloth was hung
    // Grid point (r, c) at r x ClothColumns + c (row 0 the top, column 0 the
    // fixed edge), then the centre of cell (r, c) (r 1..3, c 1..4) at
    // ClothGridPoints + (r - 1) x 4 + c - 1.
    ClothPoint cloth[ClothPointCount];
};

// The cloth hanging flat along the world's x axis from the flag's position,
// at rest, with only its weight as force; the last step 0.
void ResetCloth(FlagObject& flag);
// The pull of a spring on its two ends: the stretch limited to half the rest
// length either way, a push (compressed) an eighth as strong.
void ClothSpring(ClothPoint& a, ClothPoint& b, float rest, float stiffness);
// One 10 ms step of the cloth in the wind (m/s, horizontal).
void StepCloth(FlagObject& flag, float windX, float windY);
// The cloth's steps due since it was last drawn (at most 4) in the world's
// wind; returns the steps taken.
int CatchUpCloth(FlagObject& flag, const TrackWorld& world);

class StartGridObject : public TrackObject {
public:
    using TrackObject::TrackObject;
    bool Read(TaggedStream& s, const ObjectReadContext& context) override;
    void Write(TaggedStream& s) const override;
    void GetPlacement(FixedVector& p, float& h) const override;
    void SetPlacement(int32_t nx, int32_t ny, float h) override;
    int TypeCode() const override { return ObjectStartGrid; }
    void ComputeBounds(TrackWorld* world) override;

    int32_t gridFlags = 0; ///< bit 0 columns swapped, bit 1 bends
    uint8_t columns = 2, rows = 16, bendRow = 0, spare = 0;
    float heading = 0, height = 0, width = 10, rowSpacing = 16, stagger = 8;
    int32_t bendX = 0, bendY = 0;
    float bendHeading = 0;
    // Derived by ComputeBounds: the forward vector and the curve from the
    // bend point to the bend start (16.16), and its chord length.
    int32_t forward[2] = {0, 65536};
    CubicSegment curveX, curveY;
    int32_t chord = 0;

    // Position (16.16) and heading (radians) of element n, row by row.
    void ElementPosition(int n, FixedVector& position, float& heading) const;
};
