// The world drawn for one view: the active objects, the marked objects of
// the world meshes, the transparent objects farthest first; and the scene
// round it (sky, fog). Device resets drop the world's meshes and rebuild
// them through the loader's mesh stage.

#include "world/draw/world_draw.h"
#include "core/base/config.h"
#include "core/base/ui_hooks.h"
#include "platform/render_states.h"
#include "render/device.h"
#include "render/frame.h"
#include "render/mesh.h"
#include "render/mesh_part.h"
#include "render/render_services.h"
#include "render/shadow.h"
#include "render/sort_tree.h"
#include "render/state_cache.h"
#include "render/view.h"
#include "world/path_follower.h"
#include "world/track_object.h"
#include "world/track_path.h"
#include "world/track_world.h"
#include "world/world_drawing.h"

#include <algorithm>

namespace {

// Frame lifetime: whether "MAX ALPHA OBS" was shown for the last frame that
// filled the transparent pass; cleared by a frame with fewer nodes.
bool alphaFullShown = false;

constexpr float SkyRadius = 4000, SkyHeight = 1000; ///< metres, inside the far plane
constexpr float FogStart = 4;                       ///< metres

// Only kind 0, which AlphaNodeFromObject writes, is known to hold a ModelTrackObject, so the test
// must come before the cast.
void DrawAlphaNode(SortNode& node, void*) {
    if (node.kind != 0 || !node.object) return;
    auto* o = static_cast<ModelTrackObject*>(const_cast<void*>(node.object));
    DrawModelTrackObject(*o, node.key, 1, 0, 0);
}

// Solid meshes and knocked objects go first, because the blended objects mix with what is already
// in the frame.
void DrawWorldMeshesAndEffects(TrackWorld* w, int lightCount) {
    for (int i = 0; i < w->meshes.count; ++i) {
        Mesh* mesh = w->meshes.list[i];
        MeshDrawVisible(mesh);
        // Shadow slots need the light passes even when lightCount is 0.
        if (lightCount > 0 || ShadowFrameSlotCount > 0) MeshDrawLightPasses(mesh, lightCount);
    }
    DrawKnockedObjects(w);
    SetRenderStateCached(rs::kAlphaBlendEnable, 1);
    VisitSortTree(DrawAlphaNode, nullptr);
    // Using exactly the whole pool already counts as full. The message appears once per run of
    // full passes: full, full, not full, full shows it twice.
    if (SortNodesUsed() >= kSortPoolSize) {
        if (!alphaFullShown) UiMessageError("MAX ALPHA OBS");
        alphaFullShown = true;
    } else {
        alphaFullShown = false;
    }
    SetRenderStateCached(rs::kAlphaBlendEnable, 0);
}

// Runs before the engine destroys its resources, so pointers to those are only cleared here. The
// sky and light map are dropped ahead of the world test because they must go even when no world is
// loaded. With the dome null, the next BuildSkyDome builds it again.
void ForgetWorldDeviceResources() {
    ForgetSkyMeshes();
    ForgetLightMap();
    TrackWorld* w = CurrentWorld;
    if (!w) return;
    // The engine destroys every scene mesh after the listeners have run.
    for (Mesh*& mesh : w->meshes.list) mesh = nullptr;
    // A zero count keeps the drawing loop away from the null entries until the meshes are rebuilt.
    w->meshes.count = 0;
    FreeObjectModels(w);
    FreeDuplicatorObjects(w);
    // The engine frees every material after the listeners have run.
    for (TrackMaterial& m : w->materials.list) m.material = nullptr;
    w->skyMaterial = w->skyReflectionMaterial = nullptr;
    w->environmentMaterial = w->reflectionMaterial = nullptr;
    ForgetMergedMeshes(w);
}

// Textures come before meshes because FillStripMaterial copies each material's pointer; built the
// other way round, the strips would receive null ones. A world still loading is left alone.
void CreateWorldDeviceResources() {
    TrackWorld* w = CurrentWorld;
    if (!w || IsWorldLoading(w)) return;
    ReloadWorldTextures(w);
    if (w->buildMeshes) RebuildWorldMeshes(w, 1);
}

} // namespace

// Queues the object for the blended pass. The node holds only a pointer, so the object must
// outlive the visit to the sort tree. False means no node was available and nothing was queued.
bool AlphaNodeFromObject(ModelTrackObject* object, int32_t key) {
    SortNode* node = DepthSortInsert(key);
    if (!node) return false;
    node->object = object;
    node->kind = 0;
    return true;
}

// The map has one byte per object, in the order of w->objects, and bit picks the flag within it: a
// byte of 5 shows the object for bits 0 and 2 but not 1. A null map leaves only the activity test.
// Objects draw before the blended pass, so nodes they queue are still in time for it.
void DrawWorld(TrackWorld* w, const uint8_t* map, int bit, int lightCount) {
    for (int i = 0; i < w->objectCount; ++i) {
        TrackObject* o = w->objects[i];
        if (!ObjectActive(w, o)) continue;
        if (map && !((map[i] >> bit) & 1)) continue;
        o->Draw();
    }
    if (WorldDrawing.drawLayoutMarshals) WorldDrawing.drawLayoutMarshals();
    DrawWorldMeshesAndEffects(w, lightCount);
}

