// Finding and tracking a position along the current path.
#include "world/path_follower.h"

#include "world/track_world.h"

#include "core/base/message_colours.h"
#include "core/base/ui_hooks.h"

#include <algorithm>
#include <cstring>

// With no world, all three maps are zeroed and null tells the caller to stop. A successful reset
// also clears the lost flag, so a later search starts afresh.
PathFollower* PathFollowerReset(PathFollower& f) {
    f.path = nullptr;
    f.node = -1;
    f.lost = 0;
    TrackWorld* w = CurrentWorld;
    if (!w) {
        memset(f.maps, 0, sizeof f.maps);
        return nullptr;
    }
    // With 5000 objects of which 200 belong to the layout, bytes 0 to 4799 become 0 and 4800 to
    // 16383 become 0xFF. The clamp keeps both memset lengths inside the map.
    int fileObjects = std::clamp(w->objectCount - w->layoutObjectCount, 0, FollowerMapSize);
    for (uint8_t* map : f.maps) {
        memset(map, 0, size_t(fileObjects));
        memset(map + fileObjects, 0xFF, size_t(FollowerMapSize - fileObjects));
    }
    return &f;
}

PathFollower* PathFollowerConstruct(PathFollower& f) {
    return PathFollowerReset(f);
}

void PathFollowerApplyLights(PathFollower& f, int n) {
    // XOR undoes itself, so applying the same node twice cancels its effect; a caller must apply
    // each passed node exactly once.
    if (!f.path || n < 0 || n >= int(f.path->nodes.size())) return;
    const PathNode& node = f.path->nodes[size_t(n)];
    for (int k = 0; k < 3; ++k)
        for (const ObjectRef& r : node.lists[k].entries)
            if (r.index >= 0 && r.index < FollowerMapSize) f.maps[k][r.index] ^= r.bits;
}

int PathFollowerFindPosition(PathFollower& f, const FixedVector& p, bool apply) {
    TrackWorld* w = CurrentWorld;
    if (!PathFollowerReset(f)) {
        f.lost = 1;
        return -1;
    }
    const TrackPath* path = w->currentPath;
    if (!path) {
        if (w->config != 0) UiMessageError("BUG : No path to follow");
        f.lost = 1;
        return -1;
    }
    if (path->lightMaps.size() != w->schemes.size()) {
        UiMessageError("BUG : Path has wrong number of light schemes");
        f.lost = 1;
        return -1;
    }
    int count = int(path->nodes.size());
    if (count == 0) {
        f.lost = 1;
        return -1;
    }
    // Set before the loop because PathFollowerApplyLights returns at once without a path; the
    // failure exit clears it again.
    f.path = path;
    if (apply)
        for (int k = 0; k < 3; ++k)
            for (const ObjectRef& r : path->lists[k].entries)
                if (r.index >= 0 && r.index < FollowerMapSize) f.maps[k][r.index] = r.bits;
    // A closed path of 10 nodes has 10 spans, the last running back to node 0; an open one has 9.
    int last = (path->flags & PathClosed) ? count : count - 1;
    for (int i = 0; i < last; ++i) {
        // Applied before the span is tested, so the maps already include the found node's own
        // lists when the loop returns.
        if (apply) PathFollowerApplyLights(f, i);
        const PathNode& a = path->nodes[size_t(i)];
        const PathNode& b = path->nodes[size_t((i + 1) % count)];
        double ax = FixedToDouble(int64_t(p.x) - a.position.x),
               ay = FixedToDouble(int64_t(p.y) - a.position.y);
        double bx = FixedToDouble(int64_t(p.x) - b.position.x),
               by = FixedToDouble(int64_t(p.y) - b.position.y);
        // The point must be at or past a's cross line and short of b's, so a point exactly on a
        // line belongs to the span that starts there.
        if (ax * a.direction[0] + ay * a.direction[1] < 0) continue;
        if (bx * b.direction[0] + by * b.direction[1] >= 0) continue;
        // Positive to the right of travel: with direction (0, 1) and the point 3 m along x, this
        // gives 3.
        double lateral = ax * a.direction[1] - ay * a.direction[0];
        if (lateral <= a.drivableLeft - 2.0 || lateral >= a.drivableRight + 2.0) continue;
        f.node = i;
        return i;
    }
    if (apply) UiMessage("Follower could not find position", ColourInfo);
    f.path = nullptr;
    f.lost = 1;
    return -1;
}

int PathFollowerEnsurePosition(PathFollower& f, const FixedVector& point) {
    // A lost follower stays lost until it is reset, so a failed search isn't repeated on each
    // call.
    if (f.lost) return 1;
    if (f.node == -1) PathFollowerFindPosition(f, point, true);
    return f.lost;
}

int PathNextNode(const PathFollower& f, int n) {
    if (!f.path || f.path->nodes.empty()) return 0;
    return (n + 1) % int(f.path->nodes.size());
}

int PathFollowerNextNode(const PathFollower& f) {
    return PathNextNode(f, f.node);
}
