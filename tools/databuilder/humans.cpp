#include "humans.h"

#include "model_builder.h"

#include "core/base/tagged_stream.h"
#include "presentation/humans.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

struct BlockShape {
    Point3 centre; ///< the right-hand copy of a mirrored pair
    Point3 half;
    bool mirrored;
};

// Seated, facing +y, the seat point at the origin. The head first, then the
// neck below it (the pose code turns these two for the look).
const BlockShape Blocks[] = {
    {{0, -0.05f, 0.80f}, {0.09f, 0.11f, 0.12f}, false},     // head
    {{0, -0.06f, 0.65f}, {0.05f, 0.05f, 0.05f}, false},     // neck
    {{0, -0.09f, 0.46f}, {0.17f, 0.11f, 0.14f}, false},     // chest
    {{0, -0.07f, 0.24f}, {0.15f, 0.10f, 0.08f}, false},     // belly
    {{0, -0.03f, 0.08f}, {0.16f, 0.12f, 0.07f}, false},     // pelvis
    {{0.10f, -0.09f, 0.60f}, {0.05f, 0.06f, 0.03f}, true},  // collar
    {{0.21f, -0.08f, 0.55f}, {0.06f, 0.07f, 0.06f}, true},  // shoulder
    {{0.23f, 0.05f, 0.50f}, {0.045f, 0.10f, 0.045f}, true}, // upper arm
    {{0.23f, 0.17f, 0.49f}, {0.04f, 0.03f, 0.04f}, true},   // elbow
    {{0.22f, 0.28f, 0.50f}, {0.038f, 0.09f, 0.038f}, true}, // forearm
    {{0.20f, 0.40f, 0.52f}, {0.035f, 0.04f, 0.045f}, true}, // hand
    {{0.18f, 0.44f, 0.56f}, {0.03f, 0.02f, 0.025f}, true},  // fingers
    {{0.09f, 0.00f, 0.08f}, {0.07f, 0.08f, 0.07f}, true},   // hip
    {{0.10f, 0.22f, 0.12f}, {0.07f, 0.16f, 0.07f}, true},   // thigh
    {{0.10f, 0.41f, 0.13f}, {0.06f, 0.04f, 0.06f}, true},   // knee
    {{0.10f, 0.52f, 0.06f}, {0.05f, 0.09f, 0.07f}, true},   // shin
    {{0.10f, 0.64f, 0.02f}, {0.045f, 0.06f, 0.05f}, true},  // foot
    {{0.10f, 0.72f, 0.02f}, {0.04f, 0.03f, 0.035f}, true},  // toes
};
constexpr int BlockCount = int(sizeof Blocks / sizeof Blocks[0]);
// How much of the steering turn each block follows (the arms hold the wheel).
float SteerShare(int block) {
    switch (block) {
    case 7:
        return 0.35f;
    case 8:
        return 0.6f;
    case 9:
    case 10:
    case 11:
        return 1.0f;
    default:
        return 0;
    }
}
// The steering wheel's centre (y, z) and the turn at full lock.
constexpr float WheelY = 0.46f, WheelZ = 0.50f;
constexpr float FullTurn = 1.4f; ///< radians
constexpr int SteerFrames = 11;

constexpr FixedTransform Unturned = {{{{65536, 0, 0}, {0, 65536, 0}, {0, 0, 65536}}}, {0, 0, 0}};

// The rest states of the rig blocks, mirrored copies following their block.
std::vector<FixedTransform> RestStates() {
    std::vector<FixedTransform> out;
    for (const BlockShape& b : Blocks) {
        for (int copy = 0; copy < (b.mirrored ? 2 : 1); ++copy) {
            FixedTransform t = Unturned;
            t.t = {Fixed(copy ? -b.centre.x : b.centre.x), Fixed(b.centre.y), Fixed(b.centre.z)};
            out.push_back(t);
        }
    }
    return out;
}

