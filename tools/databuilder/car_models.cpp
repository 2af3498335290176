// The 13 car models "data\veh\<model>.vob".
//
// Each model object holds, as its own triangles, the car's physics hull (one
// level of detail, at most 24 hull points and 42 faces counting mirror
// copies) and, as sub-objects, the parts that are drawn:
//   0 "body"      two levels: a faceted body with its lights (up to 60 m) and
//                 the hull shape (beyond); its sub-objects are the wing
//                 mirrors (kind 1, drawn on both sides), the rear number
//                 plate and, on race cars, the rear wing (kind 6) and front
//                 wing (kind 7)
//   1 "interior"  dashboard with the clock, seats
//   2 "steer"     the steering wheel (kind 2, moves with the driver's side)
//   3 "wheels"    four plain wheels, standing in for the wheels that the car
//                 definition builds
// Materials named for what the car code looks for: "M1body" (colour slot 1),
// the lights "l_head", "l_find", "l_brk", "l_rind" and "l_rev", and the
// special textures "s_mirr" and "s_clock". The body's texture is the car skin.
#include "car_models.h"

#include "model_builder.h"

#include "core/base/car_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Dimensions in metres; y forward from the middle of the car, z up from the ground.
struct CarShape {
    const char* model;
    float length, halfWidth, clearance;
    float noseHeight;   ///< top of the front face
    float bonnetHeight; ///< bonnet at the windscreen
    float tailHeight;   ///< boot or tail deck
    float screenBase;   ///< y of the windscreen foot
    float roofFront, roofRear;
    float cabinRear;  ///< y of the rear window foot
    float roofHeight; ///< 0: an open car with a low screen
    float cabinInset; ///< cabin foot inside the body side
    float roofInset;  ///< roof inside the cabin foot
    int wings;        ///< bit 0 rear wing, bit 1 front wing
};

const CarShape Shapes[CarModelCount] = {
    // model len  hw    clr   nose  bonnet tail  screen rfF    rfR    cabR   roof  cabIn rfIn wings
    {"KP", 3.70f, 0.81f, 0.14f, 0.60f, 0.86f, 0.88f, 0.55f, 0.00f, -1.35f, -1.78f, 1.40f, 0.10f,
     0.14f, 0},
    {"KD", 4.00f, 0.85f, 0.13f, 0.58f, 0.82f, 0.84f, 0.65f, 0.00f, -1.10f, -1.65f, 1.33f, 0.10f,
     0.16f, 0},
    {"DH", 4.30f, 0.85f, 0.14f, 0.62f, 0.86f, 0.92f, 0.75f, 0.10f, -0.95f, -1.35f, 1.40f, 0.10f,
     0.15f, 0},
    {"PK", 3.60f, 0.79f, 0.12f, 0.55f, 0.80f, 0.82f, 0.45f, -0.05f, -0.90f, -1.30f, 1.22f, 0.10f,
     0.17f, 0},
    {"YK", 4.50f, 0.87f, 0.15f, 0.64f, 0.88f, 0.94f, 0.85f, 0.15f, -1.05f, -1.45f, 1.42f, 0.09f,
     0.15f, 0},
    // The two-wheeler: narrow and high off the ground, so that it can lean
    // some 40 degrees before its body touches.
    {"SD", 2.30f, 0.30f, 0.22f, 0.75f, 0.95f, 0.80f, 0.35f, 0, 0, -0.60f, 0, 0.12f, 0, 0},
    {"JP", 3.50f, 0.78f, 0.15f, 0.66f, 0.90f, 0.95f, 0.70f, 0.15f, -1.45f, -1.72f, 1.45f, 0.08f,
     0.12f, 0},
    {"DI", 4.35f, 0.90f, 0.12f, 0.56f, 0.78f, 0.84f, 0.45f, -0.20f, -1.05f, -1.55f, 1.28f, 0.12f,
     0.18f, 0},
    {"PQ", 4.40f, 0.88f, 0.14f, 0.62f, 0.86f, 0.92f, 0.80f, 0.20f, -1.80f, -2.10f, 1.42f, 0.09f,
     0.13f, 0},
    {"PE", 4.10f, 0.89f, 0.10f, 0.52f, 0.80f, 0.86f, 0.60f, -0.05f, -1.10f, -1.60f, 1.33f, 0.11f,
     0.16f, 1},
    {"P8", 4.30f, 0.95f, 0.09f, 0.50f, 0.76f, 0.84f, 0.35f, -0.30f, -1.05f, -1.55f, 1.25f, 0.14f,
     0.18f, 1},
    {"P1", 4.30f, 0.42f, 0.06f, 0.36f, 0.56f, 0.62f, 0.10f, 0, 0, -0.70f, 0, 0.06f, 0, 3},
    {"PH", 4.60f, 0.98f, 0.07f, 0.48f, 0.70f, 0.86f, 0.80f, 0.20f, -0.60f, -0.95f, 1.05f, 0.28f,
     0.12f, 1},
};

