// Adding objects to and removing them from the world's object array while
// keeping every path's object lists pointing at the right indices.
#include "world/layout_circles.h"
#include "world/layout_objects.h"
#include "world/map_squares.h"
#include "world/track_object.h"
#include "world/track_world.h"

void (*ResetCarFollowersHook)() = nullptr;
void (*LayoutRemovalHook)() = nullptr;

namespace {

void ResetFollowers(int reset) {
    if (reset && ResetCarFollowersHook) ResetCarFollowersHook();
}

// Every list that refers to objects by index: the three lists of each
// configuration's path and of each node of its main chain. Second-chain nodes
// keep theirs.
template <class F> void ForEachObjectList(TrackWorld* w, bool nodes, F f) {
    for (TrackConfig& c : w->configs) {
        for (ObjectRefList& l : c.path.lists) f(l);
        if (!nodes) continue;
        for (PathNode& n : c.path.nodes)
            for (ObjectRefList& l : n.lists) f(l);
    }
}

} // namespace

void AddObjectRefEverywhere(TrackWorld* w, int index, int resetFollowers) {
    ResetFollowers(resetFollowers);
    ForEachObjectList(w, false, [&](ObjectRefList& l) { AddObjectRef(l, index); });
}

void RemoveObjectRefEverywhere(TrackWorld* w, int index, int resetFollowers) {
    ResetFollowers(resetFollowers);
    ForEachObjectList(w, true, [&](ObjectRefList& l) { RemoveObjectRef(l, index); });
}

void RemoveWorldObject(TrackWorld* w, int index, int resetFollowers) {
    if (index < 0 || index >= w->objectCount) return;
    RemoveObjectRefEverywhere(w, index, resetFollowers);
    DestroyTrackObject(w->objects[index]);
    int last = --w->objectCount;
    w->objects[index] = nullptr;
    if (index == last) return;
    w->objects[index] = w->objects[last];
    w->objects[last] = nullptr;
    ForEachObjectList(w, true, [&](ObjectRefList& l) { SwapObjectRefs(l, index, last); });
}

void RemoveLayoutObjects(TrackWorld* w) {
    ClearObjectGrid(w);
    if (LayoutRemovalHook) LayoutRemovalHook();
    while (w->layoutObjectCount > 0 && w->objectCount > 0) {
        RemoveWorldObject(w, w->objectCount - 1, 1);
        --w->layoutObjectCount;
    }
    w->layoutObjectCount = 0;
    // The layout's circles and route go with its objects.
    LayoutClearCircles();
    LayoutRouteReset();
}