// The rest pose with the arms turned about the steering column by angle
// (positive: the wheel's top goes to the right).
std::vector<FixedTransform> SteerStates(float angle) {
    std::vector<FixedTransform> out = RestStates();
    int rig = 0;
    for (int i = 0; i < BlockCount; ++i) {
        for (int copy = 0; copy < (Blocks[i].mirrored ? 2 : 1); ++copy, ++rig) {
            const float a = angle * SteerShare(i);
            if (a == 0) continue;
            const float c = std::cos(a), s = std::sin(a);
            FixedTransform& t = out[size_t(rig)];
            // About the y axis through the wheel centre: x' = c x + s z, z' = -s x + c z.
            const double x = t.t.x / 65536.0, z = t.t.z / 65536.0 - WheelZ;
            t.t.x = Fixed(c * x + s * z);
            t.t.z = Fixed(-s * x + c * z + WheelZ);
            t.m.m[0][0] = Fixed(c);
            t.m.m[0][2] = Fixed(s);
            t.m.m[2][0] = Fixed(-s);
            t.m.m[2][2] = Fixed(c);
        }
    }
    return out;
}

// Standing, the figure's origin stays the seat point: the feet stand 0.45 m
// below it, on the ground of a figure placed at seat height.
constexpr float StandLift = 0.225f; ///< metres the standing body is raised over the seat
constexpr float QuarterTurn = 1.5707963f;

// A block's place in a standing pose, for the right-hand copy: its centre,
// and its turn about the x axis (a quarter turn down hangs a limb that
// reaches forward when seated) and then about the z axis. The left-hand copy
// takes it mirrored across x = 0.
struct BlockPlace {
    Point3 centre;
    float turnX, turnZ; ///< radians
};

// The standing figure, arms hanging. The spine, collar, shoulders and hips
// keep their seated places raised by StandLift.
BlockPlace StandingPlace(int block) {
    const Point3 c = Blocks[block].centre;
    const float lift = StandLift;
    switch (block) {
    case 7: // the arm hangs from the shoulder, its parts end to end
        return {{c.x, -0.08f, 0.39f + lift}, -QuarterTurn, 0};
    case 8:
        return {{c.x, -0.08f, 0.26f + lift}, -QuarterTurn, 0};
    case 9:
        return {{c.x, -0.08f, 0.14f + lift}, -QuarterTurn, 0};
    case 10:
        return {{c.x, -0.08f, 0.01f + lift}, -QuarterTurn, 0};
    case 11:
        return {{c.x, -0.08f, -0.05f + lift}, -QuarterTurn, 0};
    case 13: // the leg straight down from the hip, the foot flat on the ground
        return {{c.x, 0, -0.15f + lift}, -QuarterTurn, 0};
    case 14:
        return {{c.x, 0, -0.35f + lift}, -QuarterTurn, 0};
    case 15:
        return {{c.x, 0, -0.48f + lift}, -QuarterTurn, 0};
    case 16:
        return {{c.x, 0.03f, -0.62f + lift}, 0, 0};
    case 17:
        return {{c.x, 0.12f, -0.64f + lift}, 0, 0};
    default:
        return {{c.x, c.y, c.z + lift}, 0, 0};
    }
}

// The arm's parts (blocks 7 to 11) stretched out sideways at shoulder
// height, or raised straight up over the shoulder.
BlockPlace ArmPlace(int block, bool raised) {
    static constexpr float Along[5] = {0.10f, 0.23f, 0.35f, 0.48f, 0.54f}; ///< from the shoulder
    const float d = Along[block - 7];
    if (raised) return {{Blocks[block].centre.x, -0.08f, 0.61f + d + StandLift}, QuarterTurn, 0};
    return {{0.27f + d, -0.08f, 0.55f + StandLift}, 0, -QuarterTurn};
}