// Skin spots (1/64 units) for surfaces that show one colour of the skin: the
// dark stripe for glass and trim, the light band for lamps.
constexpr int DarkU = 32, DarkV = 20, LightU = 8, LightV = 54;

struct Surfaces {
    int body, glass, trim;
};

bool SingleSeater(const CarShape& s) {
    return s.halfWidth < 0.6f;
}

bool TwoWheeler(const CarShape& s) {
    return s.halfWidth < 0.35f;
}

Surfaces AddSurfaces(ModelBuilder& b, const CarShape& s, int skin) {
    float half = s.length / 2;
    return {b.AddSurface("M1body", skin, half, s.roofHeight ? s.roofHeight : 1.0f),
            b.AddSurface("glass", skin, half, 1, DarkU, DarkV),
            b.AddSurface("trim", skin, half, 1, DarkU, DarkV)};
}

// One cross-section of the lower body at y: foot, shoulder and top edge.
struct Station {
    int foot, shoulder, top;
};

Station AddStation(ModelBuilder& b, float y, float bottom, float top, float halfWidth) {
    float shoulder = bottom + 0.6f * (top - bottom);
    return {b.Point({halfWidth - 0.08f, y, bottom}), b.Point({halfWidth, y, shoulder}),
            b.Point({halfWidth - 0.12f, y, top})};
}

// The cabin: windscreen, roof and rear window across the car, side windows;
// an open car gets its low screen only.
void AddCabin(ModelBuilder& b, const CarShape& s, const Surfaces& surf, int level) {
    float footWidth = s.halfWidth - 0.12f - s.cabinInset;
    int front = b.Point({footWidth, s.screenBase, s.bonnetHeight});
    if (s.roofHeight == 0) {
        int top = b.Point({footWidth - 0.05f, s.screenBase - 0.25f, s.bonnetHeight + 0.28f});
        b.Centre({0, s.screenBase - 1, s.bonnetHeight});
        b.Use(surf.glass, level);
        b.SpanQuad(front, top);
        return;
    }
    float roofWidth = footWidth - s.roofInset;
    int rear = b.Point({footWidth, s.cabinRear, s.tailHeight});
    int roofFront = b.Point({roofWidth, s.roofFront, s.roofHeight});
    int roofRear = b.Point({roofWidth, s.roofRear, s.roofHeight});
    b.Centre({0, (s.screenBase + s.cabinRear) / 2, (s.bonnetHeight + s.roofHeight) / 2});
    b.Use(surf.glass, level);
    b.SpanQuad(front, roofFront);
    b.SpanQuad(roofRear, rear);
    b.SideQuad(front, rear, roofRear, roofFront);
    b.Use(surf.body, level);
    b.SpanQuad(roofFront, roofRear);
}

