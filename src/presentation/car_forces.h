#pragma once
// The force view: while it is on every car is drawn see-through (its wheels,
// driver and steering wheel without the body) with an arrow for each tyre
// force and each aerodynamic force. Each force is split along the car's own
// axes into three flat arrows from its point: the two lying arrows (along
// the car's right and forward axes) in a first colour, the standing one
// (along its up axis) in a second.
//
// Tyre forces, from the wheel's contact point, one metre of arrow for each
// 1.6 x the car's mass in newtons: the first colour red while the force
// across the ground exceeds the wheel's grip limit, else from blue (none of
// it used) to green (all); the second orange while the wheel slides (its two
// slip values differ), else red. Aerodynamic forces, from each of the four
// points in use: light yellow and light blue, the standing arrow reversed.

#include <cstdint>

struct Car;
struct CarViewState;
struct Vec3;

// The force-view toggle: the garage's "Force" row and key F, and the game
// key F in a race. Program lifetime; the garage clears it when it closes.
extern int CarForceView;

// One flat arrow, world metres relative to the car's position: a triangle
// from the two base corners to the tip, wound clockwise seen from above the
// car (the front face the view shows) for the lying arrows whichever way they
// point; ARGB colour.
struct ForceArrow {
    float base[2][3] = {};
    float tip[3] = {};
    uint32_t colour = 0;
    bool doubleSided = false;
};
constexpr int MaxForceArrows = 3 * (4 + 4);

// The arrows of a car's forces; `across` is the world direction the
// standing arrows' bases run along (the view's right axis, so that they face
// the camera). Returns the count.
int CarForceArrows(const Car& car, const Vec3& across, ForceArrow* out, int max);
// Draws the car's arrows into the current view (the force view on).
void DrawCarForces(const Car& car, const CarViewState& view);