FixedTransform PlaceTransform(const BlockPlace& p, bool left) {
    const float sign = left ? -1.0f : 1.0f;
    const float cx = std::cos(p.turnX), sx = std::sin(p.turnX);
    const float cz = std::cos(sign * p.turnZ), sz = std::sin(sign * p.turnZ);
    // About z after about x: Rz Rx.
    const float m[3][3] = {{cz, -sz * cx, sz * sx}, {sz, cz * cx, -cz * sx}, {0, sx, cx}};
    FixedTransform t;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) t.m.m[r][c] = Fixed(m[r][c]);
    t.t = {Fixed(sign * p.centre.x), Fixed(p.centre.y), Fixed(p.centre.z)};
    return t;
}

// Which arms leave the hanging pose, and for what.
enum class Arms { Down, PointLeft, PointRight, Raised };

// The standing figure's rig blocks, mirrored copies following their block.
std::vector<FixedTransform> StandingStates(Arms arms) {
    std::vector<FixedTransform> out;
    for (int i = 0; i < BlockCount; ++i)
        for (int copy = 0; copy < (Blocks[i].mirrored ? 2 : 1); ++copy) {
            const bool left = copy == 1, arm = i >= 7 && i <= 11;
            const bool moved = arm && (arms == Arms::Raised || (arms == Arms::PointLeft && left) ||
                                       (arms == Arms::PointRight && !left));
            const BlockPlace place = moved ? ArmPlace(i, arms == Arms::Raised) : StandingPlace(i);
            out.push_back(PlaceTransform(place, left));
        }
    return out;
}

void OneFrame(Animation& a, const std::vector<FixedTransform>& states, float time) {
    AnimationFrame f;
    f.time = time;
    f.transforms = states;
    a.frames.push_back(std::move(f));
}

// A limb block as a rounded, tapered rod along its longest side: eight
// sides round, full between 30 % and 70 % of its length, narrowing to 85 %
// at its far end (+ along the axis) and rounded off at both ends.
void AddLimb(ModelBuilder& b, const BlockShape& s) {
    const float half[3] = {s.half.x, s.half.y, s.half.z};
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (half[k] > half[axis]) axis = k;
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    constexpr int Sides = 8, Rings = 4;
    const float along[Rings] = {-1, -0.6f, 0.6f, 1}, widths[Rings] = {0.6f, 1.05f, 0.95f, 0.5f};
    const float centre[3] = {s.centre.x, s.centre.y, s.centre.z};
    auto point = [&](float t, float w, float angle) {
        float p[3] = {centre[0], centre[1], centre[2]};
        p[axis] += t * half[axis];
        p[u] += w * half[u] * std::cos(angle);
        p[v] += w * half[v] * std::sin(angle);
        return b.Point({p[0], p[1], p[2]});
    };
    int ring[Rings][Sides];
    for (int r = 0; r < Rings; ++r)
        for (int k = 0; k < Sides; ++k)
            ring[r][k] = point(along[r], widths[r], 6.2831853f * (float(k) + 0.5f) / Sides);
    b.Centre(s.centre);
    for (int r = 0; r + 1 < Rings; ++r)
        for (int k = 0; k < Sides; ++k) {
            const int n = (k + 1) % Sides;
            b.SideQuad(ring[r][k], ring[r][n], ring[r + 1][n], ring[r + 1][k]);
        }
    const int ends[2] = {point(-1.08f, 0, 0), point(1.08f, 0, 0)};
    for (int k = 0; k < Sides; ++k) {
        const int n = (k + 1) % Sides;
        b.SideTriangle(ends[0], ring[0][k], ring[0][n]);
        b.SideTriangle(ends[1], ring[Rings - 1][k], ring[Rings - 1][n]);
    }
}

