#pragma once
// Drawing the track world: the light scheme (camera lights, sky materials,
// bump texture), the sky dome, the world's merged render meshes and the
// scene of one view.
//
// Order in a frame: BuildSkyDome (begins and clears the frame), the view set
// (BuildViewMatrix, SetupCameraView), DrawSky, DrawWorld. Loading: stage 7
// builds the bump texture, stage 16 runs GenerateWorldMeshes until its state
// is 0 again.

#include "core/base/fixed_math.h"

#include <cstddef>
#include <cstdint>

struct Duplicator;
struct LightmapSet;
struct Material;
struct Mesh;
struct PathLightMap;
struct StripMaterial;
struct TrackMaterial;
struct TrackPath;
struct TrackWorld;
class ModelTrackObject;
class PointStripObject;
class PlacedObject;
class TreeObject;
class FlagObject;
class WindRotorObject;
struct FixedTransform;

// Fills the world's drawing services (world/world_drawing.h); once at
// start-up, before a world loads.
void InstallWorldDrawing();

// Light schemes (world_light.cpp).

// Values the object lighting reads: sine and cosine of the sun heading and
// the fog factor (1 / fog ratio). Program lifetime: set by ApplyLightScheme.
struct SceneShadingValues {
    float sunSine = 0, sunCosine = 1, fogFactor = 1;
};
extern SceneShadingValues SceneShading;

// Makes the world's current scheme the camera's light: sun and sky light per
// channel, sun direction, ground colour, shading values; the sky textures are
// loaded first. rebuildLightMap asks for the light map again.
void ApplyLightScheme(TrackWorld* world, int rebuildLightMap);
void LoadSkyTextures(TrackWorld* world);
// The scheme's environment texture name ("<sky>_E") into name; 1 when its
// file exists, else 0 with the message "Can't open :".
int SkyTextureName(const TrackWorld* world, char* name, size_t size);
// The sky material exists and holds a texture of its own.
bool HasSkyTexture(const TrackWorld* world);
// A channel of the default light map from a sun light value: v / 2 below 510,
// else 255.
int DefaultLightMapChannel(int sunLight);
// The colour (ARGB) the default light map is made of, from the current
// camera's sun light; MakeDefaultLightMap records it.
uint32_t DefaultLightMapColour();
// Frame-independent: the colour of the light map in use (program lifetime,
// rebuilt with the light scheme).
extern uint32_t LightMapColour;
// The light map of the current scheme: the path's own (its light map for the
// scheme, when it has columns and rows and can be laid out; 512-texel
// textures, 32 rows of overlap), else the default one.
void MakeLightMap(TrackWorld* world);
// The path with nodes' light map for the current scheme; none when it has no
// columns or rows.
const PathLightMap* SchemeLightMap(const TrackWorld* world);
// The world's light scheme changed (WorldDrawing.lightSchemeChanged): the
// light map is released; a world with meshes goes through the loader's mesh
// stage again (which applies the scheme with a new light map), any other has
// the scheme applied now and its objects' lit parts dropped.
void ChangeLightScheme(TrackWorld* world);
// The tiling relief curved surfaces use; the loader's stage 7.
void BuildBumpTexture(TrackWorld* world);
// Every object with a model releases its built mesh part, and every wind
// rotor its mesh with the library entry's mesh it shares (a device reset or
// a new light scheme).
void FreeObjectModels(TrackWorld* world);

// Sky dome and horizon band (sky_dome.cpp).

// 1 when the sky should be drawn (DrawSky after the view is set), 0 when the
// frame was already begun (with main), the device is lost, or the sky is off
// (the frame is then cleared with the camera's fog colour).
int BuildSkyDome(Material* sky, float heading, float radius, float height, uint32_t clearColour,
                 uint32_t horizonColour, int main);
