#pragma once
// The part of a car's per-step route logic that the game runs so far: its
// path follower steps from node to node as the car passes them, and a car
// that goes more than 20 m beyond the drivable limits at its place along the
// path has left the world and is halted. Lap lines, the wrong way, restricted
// areas and what a halted car does next belong to the race rules.

struct Car;
struct PathFollower;

// Once per 10 ms step after the world step. Nothing without a loaded world,
// for a car moved by another computer's states, or while the follower finds
// no place on the path.
void CarFollowRoute(Car& car, PathFollower& follower);