// One shape per block, its points following the block's bone: a box for the
// blocks on the middle line, a rounded rod for the limbs.
void AddBox(ModelBuilder& b, Object3D& o, const BlockShape& s, int bone) {
    const size_t first = o.points.size();
    const Point3 c = s.centre, h = s.half;
    b.Centre(c);
    if (s.mirrored) {
        AddLimb(b, s);
    } else {
        const int p0 = b.Point({h.x, c.y - h.y, c.z - h.z});
        const int p1 = b.Point({h.x, c.y + h.y, c.z - h.z});
        const int p2 = b.Point({h.x, c.y + h.y, c.z + h.z});
        const int p3 = b.Point({h.x, c.y - h.y, c.z + h.z});
        b.SideQuad(p0, p1, p2, p3);
        b.SpanQuad(p0, p1);
        b.SpanQuad(p1, p2);
        b.SpanQuad(p2, p3);
        b.SpanQuad(p3, p0);
    }
    for (size_t i = first; i < o.points.size(); ++i) o.points[i].bone = uint8_t(bone);
}

Object3D MakeBodyPart() {
    Object3D o;
    ModelBuilder b(o, "driver", 1);
    const int suit = b.AddSurface("suit", b.AddTexture("suit", false), 0.5f, 1.0f);
    b.Use(suit, 0);
    for (int i = 0; i < BlockCount; ++i) AddBox(b, o, Blocks[i], i);
    b.Finish();
    o.farDistance[0] = 300 << 16; // people beside the track are drawn up to 300 m
    return o;
}

// A rounded shell about the origin (the head block's centre), open at the neck.
Object3D MakeHelmet() {
    Object3D o;
    ModelBuilder b(o, "helmet", 1);
    const int skin = b.AddTexture("DEFAULT", true);
    const int shell = b.AddSurface("M1helmet", skin, 0.15f, 0.3f);
    b.Use(shell, 0);
    b.Centre({0, 0, 0});
    constexpr int Rings = 4, Sides = 4; // quarter circles per side of x = 0
    int grid[Rings + 1][Sides + 1];
    for (int r = 0; r <= Rings; ++r) {
        const float up = -0.35f + 1.9f * float(r) / Rings; // from below the jaw over the top
        for (int k = 0; k <= Sides; ++k) {
            const float around = 3.14159265f * float(k) / Sides; // front to back
            const float ring = std::cos(up * 0.5f * 3.14159265f * 0.5f);
            float x = 0.13f * std::sin(around) * std::max(0.0f, ring);
            if (x < 0.001f) x = 0;
            // Stored upside down and back to front: the drawing turns the
            // head's transform half a turn about its first axis.
            grid[r][k] = b.Point({x, -0.15f * std::cos(around) * std::max(0.2f, ring),
                                  -(0.02f + 0.15f * std::sin(up * 0.5f * 3.14159265f * 0.5f))});
        }
    }
    for (int r = 0; r < Rings; ++r)
        for (int k = 0; k < Sides; ++k)
            b.SideQuad(grid[r][k], grid[r][k + 1], grid[r + 1][k + 1], grid[r + 1][k]);
    for (Object3DMaterial& m : o.materials) m.flags |= 1; // painted with the helmet skin
    b.Finish();
    return o;
}

// The pose records: standing (a marshal's or a crowd's), standing with the
// arms rising as far as the figure's pose value asks (a crowd's), pointing
// left and right (the marshals of a layout), and seated (the driver page's
// figure and a seated crowd's).
void AddBodyPoses(BodyModel& model) {
    auto pose = [&](const char* name, int32_t flags, Arms arms) -> AnimationPair& {
        AnimationPair& p = model.poses.emplace_back();
        p.flags = flags;
        std::snprintf(p.name, sizeof p.name, "%s", name);
        OneFrame(p.first, StandingStates(arms), 0);
        return p;
    };
    pose("stand", PoseStanding, Arms::Down);
    AnimationPair& cheer = pose("cheer", PoseStanding | AnimationPairHasSecond, Arms::Down);
    OneFrame(cheer.second, StandingStates(Arms::Raised), 0);
    // A figure's pose value over its size is about 0.5 in a crowd of the
    // default values: the arms rise a third to two thirds of the way.
    cheer.values[0] = 0.3f;
    cheer.values[1] = 0.7f;
    pose("point left", PosePointLeft, Arms::PointLeft);
    pose("point right", PosePointRight, Arms::PointRight);
    AnimationPair& sit = model.poses.emplace_back();
    sit.flags = PoseSeated;
    std::snprintf(sit.name, sizeof sit.name, "%s", "sit");
    OneFrame(sit.first, RestStates(), 0);
}

} // namespace

