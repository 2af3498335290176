#pragma once
// The one loaded track world and the records it is built of. Created by
// NewWorld when a site is chosen, filled by the loader (world_loader.cpp),
// released by FreeWorld when another site is chosen or the program ends.

#include "core/base/tagged_stream.h"
#include "world/map_squares.h"
#include "world/track_materials.h"
#include "world/track_path.h"
#include "world/world.h"

#include <cstdint>
#include <string>
#include <vector>

struct Object3D;
struct Material;
class MeshObject;
class RevolvedObject;
struct PhysicsHull;
class TrackObject;
class AreaObject;

constexpr int MaxWorldObjects = 16384;
constexpr int MaxGroundPoints = 256;
constexpr int MaxCameraTriangles = 256;
constexpr int MaxTrackConfigs = 16; ///< a world file holds fewer
constexpr int WorldFileVersion = 251;
constexpr int OldestWorldFileVersion = 250;

struct TrackConfig {
    char name[33] = {};
    TrackPath path;
    int32_t values[2] = {}; ///< their product turns the light maps when reversed
};

// One light scheme of the world file, in its stored order.
struct LightScheme {
    uint8_t oldLayout = 0;
    uint8_t timeOfDay = 0; ///< 0..7
    uint8_t sky = 0;       ///< 0..2, 2 overcast
    uint8_t spare = 0;
    char skyTexture[17] = {};
    uint8_t skyLight[4] = {};
    int32_t reserved1 = 0;
    uint8_t sunColour[4] = {};
    float sunLevel = 0, skyLightLevel = 0;
    int32_t reserved2 = 0;
    float sunHeading = 0, sunElevation = 0; ///< radians, whole degrees
    float fogRatio = 0;
    float fogEnd = 0; ///< metres
    int32_t reserved3 = 0;
    uint8_t fogColour[4] = {};
};

// One set of start lights (sets 0..2 red, 3 green) and the colour words it
// drives: the four bytes (red, green, blue, flags) of named parts of the
// start-light objects' 3D object, which the model is built from.
struct StartLightSet {
    uint8_t offColour[4] = {};
    uint8_t onColour[4] = {}; ///< r, g, b, set byte (1: drawn unlit)
    uint8_t* materials[4] = {};
};

// A library entry that placed objects and wind rotors instance by index.
// Record: u8 kind (0 3D object, 1 revolved object), u8 kept, u8 flags (bit 1:
// two extra floats follow), u8 kept, 5 x f32 (scale, stiffness, friction,
// damping, density), [2 x f32], u8 kept, u8 physics, u8 layout use, u8 pit
// garage, then the object.
struct Duplicator {
    uint8_t kind = 2;
    uint8_t kept1 = 0, flags = 0, kept2 = 0;
    float scale = 1, stiffness = 0, friction = 0, damping = 0, density = 0;
    float extra[2] = {};
    uint8_t kept3 = 0, physics = 0, layoutUse = 0, pitGarage = 0;
    Object3D* object = nullptr;         ///< kind 0, owned
    RevolvedObject* revolved = nullptr; ///< kind 1, owned
    MeshObject* mesh = nullptr;         ///< owned; none until first built
};

struct Mesh;

constexpr int MaxWorldMeshes = 128;
constexpr int MaxPreloadTextures = 384;

// The world's merged render meshes and the state of their generation
// (world_meshes.cpp).
struct WorldMeshes {
    int count = 0;
    Mesh* list[MaxWorldMeshes] = {};
    int state = 0;        ///< 0 idle, 1..6 the generation steps
    int position = 0;     ///< object index within a step
    int phase = 0;        ///< 0 placed objects, 1 curved surfaces
    int passFinished = 0; ///< the pass has gone through every object
    int pass = 0;         ///< level of detail being merged, 0..3
    int preloadPosition = 0;
    std::vector<std::string> preload; ///< texture names, at most MaxPreloadTextures
};

struct CameraTriangle {
    int32_t points[3];
    int32_t cameraObject;
    float heightLimit; ///< metres
};