// Picks the visibility map for DrawWorld; an empty result means no map limits the view. The mode
// selects which of the path's lists must have entries and which follower map goes with it. The
// returned pointer refers into the area or the follower, so it is valid only as long as they are.
WorldVisibility RaceViewVisibility(int viewMode, const TrackPath* path,
                                   const AreaObject* cameraArea, bool cameraObjectChosen,
                                   const PathFollower* follower, int band) {
    auto listed = [path](int k) { return path && !path->lists[k].entries.empty(); };
    int k = 0;
    switch (viewMode) {
    case 2:
        // The area's own map is used only at the full size, so a shorter one is never read past
        // its end. Any other size falls through to the chosen camera object's case.
        if (cameraArea && cameraArea->visibilityMap.size() == size_t(FollowerMapSize)) {
            if (!listed(0)) return {};
            return {cameraArea->visibilityMap.data(), std::clamp(cameraArea->visibilityBit, 0, 7)};
        }
        if (!cameraObjectChosen) return {};
        k = 2;
        break;
    case 0:
        k = 1;
        break;
    case 1:
        return {};
    default:
        k = 0;
        break;
    }
    // The follower's maps count only while it is on this same path and has a node. The band is
    // clamped because it becomes a bit number in a byte: 9 gives 7.
    if (!listed(k) || !follower || follower->path != path || follower->node < 0) return {};
    return {follower->maps[k], std::clamp(band, 0, 7)};
}

// The clear colour and the horizon colour are both the camera's fog colour, so fogged distance and
// background match. A result of 0 means no sky is to be drawn, not necessarily that the scene
// failed.
int BeginTrackScene(TrackWorld* w) {
    ViewCamera* c = CurrentCamera;
    if (!c) return 0;
    return BuildSkyDome(w->skyMaterial, 0, SkyRadius, SkyHeight, c->fogColour, c->fogColour, 1);
}

void DrawTrackSceneView(TrackWorld* w, const TrackSceneView& view) {
    ViewCamera* c = CurrentCamera;
    if (!c) return;
    if (!view.viewPlaced) BuildViewMatrix();
    // An empty or inverted rectangle selects the whole screen.
    const bool whole = view.right <= view.left || view.bottom <= view.top;
    const float width = view.zoom > 0 ? view.zoom : FixedToFloat(c->viewWidth);
    SetupCameraView(whole ? 0 : view.left, whole ? 0 : view.top,
                    whole ? int(RenderDev.width) : view.right,
                    whole ? int(RenderDev.height) : view.bottom, view.shiftX, 0, width, 1);
    // Drawn before fog is enabled, so that fog does not cover the distant dome.
    if (view.sky) DrawSky();
    const LightScheme* scheme = CurrentLightScheme(w);
    if (scheme) {
        SetFogRange(c->fogColour, FogStart, scheme->fogEnd);
        EnableFog(true);
    }
    // The view's level-of-detail scale: the program's, at most 10 (zoom 1),
    // divided by the caller's.
    float savedScale = ViewLodScale;
    // The floor of 0.1 keeps a zero or negative divisor out of the division below.
    float divisor = std::max(view.lodDivisor, 0.1f);
    // A factor of 12 with lodDivisor 1 and zoom 1 gives a divisor of 2 and a scale of 6.
    if (view.zoom > 0 && view.zoom < 2) divisor *= 2 / view.zoom;
    ViewLodScale = std::min(Config.lodFactor / divisor, 10.0f);
    // Must come before DrawWorld, whose object draws may add nodes that its last pass visits.
    InitRenderSortTree();
    DrawWorld(w, view.visibilityMap, view.visibilityBit, view.sunShadows);
    EnableFog(false);
    // The scale is global, so it is put back for whatever draws next.
    ViewLodScale = savedScale;
}

void DrawTrackScene(TrackWorld* w, bool sky, bool viewPlaced) {
    if (!CurrentCamera) return;
    int drawSky = 0;
    if (sky) {
        drawSky = BeginTrackScene(w);
        // Tested only after BeginTrackScene, which can refresh the flag. A zero result alone does
        // not stop here: with the sky switched off the world is still drawn.
        if (SkyDeviceLost) return;
    }
    TrackSceneView view;
    view.sky = drawSky != 0;
    view.viewPlaced = viewPlaced;
    DrawTrackSceneView(w, view);
}

void InstallWorldDeviceListener() {
    DevAddResourceListener({ForgetWorldDeviceResources, CreateWorldDeviceResources});
}

// Fills the table of hooks through which world code reaches the drawing, so it must run before any
// of them is called. drawLayoutMarshals is not set here, and DrawWorld tests it before the call.
void InstallWorldDrawing() {
    WorldDrawing.canBuildMeshes = DeviceExists;
    WorldDrawing.generateMeshes = GenerateWorldMeshes;
    WorldDrawing.freeMeshes = FreeWorldMeshes;
    WorldDrawing.forgetMergedMeshes = ForgetMergedMeshes;
    WorldDrawing.materialTexture = AttachMaterialTexture;
    WorldDrawing.freeInstanceMesh = FreeInstanceMesh;
    // Takes ownership of the drawable. Release must come before delete: for a RotorMesh it is the
    // step that destroys the mesh tree.
    WorldDrawing.releaseDrawable = [](TrackDrawable* drawable) {
        drawable->Release();
        delete drawable;
    };
    WorldDrawing.drawModelObject = DrawModelObject;
    WorldDrawing.drawPointStrip = DrawPointStrip;
    WorldDrawing.drawTree = DrawTree;
    WorldDrawing.drawFlag = DrawFlag;
    WorldDrawing.drawWindRotor = DrawWindRotor;
    WorldDrawing.lightSchemeChanged = ChangeLightScheme;
}