void MakeDriverBody(BodyModel& model) {
    model = BodyModel{};
    for (const BlockShape& s : Blocks) {
        BodyBlockDef d;
        d.flags = s.mirrored ? 1 : 0;
        d.half[0] = s.half.x;
        d.half[1] = s.half.y;
        d.half[2] = s.half.z;
        d.position[0] = Fixed(s.centre.x);
        d.position[1] = Fixed(s.centre.y);
        d.position[2] = Fixed(s.centre.z);
        d.colour[0] = 40;
        d.colour[1] = 60;
        d.colour[2] = 140;
        d.colour[3] = 255;
        model.blocks.push_back(d);
    }
    // Each block hangs from the one it touches: the spine from the pelvis,
    // the arms from the collar, the legs from the hip.
    const int parent[BlockCount] = {1, 2, 3, 4, 4, 2, 5, 6, 7, 8, 9, 10, 4, 12, 13, 14, 15, 16};
    for (int i = 0; i < BlockCount; ++i) {
        if (parent[i] == i) continue;
        BodyJointDef j;
        j.type = Blocks[i].mirrored ? 1 : 2;
        j.flags = Blocks[i].mirrored ? 1 : 0;
        const BlockShape& a = Blocks[parent[i]];
        const BlockShape& c = Blocks[i];
        j.position[0] = Fixed(c.mirrored ? (a.centre.x + c.centre.x) * 0.5f : 0);
        j.position[1] = Fixed((a.centre.y + c.centre.y) * 0.5f);
        j.position[2] = Fixed((a.centre.z + c.centre.z) * 0.5f);
        j.limit1 = 45;
        j.limit2 = 30;
        j.blockA = parent[i];
        j.blockB = i;
        model.joints.push_back(j);
    }
    Animation& steer = model.animations[0];
    steer.id = 1;
    for (int f = 0; f < SteerFrames; ++f) {
        const float lock = float(f) / float(SteerFrames - 1) * 2 - 1; // -1 .. 1
        OneFrame(steer, SteerStates(-lock * FullTurn), float(f));
    }
    OneFrame(model.animations[1], RestStates(), 0);
    model.animations[1].id = 2;
    AddBodyPoses(model);
}

bool WriteHumans() {
    BodyModel body;
    MakeDriverBody(body);
    Object3D part = MakeBodyPart();
    std::vector<uint8_t> bytes;
    TaggedStream s;
    CreateTaggedMemory(s, bytes, HumanFileMagic, HumanFileVersion);
    WriteInt(s, 1);
    // The selectable figure, the one crowds are made of and the one a
    // person shows; its size is its own.
    WriteInt(s, 1 | 2 | 4);
    WriteInt(s, 0);
    WriteFloat(s, 1.0f);
    WriteObject3D(&part, s, true);
    WriteInt(s, 1);
    WriteBodyModel(body, s);
    Object3D helmet = MakeHelmet();
    const bool ok = SaveTaggedMemory(s, HumanFilePath) &&
                    SaveObjectFile(&helmet, nullptr, "data\\hmn\\helmet.kqe");
    FreeObject3D(&part);
    FreeObject3D(&helmet);
    if (!ok) fprintf(stderr, "tvn_databuilder: cannot write the driver figure\n");
    return ok;
}