// The hull shape: three sections (nose, windscreen foot, tail) of two points
// each, and the cabin: 12 points, 20 faces, and 8 points, 10 faces for a
// closed cabin, counting mirror copies.
void AddSimpleShape(ModelBuilder& b, const CarShape& s, const Surfaces& surf, int level) {
    float half = s.length / 2;
    const float ys[3] = {half, s.screenBase, -half};
    const float bottoms[3] = {s.clearance + 0.10f, s.clearance, s.clearance + 0.12f};
    const float tops[3] = {s.noseHeight, s.bonnetHeight, s.tailHeight - 0.06f};
    int foot[3], top[3];
    for (int i = 0; i < 3; ++i) {
        foot[i] = b.Point({s.halfWidth - 0.06f, ys[i], bottoms[i]});
        top[i] = b.Point({s.halfWidth, ys[i], tops[i]});
    }
    b.Centre({0, 0, (s.clearance + s.bonnetHeight) / 2});
    b.Use(surf.body, level);
    for (int i = 0; i < 2; ++i) {
        b.SideQuad(foot[i], foot[i + 1], top[i + 1], top[i]);
        b.SpanQuad(top[i], top[i + 1]);
        b.SpanQuad(foot[i], foot[i + 1]);
    }
    b.SpanQuad(foot[0], top[0]);
    b.SpanQuad(foot[2], top[2]);
    AddCabin(b, s, surf, level);
}

// A lamp: a small face standing just off the front (+1) or rear (-1) face.
void AddLamp(ModelBuilder& b, int part, float y, float direction, float x0, float x1, float z0,
             float z1) {
    float face = y + direction * 0.006f;
    b.Centre({0, y - direction, (z0 + z1) / 2});
    b.Use(part, 0);
    b.SideQuad(b.Point({x0, face, z0}), b.Point({x1, face, z0}), b.Point({x1, face, z1}),
               b.Point({x0, face, z1}));
}

// Road and touring cars have head, indicator, brake and reverse lamps; a
// single-seater has one rain light in the middle of its tail.
void AddLamps(ModelBuilder& b, const CarShape& s, int skin) {
    float half = s.length / 2, w = s.halfWidth - 0.10f;
    auto lamp = [&](const char* name) { return b.AddSurface(name, skin, half, 1, LightU, LightV); };
    float front = s.noseHeight, rear = s.tailHeight - 0.10f;
    if (s.halfWidth < 0.6f) {
        b.Centre({0, 0, rear});
        b.Use(lamp("l_brk"), 0);
        b.SpanQuad(b.Point({0.06f, -half - 0.006f, rear - 0.10f}),
                   b.Point({0.06f, -half - 0.006f, rear - 0.02f}));
        return;
    }
    AddLamp(b, lamp("l_head"), half, 1, w - 0.42f, w - 0.16f, front - 0.15f, front - 0.04f);
    AddLamp(b, lamp("l_find"), half, 1, w - 0.14f, w - 0.06f, front - 0.15f, front - 0.04f);
    AddLamp(b, lamp("l_brk"), -half, -1, w - 0.40f, w - 0.16f, rear - 0.14f, rear - 0.03f);
    AddLamp(b, lamp("l_rind"), -half, -1, w - 0.14f, w - 0.06f, rear - 0.14f, rear - 0.03f);
    AddLamp(b, lamp("l_rev"), -half, -1, 0.22f, 0.34f, rear - 0.26f, rear - 0.18f);
}

// The detailed body: six sections with a shoulder line, the cabin and lamps.
void AddDetailedShape(ModelBuilder& b, const CarShape& s, const Surfaces& surf, int skin) {
    float half = s.length / 2, deck = s.tailHeight;
    const float ys[6] = {half, half - 0.35f, s.screenBase, s.cabinRear, (s.cabinRear - half) / 2,
                         -half};
    const float bottoms[6] = {s.clearance + 0.10f, s.clearance, s.clearance,
                              s.clearance,         s.clearance, s.clearance + 0.12f};
    const float tops[6] = {s.noseHeight, s.noseHeight + 0.08f, s.bonnetHeight, deck,
                           deck,         deck - 0.08f};
    Station st[6];
    for (int i = 0; i < 6; ++i) {
        float w = (i == 0 || i == 5) ? s.halfWidth - 0.06f : s.halfWidth;
        st[i] = AddStation(b, ys[i], bottoms[i], tops[i], w);
    }
    b.Centre({0, 0, (s.clearance + s.bonnetHeight) / 2});
    for (int i = 0; i < 5; ++i) {
        b.Use(surf.trim, 0);
        b.SideQuad(st[i].foot, st[i + 1].foot, st[i + 1].shoulder, st[i].shoulder);
        b.SpanQuad(st[i].foot, st[i + 1].foot);
        b.Use(surf.body, 0);
        b.SideQuad(st[i].shoulder, st[i + 1].shoulder, st[i + 1].top, st[i].top);
        // The cabin between the windscreen foot and the rear window is open
        // at the top: the interior shows through the glass and the driver
        // sees his dashboard.
        if (i != 2 || TwoWheeler(s)) b.SpanQuad(st[i].top, st[i + 1].top);
    }
    b.SpanFan({st[0].foot, st[0].shoulder, st[0].top});
    b.SpanFan({st[5].foot, st[5].shoulder, st[5].top});
    AddCabin(b, s, surf, 0);
    AddLamps(b, s, skin);
}