struct TrackWorld {
    // Identity.
    char longName[32];
    // Loader state.
    int stage;    ///< 0 idle or finished, 1..16 loader stages
    int position; ///< within a time-sliced stage
    int version;
    int buildMeshes;
    int rebuildLightMap;
    TaggedStream worldStream;
    TaggedStream sideStream;
    char label[65];
    char siteCode[4];
    uint8_t failed;
    uint8_t coloursForced;
    int requestedScheme;
    float gravity; ///< m/s^2
    // Configuration.
    int config;   ///< 1-based, 0 none
    int reversed; ///< 0/1
    std::vector<TrackConfig> configs;
    int32_t colourFlags;
    TrackMaterials materials;
    int checkpointCount;
    float crowdFill;
    int32_t centreX, centreY; ///< 16.16
    int32_t extent;           ///< 16.16
    uint8_t pathStateChanged;
    float fogRatio;
    // Start objects.
    TrackObject* startGrid;
    int markerCount;
    TrackObject* markers[32]; ///< slot n-1 for marker number n
    int pitBoxCount;
    TrackObject* pitBoxes[32];
    float startOrientation[3][3];
    // Light schemes.
    int scheme;
    std::vector<LightScheme> schemes;
    // Start lights.
    StartLightSet startLights[4];
    int startLightDuplicator; ///< -1 none yet, -2 conflicting
    int startLightObjectCount;
    TrackObject* startLightObjects[16];
    int startLightState;        ///< 0..4, 4 idle
    uint32_t startLightElapsed; ///< ms since ResetWind, in 10 ms steps
    uint32_t stepCount;         ///< race steps since ResetWind (the scenery's clock)
    int32_t startLightNext;     ///< elapsed time of the next switch, ms
    int32_t startLightDelay;    ///< random extra delay of the last red, ms
    // Wind (race lifetime: ResetWind clears it at a race start, SetWind sets it
    // on a guest; StepWorld moves it every step). Radians and metres per second.
    float windBaseDirection, windDirection, windDirectionRate;
    float windBaseStrength, windBaseRoot, windStrength, windStrengthRate;
    float windX, windY;
    // Speed-limit areas (largest first) and the circle round them; camera
    // areas whose camera point lies on the path.
    int speedAreaCount;
    TrackObject* speedAreas[8];
    int32_t speedCircleX, speedCircleY; ///< 16.16
    float speedCircleRadius2;           ///< square metres
    int cameraAreaCount;
    TrackObject* cameraAreas[16];
    int pitGarageCount;
    TrackObject* pitGarages[32]; ///< furthest ahead of the start grid first
    // Path views of the current configuration; each set only when its
    // condition holds.
    TrackPath* currentPath;
    TrackPath* pathWithNodes;
    TrackPath* statePath;
    TrackPath* routeInfo;
    // Ground points and camera triangles.
    int groundPointCount;
    int cameraTriangleCount;
    int32_t groundPoints[MaxGroundPoints][2];
    CameraTriangle cameraTriangles[MaxCameraTriangles];
    // Objects: layout objects are appended after those of the file.
    int layoutObjectCount;
    int objectCount;
    TrackObject* objects[MaxWorldObjects];
    std::vector<Duplicator> duplicators;
    // Map-square grid (map_squares.h). The geometry and the static lists are
    // rebuilt whenever a configuration becomes current; the movable lists live
    // from a race start (BuildObjectGrid) to ClearObjectGrid.
    MapSquareGrid grid;
    // Bump texture parameters.
    int bumpSeed, bumpCount, bumpRadius;
    // The relief of curved surfaces (BuildBumpTexture, loader stage 7; kept
    // until the next load): 256 x 256 texels of -32..32, rows of 256, tiling;
    // and one cosine bump of 0..64 over 256 entries.
    int8_t bumpTexture[256 * 256];
    uint8_t bumpRow[256];
    // Drawing (world_draw.h): the sky materials by ApplyLightScheme, the world
    // meshes by the loader's stage 16; all of them go with the world's data.
    Material* skyMaterial;
    Material* skyReflectionMaterial;
    Material* environmentMaterial;
    Material* reflectionMaterial;
    WorldMeshes meshes;
};

// A new record with the defaults of an empty world.
TrackWorld* NewWorld();
// ClearWorld, then what NewWorld built. The caller deletes the record.
void FreeWorld(TrackWorld* world);
void DeleteWorld(TrackWorld* world); ///< FreeWorld and delete
// Releases what a load built and closes the loader's streams.
void ClearWorld(TrackWorld* world);
// The same without touching the streams.
void ClearWorldData(TrackWorld* world);

int TrackSiteIndex(const char* name);
int RouteCheckpointCount(const TrackWorld* world);
int IsRallycrossConfig(const TrackWorld* world);
const char* TrackConfigName(const TrackWorld* world);
// "%s %s" of scheme n's sky and time-of-day words into 32 bytes; empty for n
// outside the schemes.
void LightSchemeName(const TrackWorld* world, char* buffer, int n);
// The world's current light scheme (its number clamped to the list); null
// without schemes.
const LightScheme* CurrentLightScheme(const TrackWorld* world);
LightScheme* CurrentLightScheme(TrackWorld* world);
// Whether an object exists in the current configuration and direction.
bool ObjectActive(const TrackWorld* world, const TrackObject* object);

// Loader (world_loader.cpp).
int OpenTrackWorld(TrackWorld* world, const char* longName, const char* siteCode, int buildMeshes,
                   int rebuildLightMap, int config, int reversed, int scheme);
