/*
 * Walks the movable bodies of the current physics scene's track by index and gives the pose of
 * those whose placed object is displaced and not restorable; without a track the count is 0.
 */
#include "presentation/presentation.h"

#include "core/base/fixed_math.h"
#include "vehicle/physics_object.h"
#include "vehicle/physics_track.h"
#include "world/track_object.h"

int KnockedObjectCount() {
    const PhysicsTrack* track = CurrentPhysicsScene.track;
    return track ? track->MovableCount() : 0;
}

bool KnockedObjectPose(int index, PlacedObject*& object, FixedTransform& pose) {
    const PhysicsTrack* track = CurrentPhysicsScene.track;
    if (!track || index < 0 || index >= track->MovableCount()) return false;
    const PhysicsObject* body = track->MovableBody(index);
    ModelTrackObject* owner = body ? body->owner : nullptr;
    if (!owner || owner->TypeCode() != ObjectPlaced || !owner->displaced || owner->restorable)
        return false;
    // The TypeCode test above is what makes this downcast valid.
    object = static_cast<PlacedObject*>(owner);
    MatrixToFixed(body->orientation, pose.m);
    pose.t = body->position;
    return true;
}