// A box around the sub-object's origin, symmetric across x = 0.
void AddBox(ModelBuilder& b, int part, Point3 half) {
    int p[8];
    for (int i = 0; i < 8; ++i)
        p[i] = b.Point({half.x, i & 1 ? half.y : -half.y, i & 2 ? half.z : -half.z});
    b.Centre({0, 0, 0});
    b.Use(part, 0);
    b.SideQuad(p[0], p[1], p[3], p[2]);
    b.SpanQuad(p[0], p[1]);
    b.SpanQuad(p[2], p[3]);
    b.SpanQuad(p[0], p[2]);
    b.SpanQuad(p[1], p[3]);
}

void MakeMirror(Object3D& o, const CarShape& s) {
    ModelBuilder b(o, "mirror", 1);
    o.kind = 1;
    o.flags |= ObjectAlsoMirrored;
    o.farDistance[0] = 120 << 16;
    o.offset = {Fixed(s.halfWidth - 0.02f), Fixed(s.screenBase - 0.10f),
                Fixed(s.bonnetHeight + 0.10f)};
    int skin = b.AddTexture("DEFAULT", true);
    int housing = b.AddSurface("M1mirror", skin, 0.1f, 0.1f);
    int glass = b.AddSurface("mirror", b.AddTexture("s_mirr", false), 0.1f, 0.1f);
    // The glass shows the middle band of the mirror picture (its rear view
    // runs right to left), the same way round on both sides of the car.
    Object3DMapping& view = o.mappings[o.partTable.parts[size_t(glass)].mapping];
    view.projection = 1; // u from -x, v from z
    view.uStart = Fixed(-0.06);
    view.uEnd = Fixed(0.06);
    view.vStart = Fixed(-0.07);
    view.vEnd = Fixed(0.07);
    AddBox(b, housing, {0.07f, 0.03f, 0.045f});
    // The glass faces backwards, just behind the housing.
    b.Centre({0, 1, 0});
    b.Use(glass, 0);
    b.SpanQuad(b.Point({0.06f, -0.032f, -0.035f}), b.Point({0.06f, -0.032f, 0.035f}));
    b.Finish();
}

// The rear number plate, just behind the tail: the plate texture's band of
// the car's plate slot across it, the text the right way round.
void MakePlate(Object3D& o, const CarShape& s) {
    ModelBuilder b(o, "plate", 1);
    o.farDistance[0] = 60 << 16;
    const float y = -s.length / 2 - 0.01f, low = s.clearance + 0.16f, high = low + 0.12f;
    int plate = b.AddSurface("plate", b.AddTexture("s_plate", false), 0.26f, 0.12f);
    Object3DMapping& band = o.mappings[o.partTable.parts[size_t(plate)].mapping];
    band.projection = 2; // u from x: read from behind
    band.uStart = Fixed(-0.26);
    band.uEnd = Fixed(0.26);
    band.vStart = Fixed(low);
    band.vEnd = Fixed(high);
    b.Centre({0, 0, (low + high) / 2});
    b.Use(plate, 0);
    b.SpanQuad(b.Point({0.26f, y, low}), b.Point({0.26f, y, high}));
    b.Finish();
}

