#pragma once
// The garage's suspension view shows its car twice more beside the axle
// panels, orthographic and at full detail: seen from the front (drawn up and
// to the left of the preview's middle) and from its right side (to the left),
// from view points fixed in the car's own frame, so that the drawings follow
// the car as it settles and rolls.

struct Car;

// The two drawings into the preview rectangle (render/view.h Preview) with a
// view width of 2 at distance 1, 6 m from the middle to either side. The
// track world, the view camera, the orthographic size and the engine-mesh
// flag are restored after. Nothing without graphics.
void DrawCarFixedViews(Car& car);
