#pragma once

struct PathLightMap;
struct TrackPath;
// Drawing the cars: each car's body from its model at a level of detail chosen
// by distance, coloured by the car's colour configuration and painted with its
// skin, its lamps lit by the car's light state, and its wheels turning and
// steering with the simulation. The drawing reads the car and never writes
// it; what it builds for a car lives in the car's graphics record (made on the
// first drawing, freed with the car through CarHooks.freeGraphics).

#include <cstdint>
#include <span>

struct Car;
struct CarGraphics;
struct CarViewState;
struct ColourConfig;
struct FixedMatrix;
struct FixedTransform;
class MeshNode;
class MeshObject;
struct Object3D;

// Draw modes.
constexpr int CarDrawPlain = 0;
constexpr int CarDrawForce = 1;    ///< no body (every car in the force view, with its arrows)
constexpr int CarDrawCockpit = 2;  ///< the viewed car from its driver's seat
constexpr int CarDrawExternal = 3; ///< every other car, and outside views
constexpr int CarDrawCustom = 4;

// The draw mode of the viewed car in the main view for a view mode: the
// outside views (0 to 2) and the user view (5) external, the cockpit view
// cockpit, the custom view the session's mode for it, any other mode the
// force view's mode 1.
int ViewedCarDrawMode(int viewMode, int customMode);

// Levels of detail. lodDistance: the distance scaled by the level factor,
// never below 1 m (16.16). The level is the number of far distances below it;
// a result equal to count means the car is too far to draw.
int32_t CarLodDistance(int32_t distance, float factor);
int CarLevelForDistance(const int32_t* farDistances, int count, int32_t lodDistance);
// The visibility byte after a drawing at detail distance detail: 4 within the
// first level, raised to 2 within the second, set to 1 from a zero farther out.
uint8_t CarVisibilityAfter(uint8_t byte, const int32_t* farDistances, int count, int32_t detail);
// The frame's level-of-detail scale from the sum of every car's visibility
// byte: (1 - (sum - 4) x dynamicLod / 124) squared, the inside within 0..1,
// the result at least 0.1; 1 when dynamicLod is 0 or the camera is external.
float DynamicLodScale(int visibilitySum, float dynamicLod, bool externalCamera);

// The colour a car material named `name` takes from the group of four
// colours: a second character 1..4 picks the colour; a first character C or M
// takes it whole, D three fifths and E two fifths of red, green and blue.
// False (rgb untouched) for any other name.
bool MaterialColourFromGroup(const char* name, const uint8_t group[4][4], uint8_t rgb[4]);

// The eight light groups: brake, head, tail, left and right indicator, rear
// fog, front fog, reverse.
constexpr int CarLightGroups = 8;
void CarLightFlags(const Car& car, uint8_t lit[CarLightGroups]);
// The light groups (bit g for group g) whose material names include `name`,
// case ignored; both indicator groups share their names (the drawing splits
// them by side). With tailFromBrake (a body without "l_tail") the brake lamp
// names "l_brk", "l_sbrk" and "l_tbrk" also belong to the tail group.
uint8_t LightGroupsOfMaterial(const char* name, bool tailFromBrake);

// A copy of a car body becomes the mesh source of one light group: only the
// triangles of the group's lamps stay (and, with tailFromBrake, the brake
// lamps' for the tail group), their parts coloured r, g, b of rgba and used
// unlit. False when the object and its sub-objects keep none.
bool KeepLightGroup(Object3D& body, int group, bool tailFromBrake, const uint8_t rgba[4]);

// Tyre segments around for a wheel at level-of-detail distance L (16.16) with
// the car's first axis at cosine c1 to the view: the full count of the spoke
// byte's table within b = 8 m x (1 + c1), else 24 b / L down to a multiple of
// 4; 0 below 8 (the low-detail tyre).
int TyreSegments(int32_t lodDistance, float c1, int spokeByte);