void DrawSky();
// The built meshes; null before the first build and after ForgetSkyMeshes.
Mesh* SkyDomeMesh();
Mesh* HorizonBandMesh();
// "Sky Res" changed: the dome and the band are freed, to be built again by
// the next frame's BuildSkyDome, and the world's sky textures are taken
// again (world null or loading: only the meshes go).
void RebuildSky(TrackWorld* world);
// The dome and the band freed, to be built again by the next frame's
// BuildSkyDome on the sky material then current.
void FreeSkyMeshes();
// Device lifetime: set when the device was found lost at a frame's begin.
extern bool SkyDeviceLost;

// World meshes (world_meshes.cpp).

// One time-sliced step of mesh generation (the loader's stage 16); returns 1
// when generation has finished.
int GenerateWorldMeshes(TrackWorld* world);
void FreeWorldMeshes(TrackWorld* world);
// Every model-bearing object forgets the world meshes its levels were merged
// into (they draw through mesh parts of their own until merged again).
void ForgetMergedMeshes(TrackWorld* world);
// "Simple Track" changed in a loaded world (null or loading: nothing): the
// merged meshes of the old choice go, so that every object draws through its
// own parts, and unless every object is drawn simply (2) the loader's mesh
// stage merges them again.
void ApplySimpleTrack(TrackWorld* world);
// Builds the next world mesh from the objects of the current pass.
void BuildWorldMesh(TrackWorld* world);
// Copies the object's built mesh part (its level `level`) into the mesh being
// built as a new mesh object, positions in metres; records the mesh in the
// level's slot.
void AddModelToWorldMesh(TrackWorld* world, ModelTrackObject* object, Mesh* mesh, int meshIndex,
                         int level);

// World drawing (world_draw.cpp).

// Draws every active object (only those whose byte in the map has the bit
// when a map is given), the marked objects of the world meshes and the
// transparent objects farthest first.
void DrawWorld(TrackWorld* world, const uint8_t* visibilityMap, int visibilityBit, int lightCount);
// The scene of one view without cars: the sky dome (when sky), fog from the
// scheme, then the world. The caller has placed the current camera; the view
// transform is built from its position and back direction, unless viewPlaced
// says the caller wrote the transform itself (the driver's views turn with the
// car). The viewport is the whole back buffer.
void DrawTrackScene(TrackWorld* world, bool sky, bool viewPlaced = false);
// Knocked objects: the moving bodies of placed objects that left their place.
// Program lifetime, filled at start-up by the program from the physics scene;
// null entries: nothing is knocked.
struct KnockedObjectSource {
    int (*count)() = nullptr;
    // Body `index`'s placed object and its pose (the body's orientation and
    // position) when the object is displaced and not restorable; else false.
    bool (*pose)(int index, PlacedObject*& object, FixedTransform& pose) = nullptr;
};
extern KnockedObjectSource KnockedObjects;
// Draws the library entry's instance mesh (built on first use) at the pose.
void DrawDisplacedPlacedObject(PlacedObject& object, const FixedTransform& pose);
// The same for a library entry by its index (nothing for an index the world
// lacks): the layout editor's object at the pointer.
void DrawLibraryEntry(TrackWorld* world, int entry, const FixedTransform& pose);
// Every knocked object of KnockedObjects; the scene draws them after the
// world meshes.
void DrawKnockedObjects(TrackWorld* world);
// The same in parts: BeginTrackScene begins the frame, cleared with the fog
// colour, and builds the sky dome (1 when the sky is to be drawn); then
// DrawTrackSceneView draws one view of the scene into the current target.
struct TrackSceneView {
    bool sky = false;        ///< the sky dome is drawn first
    bool viewPlaced = false; ///< the caller wrote the view transform
    float lodDivisor = 1;    ///< the level-of-detail scale is divided by it
    // An outside camera's zoom factor (its view width at distance 1); 0 keeps
    // the camera's own width. A factor below 2 also scales the level of
    // detail by factor / 2.
    float zoom = 0;
    float shiftX = 0; ///< the projection centre's shift in -1..1 units of the rectangle
    // The camera rectangle in pixels of the target; an empty one is the whole
    // back buffer.
    int left = 0, top = 0, right = 0, bottom = 0;
    // The shadow slots below this take the sun's light away from the objects
    // that receive them; those above darken them.
    int sunShadows = 0;
    // With a map, only the objects whose byte has the bit are drawn.
    const uint8_t* visibilityMap = nullptr;
    int visibilityBit = 0;
};
// The byte map and bit that pick the world's objects for a race view.
struct WorldVisibility {
    const uint8_t* map = nullptr; ///< null: every object
    int bit = 0;
};
// By the view mode (0 follow, 1 heli, 2 trackside, 3 and 4 the driver's
// views): the trackside view takes its camera area's map and bit, or, with
// a camera object chosen instead, the viewed car's follower map 2; the
// follow view map 1; the heli view none; the driver's views map 0. A map is
// used only when the current path's list of the same number has entries
// (an empty list means every object is seen); a follower map only when the
// follower stands on that path, with the viewed car's lateral band (0..7)
// as its bit. The area's map is its follower's map 0.
class AreaObject;
struct PathFollower;
struct TrackPath;
WorldVisibility RaceViewVisibility(int viewMode, const TrackPath* path,
                                   const AreaObject* cameraArea, bool cameraObjectChosen,
                                   const PathFollower* follower, int band);