// Starts a load from a world stream the caller has opened (a file or memory)
// at the version it read; OpenTrackWorld ends with it.
void BeginWorldLoad(TrackWorld* world, int buildMeshes, int rebuildLightMap, int config,
                    int reversed, int scheme);
int LoadTrackWorldStep(TrackWorld* world);
void SelectTrackConfig(TrackWorld* world, int config, int reversed);
// Makes scheme n (clamped to the schemes) current.
void SelectLightScheme(TrackWorld* world, int n);
void SetLoaderLabel(TrackWorld* world, const char* text);
void SetLoaderPercent(TrackWorld* world, const char* text, int percent);

// Light schemes and duplicators (world_file_parts.cpp).
bool ReadLightScheme(LightScheme& scheme, TaggedStream& s);
void WriteLightScheme(const LightScheme& scheme, TaggedStream& s);
bool ReadDuplicator(Duplicator& d, TaggedStream& s, int version);
void WriteDuplicator(const Duplicator& d, TaggedStream& s);
// Frees the mesh (through the world's drawing), then the object.
void FreeDuplicator(Duplicator& d);
// The entry's 16-character object name (not necessarily terminated), or null.
const char* InstanceObjectName(const Duplicator& d);
// The entry's collision hull at its scale (library_entries.cpp): null when the
// entry asks for none or has no object; else ": OK", or the reason there is
// none (the hull is then left as it was).
const char* BuildInstanceHull(const Duplicator& d, PhysicsHull* hull);

// Adding and removing objects (world_objects.cpp).
void AddObjectRefEverywhere(TrackWorld* world, int index, int resetFollowers);
void RemoveObjectRefEverywhere(TrackWorld* world, int index, int resetFollowers);
void RemoveWorldObject(TrackWorld* world, int index, int resetFollowers);
// Clears the object grid (no body of a layout object stays in the movable
// lists), lets the physics set go of its bodies (LayoutRemovalHook), then
// removes the layout objects, the last first, and empties the layout's
// circles and route.
void RemoveLayoutObjects(TrackWorld* world);
// Lets the physics go of every body (the set's, the game's track's) before the
// layout's objects change. Program lifetime, filled at start-up; null: none.
extern void (*LayoutRemovalHook)();

// The bump texture and row from the world's bump parameters.
void BuildBumpTexture(TrackWorld* world);

// Start objects: path views, start grid, markers, pit boxes, speed-limit
// areas and the world's extent (loader stage 11).
void PrepareStartObjects(TrackWorld* world);
// With a start grid its positions (at most 32), else the start-position
// markers, 1..32.
int StartPositionCount(const TrackWorld* world);
// Position (16.16, z 0 unless the grid gives one) and heading (radians) of
// start position n: the grid's element n, else marker n + 1; the origin and
// heading 0 when there is none.
void GetStartPosition(const TrackWorld* world, FixedVector& position, float& heading, int n);
struct PathFollower;
// Position and heading of pit box n + 1, or start position n without one.
// With a follower (a car's) and route information, the follower is placed at
// the position unless keepFollower; a box beside the path then faces 30
// degrees off the path's direction towards the lane. Returns whether the
// follower was placed.
bool GetPitPosition(const TrackWorld* world, FixedVector& position, float& heading, int n,
                    PathFollower* follower, bool keepFollower);
// The lowest speed limit of the speed-limit areas (km/h); 255 without one.
int PitSpeedLimit(const TrackWorld* world);
// The speed-limit area or the first camera area holding the 16.16 point.
const AreaObject* FindSpeedLimitArea(const TrackWorld* world, int32_t x, int32_t y);
const AreaObject* FindCameraArea(const TrackWorld* world, int32_t x, int32_t y);
// The camera object of the highest camera triangle below the point that
// holds it in the ground plane (edges count as inside); -1 when none.
int FindCameraTriangle(const TrackWorld* world, const FixedVector& point);
// What a trackside camera makes of the race view looking at target: set is
// false when the view keeps its place and direction.
struct CameraView {
    bool set = false;
    FixedVector position{};
    float direction[3] = {0, 0, 0}; ///< unit
    float fov = 1;
};
CameraView CameraObjectView(const TrackWorld* world, const FixedVector& target, int camera);

// Puts the followers of every car of a running race back on the path; filled
// by the race session while one exists (session lifetime), null
// otherwise.
extern void (*ResetCarFollowersHook)();

// A configuration with an open route (a drag strip: route information but no
// closed loop) was made current: the race is one lap. Program lifetime,
// filled at start-up by the race rules; null: the race length stays.
extern void (*OpenRouteHook)();

// Writes the world's configurations, materials, duplicators, light schemes,
// objects and ground data as a world file; false when it cannot be written.
bool WriteWorldFile(const TrackWorld* world, const char* path);

// Writes a layout file without objects (race length 1); false when it cannot
// be written.
bool LayoutWriteEmpty(const char* path);