// The steering wheel part's rotation in the car (radians): spun about its
// column by the front wheels' steering angle scaled from the setup's lock
// (degrees) to the wheel's turn at full lock, tilted about the car's first
// axis, then turned about the vertical.
void SteeringWheelRotation(float steerAngle, float lockDegrees, float turnAtLock, float tilt,
                           float turn, FixedMatrix& out);
// Whether the steering wheel part is drawn in a draw mode: in the cockpit
// with "Internal Show" (show) 0 or 1, in the custom view with its own show
// value 0 or 1, from outside while the interior is visible, always in the
// force view.
bool SteeringWheelShown(int mode, int show, bool interiorVisible);

// Whether a car's shadows are decided at all: lit drawing, "Simple Track" not
// 2, "Shadow Mode" at least 1, drawn from outside or in the custom view below
// its last level, on a world with shadows, and not a custom view of a car
// whose wheels are hidden there (drawing flag 0x20).
struct CarShadowGate {
    bool litDrawing = true;
    int simpleTrack = 0, shadowMode = 1;
    int mode = CarDrawExternal, level = 0, lastLevel = 1;
    bool worldShadows = true;
    bool hideWheelsInside = false;
};
bool CarShadowsConsidered(const CarShadowGate& gate);

// The shadows a car casts (metres, world axes, z up). centre: the shadow
// centre (the car's position plus its turned ground offset); span: the
// difference of the car's two heights; ground: whether an object under the
// centre answered the height query at the centre lowered by span, and its
// height; sun: the camera's unit sun direction, towards the sun.
struct CarShadowInput {
    float centre[3] = {};
    float span = 0;
    bool groundFound = false;
    float groundHeight = 0;
    int lightSchemeKind = 0; ///< 2: no sun shadow, the ground shadow lighter
    float sun[3] = {0, 0, 1};
};
struct CarShadowDecision {
    bool sunShadow = false, groundShadow = false;
    float sunLight[3] = {};    ///< 100 m from the centre towards the sun
    float groundLight[3] = {}; ///< under the ground, below the centre
    float groundHeight = 0;
    float level = 0; ///< ground shadow level, 0..1: higher cars cast lighter shadows
};
CarShadowDecision DecideCarShadows(const CarShadowInput& in);

// Queues of one car's drawing: parts of the body (64) and overlays (16).
// Items beyond the cap are dropped.
struct CarDrawItem {
    MeshNode* node = nullptr;
    const FixedTransform* parent = nullptr; ///< view transform the node is drawn in
};
template <int Cap> struct CarDrawQueue {
    CarDrawItem items[Cap];
    int count = 0;
    bool Add(const CarDrawItem& item) {
        if (count >= Cap || !item.node) return false;
        items[count++] = item;
        return true;
    }
};
constexpr int CarPartQueueSize = 64;
constexpr int CarOverlayQueueSize = 16;

// The engine-mesh flag: while 0 cars are not culled by the view. Program
// lifetime: 1 from the start, and set to 0 only by a CarCullingOff, whose
// end puts the value back, so it is 1 again as soon as the drawings that
// need it (the garage's fixed side views, whose view points lie beside the
// car) are done.
extern int CarEngineMeshes;
class CarCullingOff {
public:
    CarCullingOff() : saved_(CarEngineMeshes) { CarEngineMeshes = 0; }
    ~CarCullingOff() { CarEngineMeshes = saved_; }
    CarCullingOff(const CarCullingOff&) = delete;
    CarCullingOff& operator=(const CarCullingOff&) = delete;

private:
    int saved_;
};

// A multiplayer race's drawing: a car it finds within the draw distance is
// marked (Car::withinDrawDistance), so that the speed-up option makes it
// solid at its next state; one that is not solid (far under the speed-up
// option, or a ghost) is not drawn.
struct RemoteDrawRange {
    bool externalCamera = false; ///< the view is an outside camera (view mode 1)
    float viewSpeed = 0;         ///< m/s of the car the view is drawn from
};