int BeginTrackScene(TrackWorld* world);
void DrawTrackSceneView(TrackWorld* world, const TrackSceneView& view);
// Queues a model object's transparent parts for the depth-sorted pass; false
// when the pass is full.
bool AlphaNodeFromObject(ModelTrackObject* object, int32_t key);
// The level-of-detail scale of the view being drawn (frame lifetime; 1 when
// no view sets it).
extern float ViewLodScale;
// Registers the world's device resources (sky meshes, world meshes, mesh
// parts) with the render device; once at start-up.
void InstallWorldDeviceListener();

// The racing line on the road (path_ribbons.cpp).

// Receives the racing-line ribbon: vertices (16.16 world positions, texture u
// 0, 0.5 or 1, ARGB colour) and quads of their indices; Flush ends a batch
// after PathRibbonNodesPerBatch nodes.
struct PathRibbonSink {
    virtual ~PathRibbonSink() = default;
    virtual uint32_t Vertex(const FixedVector& point, float u, uint32_t colour) = 0;
    virtual void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) = 0;
    virtual void Flush() {}
};
// 12 indices and 3 vertices a node keep a batch within its capacity.
constexpr int PathRibbonNodesPerBatch = 1024;
// From node first onward (wrapping from the last node of the path to node 0)
// until node last: each node's three racing-line points, two quads joining
// them with the previous node's. Returns the quad count; nodes outside the
// path give none.
int WalkPathSections(const TrackPath& path, int first, int last, PathRibbonSink& sink);
// The same into the 3D batch with the default material; the caller sets
// blending and depth writes.
void DrawPathSections(const TrackPath& path, int first, int last);
// The nodes the racing line covers around a car at node: length nodes ahead,
// or behind when backwards; at most the whole path but one node.
void RacingLineRange(int nodeCount, int node, int length, bool backwards, int& first, int& last);

// Trees (trees.cpp).

// Receives a tree's quads: part 0 the trunk and branches, part 1 the leaves,
// each between Begin and End; positions in metres.
struct TreeSink {
    virtual ~TreeSink() = default;
    virtual void Begin(int part) = 0;
    virtual uint32_t Vertex(float x, float y, float z, float u, float v, uint32_t colour) = 0;
    virtual void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) = 0;
    virtual void End() = 0;
};
// The tree's quads seen from eye (16.16): a branch quad for every node, a leaf
// quad at every node of the last level from its swaying point-field
// direction. Returns the quad count.
int WalkTree(const TreeObject& tree, const FixedVector& eye, TreeSink& sink);
// The two unit corner directions of a leaf hanging along direction: the
// direction turned half a right angle to either side across the horizontal.
void TreeLeafCorners(const FixedVector& direction, float corner[2][3]);
// TrackObject::Draw of trees: nothing outside the view.
void DrawTree(TreeObject& tree);

// Flags and wind rotors (scenery.cpp).

