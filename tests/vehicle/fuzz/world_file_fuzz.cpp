// Loads the input as a world file through every loader stage, then asks the
// loaded world what a race asks it: probes over the path, start and pit
// positions, areas, camera triangles and views, wheel contacts with their
// bump state, and the placed objects' hulls and bodies.
#include "core/base/tagged_stream.h"
#include "core/base/text.h"
#include "core/base/ui_text.h"
#include "vehicle/physics_world_track.h"
#include "world/path_follower.h"
#include "world/track_object.h"
#include "world/track_world.h"
#include "world/world_queries.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

// Positions from the file may lie anywhere in the 32-bit range: the probes
// around them wrap rather than overflow.
int32_t Offset(int32_t a, int32_t d) {
    return int32_t(uint32_t(a) + uint32_t(d));
}

void AskWorld(TrackWorld* w) {
    if (w->currentPath)
        for (const PathNode& n : w->currentPath->nodes) {
            VerticalRayHit(n.position.x, n.position.y, n.position.z, true);
            VerticalRayHit(Offset(n.position.x, 0x30000), n.position.y, n.position.z, false);
            SurfaceHit hit;
            int bump[3] = {0, 0, 0};
            for (int k = 0; k < 2; ++k)
                WorldRayTest({n.position.x, n.position.y, Offset(n.position.z, -0x1000)},
                             {0, 0, -0x6000}, hit, bump);
            FindCameraTriangle(w, n.position);
            FindSpeedLimitArea(w, n.position.x, n.position.y);
            FindCameraArea(w, n.position.x, n.position.y);
        }
    auto follower = std::make_unique<PathFollower>();
    for (int n = 0; n < 34; ++n) {
        FixedVector p;
        float h;
        GetStartPosition(w, p, h, n);
        GetPitPosition(w, p, h, n, follower.get(), n & 1);
    }
    PitSpeedLimit(w);
    // The bodies of the movable objects the loader registered.
    WorldPhysicsTrack track(w);
    track.BuildMovableBodies();
    for (int i = 0; i < track.MovableCount(); ++i) track.RebuildMovable(i);
    for (int i = 0; i < w->objectCount; ++i) {
        CameraObjectView(w, {0, 0, 0}, i);
        if (w->objects[i]->TypeCode() == ObjectPlaced)
            BuildPlacedObject(w, *static_cast<PlacedObject*>(w->objects[i]));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = (ResetUiTexts(), true);
    (void)once;
    TrackWorld* w = NewWorld();
    int version = 0;
    if (OpenTaggedMemory(w->worldStream, data, size, version) && version >= 250 && version <= 251) {
        BoundedCopy(w->siteCode, "UO", sizeof w->siteCode);
        BoundedCopy(w->longName, "Dunmere", sizeof w->longName);
        w->version = version;
        WorldLoadBudgetMs = 0;
        BeginWorldLoad(w, 0, 0, int(size & 3), int(size >> 2 & 1), 1);
        for (int step = 0; step < 1000000 && !LoadTrackWorldStep(w); ++step) {
        }
        if (!w->failed) AskWorld(w);
        if (!w->failed && w->configs.size() > 1) SelectTrackConfig(w, 2, 1);
        if (w->objectCount > 2) RemoveWorldObject(w, 1, 0);
    }
    DeleteWorld(w);
    return 0;
}