void MakeWing(Object3D& o, const CarShape& s, bool rear) {
    ModelBuilder b(o, rear ? "rwing" : "fwing", 1);
    o.kind = rear ? 6 : 7;
    o.farDistance[0] = 250 << 16;
    float half = s.length / 2;
    o.offset = rear ? FixedVector{0, Fixed(-half + 0.20f), Fixed(s.tailHeight + 0.28f)}
                    : FixedVector{0, Fixed(half - 0.10f), Fixed(s.clearance + 0.04f)};
    int skin = b.AddTexture("DEFAULT", true);
    int surface = b.AddSurface("M2wing", skin, 0.2f, 0.1f);
    float span = rear ? std::max(s.halfWidth - 0.10f, 0.45f) : s.halfWidth + 0.30f;
    AddBox(b, surface, {span, rear ? 0.14f : 0.18f, 0.012f});
    b.Finish();
}

void MakeBody(Object3D& o, const CarShape& s) {
    ModelBuilder b(o, "body", 2);
    o.farDistance[0] = 60 << 16;
    o.farDistance[1] = 1000 << 16;
    int skin = b.AddTexture("DEFAULT", true);
    Surfaces surf = AddSurfaces(b, s, skin);
    AddDetailedShape(b, s, surf, skin);
    AddSimpleShape(b, s, surf, 1);
    b.Finish();
    o.subObjects.emplace_back();
    MakeMirror(o.subObjects.back(), s);
    o.subObjects.emplace_back();
    MakePlate(o.subObjects.back(), s);
    if (s.wings & 1) {
        o.subObjects.emplace_back();
        MakeWing(o.subObjects.back(), s, true);
    }
    if (s.wings & 2) {
        o.subObjects.emplace_back();
        MakeWing(o.subObjects.back(), s, false);
    }
}