// Receives a flag's sheet: a front and a back vertex for every grid point
// (positions in metres), the back's normal turned over, and two quads a cell.
struct FlagSink {
    virtual ~FlagSink() = default;
    virtual uint32_t Vertex(float x, float y, float z, float u, float v, uint32_t colour) = 0;
    virtual void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) = 0;
};
// The flag's cloth as it hangs now, textured by the material's placement
// and orientation (none: the whole texture once, upright, white): columns
// from the fixed edge along u, rows from the top along v.
void WalkFlag(const FlagObject& flag, const TrackMaterial* material, FlagSink& sink);
// TrackObject::Draw of flags: nothing outside the view; the cloth catches up
// on the race steps since it was last drawn first.
void DrawFlag(FlagObject& flag);
// TrackObject::Draw of wind rotors: nothing without a library 3D object or
// outside the view; draws the library entry's mesh (built on first draw),
// or a mesh of the rotor's own when the entry is scaled.
void DrawWindRotor(WindRotorObject& rotor);

// Model objects and point strips (model_objects.cpp).

// The objects' Draw operations (TrackObject::Draw of types 4, 9 and 8).
void DrawModelObject(ModelTrackObject& object);
void DrawPointStrip(PointStripObject& strip);
// Builds level `level` of a placed object or curved surface into its mesh
// part (mode 0). A level the object lacks builds nothing.
void BuildModelLevel(ModelTrackObject& object, int level, int mode);
// Draws at level-of-detail distance `distance` (16.16, before the view's
// scale): through the world mesh holding the level when level 0 is merged,
// else through a mesh part of its own, rebuilt when the distance leaves the
// band of the level it holds. immediate draws a marked world mesh object at
// once (the transparent pass).
void DrawModelTrackObject(ModelTrackObject& object, int32_t distance, int immediate,
                          int passArgument, int clip);
// The distance band of a part built for level `level`.
void SetLevelBand(ModelTrackObject& object, int level);

// The object library's meshes (library_meshes.cpp).

// Builds the entry's mesh (again) when it has an object: a 3D object at the
// entry's scale, level 0, its sub-objects as child nodes; called the first
// time an entry is drawn or its mesh is needed. The entry's knocked objects
// and its wind rotors share it.
void BuildInstanceMesh(Duplicator& d);
void FreeInstanceMesh(Duplicator& d);
// Every entry drops its built mesh (a device reset).
void FreeDuplicatorObjects(TrackWorld* world);

// The world's render materials (render_materials.cpp).

// The render material of a track material (WorldDrawing.materialTexture): the
// world's environment map for "s_sky", its reflection map for "s_env", else
// the named texture's while a device exists.
void AttachMaterialTexture(TrackMaterial& material);
// Every material loads its texture again.
void ReloadWorldTextures(TrackWorld* world);
// Every object with a model releases its built mesh part.
void ReleaseWorldObjectMeshes(TrackWorld* world);
// The loaded track's sky, environment and reflection materials; null when the
// track has none.
Material* TrackSkyMaterial(const TrackWorld* world);
Material* TrackEnvironmentMaterial(const TrackWorld* world);
Material* TrackReflectionMaterial(const TrackWorld* world);

// The strip mesh builder's view of the loaded track (strip_materials.cpp).

// The strip mesh builder's view of the loaded track's material of that index;
// false without a world or such a material.
bool LoadedStripMaterial(int index, StripMaterial* out);
// 1 when each pattern cell of the loaded track's materials holds four
// triangle bytes (the world's colours were forced), else 0.
int LoadedSplitPattern();
void FillStripMaterial(const TrackMaterial& material, StripMaterial* out);

// The world's light map (world_lightmap.cpp).

// The world's light map, handed to each car's lightmapped camera. Program
// lifetime: built at start-up (MakeDefaultLightMap), freed at shut-down and
// before the device's resources are freed (FreeLightMap).
extern LightmapSet WorldLightmap;
// Frees the set's textures and the set.
void FreeLightMap();
// Keeps the set: its textures come back through the device listener.
void ForgetLightMap();
// With graphics: an 8 x 8 set of the view camera's ambient colour halved
// (brightened unless 2x texture blending is allowed).
void MakeDefaultLightMap();
void ForgetSkyMeshes();
