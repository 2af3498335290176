#pragma once
// Drawing the track world: the light scheme (camera lights, sky materials,
// bump texture), the sky dome, the world's merged render meshes and the
// scene of one view.
//
// Order in a frame: BuildSkyDome (begins and clears the frame), the view set
// (BuildViewMatrix, SetupCameraView), DrawSky, DrawWorld. Loading: stage 7
// builds the bump texture, stage 16 runs GenerateWorldMeshes until its state
// is 0 again.

#include <cstddef>
#include <cstdint>

struct TrackWorld;
struct Material;
struct Mesh;
class ModelTrackObject;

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
void MakeLightMap(TrackWorld* world);
// The tiling relief curved surfaces use; the loader's stage 7.
void BuildBumpTexture(TrackWorld* world);
// Every object with a model releases its built mesh part (a device reset).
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
// Queues a model object's transparent parts for the depth-sorted pass; false
// when the pass is full.
bool AlphaNodeFromObject(ModelTrackObject* object, int32_t key);
// The level-of-detail scale of the view being drawn (frame lifetime; 1 when
// no view sets it).
extern float ViewLodScale;
// Registers the world's device resources (sky meshes, world meshes, mesh
// parts) with the render device; once at start-up.
void InstallWorldDeviceListener();