// A box from low to high corner, all at x > 0, drawn on both sides.
void AddSideBox(ModelBuilder& b, int part, Point3 low, Point3 high) {
    int p[8];
    for (int i = 0; i < 8; ++i)
        p[i] = b.Point({i & 4 ? high.x : low.x, i & 1 ? high.y : low.y, i & 2 ? high.z : low.z});
    b.Centre({(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2});
    b.Use(part, 0);
    b.SideQuad(p[0], p[1], p[3], p[2]);
    b.SideQuad(p[4], p[5], p[7], p[6]);
    b.SideQuad(p[0], p[1], p[5], p[4]);
    b.SideQuad(p[2], p[3], p[7], p[6]);
    b.SideQuad(p[0], p[2], p[6], p[4]);
    b.SideQuad(p[1], p[3], p[7], p[5]);
}

// Dashboard across the cabin with the clock before the driver (x < 0), and
// the seats about a metre behind it. The clock stands in a hood on top of
// the dashboard, in the driver's view over and through the steering wheel.
// The cabin is lined inside (floor, sides and the wall behind the seats), so
// that the road does not show through the body from the driver's seat.
void MakeInterior(Object3D& o, const CarShape& s) {
    ModelBuilder b(o, "interior", 1);
    o.farDistance[0] = 120 << 16;
    float inside = s.halfWidth - 0.2f - s.cabinInset;
    float originZ = s.bonnetHeight - 0.12f;
    o.offset = {0, Fixed(s.screenBase - 0.25f), Fixed(originZ)};
    int skin = b.AddTexture("DEFAULT", true);
    int dash = b.AddSurface("dash", skin, 0.5f, 0.5f, DarkU, DarkV);
    // Before the driver: at x = -0.36 beside a seat, in the middle of a
    // single seat.
    const bool centred = SingleSeater(s);
    float back = -0.126f, x0 = centred ? -0.11f : 0.25f, x1 = x0 + 0.22f;
    // The clock's face spans some 8 to 19 degrees below the driver's eye.
    const float eyeZ = (SingleSeater(s) ? 0.10f : 0.28f) + DriverEyeHeight;
    const float clockHigh = eyeZ - 0.10f - originZ, clockLow = clockHigh - 0.15f;
    // The clock faces the driver on the seat's side (the mirror copies at -x).
    // The dashboards keep their instruments in the upper part of their
    // picture: the face shows its top 60 %.
    int clock = b.AddFrontSurface("clock", b.AddTexture("s_clock", false), -x1, -x0,
                                  clockHigh - (clockHigh - clockLow) / 0.6f, clockHigh);
    AddBox(b, dash, {inside, 0.12f, 0.10f});
    AddSideBox(b, dash, {centred ? 0 : x0 - 0.02f, back + 0.004f, 0.10f},
               {x1 + 0.02f, 0.02f, clockHigh + 0.02f});
    b.Centre({0, 1, 0});
    b.Use(clock, 0);
    if (centred)
        b.SpanQuad(b.Point({x1, back, clockLow}), b.Point({x1, back, clockHigh}));
    else
        b.OneSideQuad(b.Point({x1, back, clockLow}), b.Point({x0, back, clockLow}),
                      b.Point({x0, back, clockHigh}), b.Point({x1, back, clockHigh}));
    // The seats: a cushion under the driver's seat point and a back behind
    // it (y relative to the interior's origin).
    float floor = s.clearance + 0.10f - originZ;
    const float seatTop = eyeZ - DriverEyeHeight - 0.02f - originZ;
    const float seatY = DriverSeatY(s.model) - (s.screenBase - 0.25f);
    const float backTop = seatTop + 0.55f;
    const float seatX = SingleSeater(s) ? 0.2f : std::min(0.58f, inside);
    AddSideBox(b, dash, {SingleSeater(s) ? 0.0f : 0.18f, seatY - 0.20f, floor},
               {seatX, seatY + 0.20f, seatTop});
    AddSideBox(b, dash, {SingleSeater(s) ? 0.0f : 0.18f, seatY - 0.36f, floor},
               {seatX, seatY - 0.20f, backTop});
    // The lining, facing into the cabin: from the dashboard to the foot of
    // the rear window (y relative to the interior's origin), up to the body's
    // shoulder line.
    const float front = -0.12f, rear = s.cabinRear - (s.screenBase - 0.25f);
    const float side = s.halfWidth - 0.05f,
                wall = s.clearance + 0.6f * (s.bonnetHeight - s.clearance) - originZ + 0.1f;
    b.Use(dash, 0);
    if (TwoWheeler(s)) return b.Finish();
    b.Centre({0, (front + rear) / 2, floor - 1});
    b.SpanQuad(b.Point({side, front, floor}), b.Point({side, rear, floor}));
    b.Centre({side + 1, (front + rear) / 2, floor});
    b.SideQuad(b.Point({side, front, floor}), b.Point({side, rear, floor}),
               b.Point({side, rear, wall}), b.Point({side, front, wall}));
    b.Centre({0, rear - 1, floor});
    b.SpanQuad(b.Point({side, rear, floor}), b.Point({side, rear, wall}));
    b.Finish();
}

// One wheel at x > 0 (drawn on both sides): an eight-sided tyre with a rim
// face outside.
void AddWheel(ModelBuilder& b, int tyre, int rim, float x, float y, float radius, float width) {
    int inner[8], outer[8];
    for (int i = 0; i < 8; ++i) {
        float a = float(i) * 3.14159265f / 4 + 3.14159265f / 8;
        float wy = y + radius * std::cos(a), wz = radius + radius * std::sin(a);
        inner[i] = b.Point({x - width / 2, wy, wz});
        outer[i] = b.Point({x + width / 2, wy, wz});
    }
    b.Centre({x, y, radius});
    b.Use(tyre, 0);
    for (int i = 0; i < 8; ++i) {
        int j = (i + 1) % 8;
        b.SideQuad(inner[i], inner[j], outer[j], outer[i]);
    }
    for (int i = 1; i < 7; ++i) b.SideTriangle(inner[0], inner[i], inner[i + 1]);
    b.Use(rim, 0);
    for (int i = 1; i < 7; ++i) b.SideTriangle(outer[0], outer[i], outer[i + 1]);
}

// The four wheels, at a wheelbase of 60 % of the length.
void MakeWheels(Object3D& o, const CarShape& s) {
    ModelBuilder b(o, "wheels", 1);
    o.farDistance[0] = 1000 << 16;
    int skin = b.AddTexture("DEFAULT", true);
    int tyre = b.AddSurface("tyre", skin, 0.4f, 0.6f, DarkU, DarkV);
    int rim = b.AddSurface("M2rim", skin, 0.4f, 0.6f, LightU, LightV);
    float radius = SingleSeater(s) ? 0.33f : 0.30f, width = SingleSeater(s) ? 0.30f : 0.20f;
    float x = SingleSeater(s) ? s.halfWidth + 0.38f : s.halfWidth - 0.06f;
    if (TwoWheeler(s)) width = 0.16f, x = width / 2; // the two halves make one wheel
    float axle = s.length * 0.3f;
    AddWheel(b, tyre, rim, x, axle, radius, width);
    AddWheel(b, tyre, rim, x, -axle, radius, width);
    b.Finish();
}

// The steering wheel: a rim of twelve sides with a spoke across, so that the
// clock shows through it.
void MakeSteeringWheel(Object3D& o, const CarShape& s) {
    ModelBuilder b(o, "steer", 1);
    o.kind = 2;
    o.objectClass = ClassOtherSide;
    o.farDistance[0] = 60 << 16;
    float x = SingleSeater(s) ? 0 : -0.37f;
    // Its rim's top stays below the driver's line of sight to the clock.
    const float eyeZ = (SingleSeater(s) ? 0.10f : 0.28f) + DriverEyeHeight;
    o.offset = {Fixed(x), Fixed(DriverSeatY(s.model) + 0.47f), Fixed(eyeZ - 0.36f)};
    int skin = b.AddTexture("DEFAULT", true);
    int wheel = b.AddSurface("wheel", skin, 0.2f, 0.2f, DarkU, DarkV);
    // Lying flat, its column upright: the drawing tilts it towards the driver.
    constexpr int Sides = 6; // per half, from the bottom (-y) round to the top
    constexpr float Radius = 0.17f, Thick = 0.018f;
    int in[Sides + 1][2], out[Sides + 1][2];
    for (int k = 0; k <= Sides; ++k) {
        const float a = -1.5707963f + 3.14159265f * float(k) / Sides;
        const float c = std::max(std::cos(a), 0.0f), sn = std::sin(a);
        for (int h = 0; h < 2; ++h) {
            const float z = h ? Thick : -Thick;
            in[k][h] = b.Point({(Radius - Thick) * c, (Radius - Thick) * sn, z});
            out[k][h] = b.Point({(Radius + Thick) * c, (Radius + Thick) * sn, z});
        }
    }
    b.Use(wheel, 0);
    for (int k = 0; k < Sides; ++k) {
        const float a = -1.5707963f + 3.14159265f * (float(k) + 0.5f) / Sides;
        b.Centre({Radius * std::cos(a), Radius * std::sin(a), 0});
        b.SideQuad(in[k][1], in[k + 1][1], out[k + 1][1], out[k][1]);
        b.SideQuad(in[k][0], in[k + 1][0], out[k + 1][0], out[k][0]);
        b.SideQuad(out[k][0], out[k + 1][0], out[k + 1][1], out[k][1]);
        b.SideQuad(in[k][0], in[k + 1][0], in[k + 1][1], in[k][1]);
    }
    AddBox(b, wheel, {Radius - Thick, 0.025f, 0.012f});
    b.Finish();
}

Object3D MakeCarModel(const CarShape& s) {
    Object3D model;
    ModelBuilder b(model, s.model, 1);
    model.farDistance[0] = 1000 << 16;
    Surfaces surf = AddSurfaces(b, s, b.AddTexture("DEFAULT", true));
    AddSimpleShape(b, s, surf, 0);
    b.Finish();
    model.subObjects.resize(4);
    MakeBody(model.subObjects[0], s);
    MakeInterior(model.subObjects[1], s);
    MakeSteeringWheel(model.subObjects[2], s);
    MakeWheels(model.subObjects[3], s);
    return model;
}

} // namespace

float DriverSeatY(const char* model) {
    for (const CarShape& shape : Shapes)
        if (std::strcmp(shape.model, model) == 0) return shape.screenBase - 1.05f;
    return 0;
}

bool WriteCarModels() {
    for (const CarShape& shape : Shapes) {
        std::string path = std::string("data\\veh\\") + shape.model + ".vob";
        Object3D model = MakeCarModel(shape);
        Object3D check;
        InitObject3D(&check);
        if (!SaveObjectFile(&model, nullptr, path.c_str()) ||
            !LoadObjectFile(&check, nullptr, path.c_str(), 1, shape.model)) {
            fprintf(stderr, "tvn_databuilder: cannot write %s\n", path.c_str());
            return false;
        }
    }
    return true;
}