// Draws one car for the current view (the view transform and camera set up
// for the frame). lodScale is the frame's dynamic level-of-detail scale.
// remote: in a multiplayer race (above), else null. The mark is set in the
// cockpit and custom views, else when "MP Speedup Opt" is off, the camera is
// outside, or the car's detail distance less the difference of the two
// speeds (metres taken for m/s) is below "MP Draw Dist".
void DrawCar(Car& car, const CarViewState& view, int mode, float lodScale,
             const RemoteDrawRange* remote = nullptr);
// The garage's preview: the car alone (no track world) at the origin, seen
// from a camera distance metres from (x, y, z) along the heading (65536 a
// turn) tilted 6 degrees up, lit from heading + turn at 60 degrees, in the
// screen's preview rectangle with a view width of fieldOfView at distance 1;
// the first level of detail. The camera and the viewport are restored after.
// Nothing without graphics.
void DrawCarPreview(Car& car, uint16_t heading, uint16_t turn, float x, float y, float z,
                    float distance, float fieldOfView);

// The light of a path's light grid (its light map for the scheme: columns x
// rows ambient cells of r, g, b and a spare byte; light cells of 8 bytes, a
// light vector x, y, z as bytes (value - 127) / 127, a spare byte, the light
// colour r, g, b and a spare byte) at u across the path and v along the lap
// (0..1 each).
struct LightGridSample {
    float direction[3] = {0, 0, 1}; ///< the blended light vector, normalised
    float colour[3] = {};           ///< the blended light colour, 0..255
    float ambient[3] = {};          ///< the blended ambient cell, 0..255
};
// False when the grid cannot be blended (fewer than two columns, no rows, or
// cell arrays shorter than the grid). The four cells round (u, v) are blended
// bilinearly; the column is clamped to 0..columns - 2 and the row wraps from
// the last to the first, the grid closing on itself along the lap.
bool BlendLightGrid(const PathLightMap& grid, float u, float v, LightGridSample& out);
// Where a car at position (world metres) stands on its path's light grid,
// from the node its follower passed last and the next: u across the path
// from the left drivable limit (0) to the right (1) and v along the lap
// ((node + fraction to the next node) / node count), each within 0..1, with
// the cell's width and length in metres and the path's direction there.
// False without two nodes or with the node outside the path.
struct LightGridPlace {
    float u = 0.5f, v = 0.5f;
    float cellWidth = 1, cellLength = 1; ///< metres
    float direction[2] = {0, 1};
};
bool CarLightGridPlace(const TrackPath& path, int node, const float position[3], int columns,
                       int rows, LightGridPlace& out);
// The dark patches under the first four tyres that each car's last DrawCar
// placed on the ground (wheel graphics with a patch size, tyres on or just
// above the ground, drawn with more than the low-detail band), drawn over
// the scene in the cars' order, all in one draw, and then taken away. Null
// entries are skipped.
constexpr int CarTyreShadows = 4;
void DrawCarTyreShadows(std::span<const Car* const> cars);
// The car's visibility byte, read and cleared by the frame's dynamic
// level-of-detail sum; 0 for a car not drawn yet.
uint8_t TakeCarVisibility(const Car& car);
void FreeCarGraphics(CarGraphics* graphics);
// The body tree of the car's coarsest level of detail; null before its first
// drawing.
MeshObject* CarCoarsestBody(const Car& car);
// The level the car's body was drawn at by the last DrawCar of the main view
// and its last level; false when that drawing drew no body (too far, out of
// view, not solid) or before the car's first drawing.
bool CarDrawnLevel(const Car& car, int& level, int& last);
// Where the car seen at `view` has wheel `wheel` in the world (its mesh
// frame: x along the axle), as the drawing places it; false for a wheel the
// car does not have or that broke off.
bool CarWheelPlace(const Car& car, const CarViewState& view, int wheel, FixedTransform& out);
// The full name ("<car code>_<skin>") of the skin the car is painted with;
// before its first drawing, the one its colour scheme names.
void CarSkinFullName(const Car& car, char* out, int size);
