#pragma once
// The cars' shadows on the world. Each frame, before the shadow maps are
// rendered, every car whose shadows are considered (CarShadowsConsidered) is
// tested against the ground under it (DecideCarShadows); the cars nearest the
// camera get the shadow slots: first one slot per car for the sun's shadow
// (black: the world's light passes take the sun's light away there), then one
// per car for the ground shadow right under the car (grey: what lies there
// is darkened by the shadow level). A car's body at its coarsest level is the
// caster; the world objects round the car receive its slots.

struct Car;
struct CarGraphics;
struct CarViewState;

constexpr int MaxShadowedCars = 16;

struct CarShadowEntry {
    Car* car = nullptr;
    const CarViewState* view = nullptr;
    int mode = 0; ///< the draw mode the car is drawn in this frame
};

// Fills the frame's shadow slots from the cars whose body the last frame drew
// below its last level (the camera's last position orders them) and empties
// the rest; answers the number of sun-shadow slots, which come first.
int PrepareCarShadows(const CarShadowEntry* cars, int count);
// Marks the world objects that receive this frame's shadows. Drawing the
// world uses the marks up: call it before each view of the world that shows
// the shadows.
void MarkCarShadowReceivers();
// Frees the caster made from a car's graphics (with the graphics).
void FreeCarShadowCaster(const CarGraphics* graphics);
