// The moving scenery that the race clock drives: flag cloth blowing in the
// wind, wind rotors turning to it, and the slots a crowd's row fills. The
// cloth and the rotors catch up on the race steps since they were last drawn
// (at most four), so an object out of view costs nothing; every step is the
// same arithmetic on the same inputs, so a replay shows the same motion.
#include "world/track_object.h"
#include "world/track_world.h"
#include "world/world_drawing.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float Step = 0.01f;       ///< seconds
constexpr int MaxCatchUpSteps = 4;  ///< per drawn frame
constexpr float SlotSpacing = 0.8f; ///< metres of a crowd's row per figure

int GridIndex(int r, int c) {
    return r * ClothColumns + c;
}
// Cell centres are stored after all grid points. A cell is named by its higher row and column, so
// r and c start at 1 and cell (1, 1) is the first centre.
int CentreIndex(int r, int c) {
    return ClothGridPoints + (r - 1) * (ClothColumns - 1) + (c - 1);
}

struct Metres3 {
    float v[3];
};
// The vector from a to b. Subtracting in 64 bits avoids overflow for points at opposite ends of
// the fixed-point range.
Metres3 Difference(const ClothPoint& a, const ClothPoint& b) {
    return {{FixedToFloat(int64_t(b.position.x) - a.position.x),
             FixedToFloat(int64_t(b.position.y) - a.position.y),
             FixedToFloat(int64_t(b.position.z) - a.position.z)}};
}
void CrossScaled(const Metres3& a, const Metres3& b, float scale, float out[3]) {
    out[0] = (a.v[1] * b.v[2] - a.v[2] * b.v[1]) * scale;
    out[1] = (a.v[2] * b.v[0] - a.v[0] * b.v[2]) * scale;
    out[2] = (a.v[0] * b.v[1] - a.v[1] * b.v[0]) * scale;
}

int32_t Moved(int32_t p, float metres) {
    return int32_t(std::clamp<int64_t>(int64_t(p) + std::lround(double(metres) * 65536), INT32_MIN,
                                       INT32_MAX));
}

// Grid points and cell centres share one mass: a flag 2 wide and 1.6 high gives 0.1 for each.
float PointMass(const FlagObject& f) {
    return f.width * f.height / 32;
}

// Every point's normal: across the row's neighbours and down the column's
// (the point itself standing in at an edge), a cell centre's across its
// cell's diagonals.
void ClothNormals(FlagObject& f) {
    const float cw = f.width / (ClothColumns - 1), ch = f.height / (ClothRows - 1);
    for (int r = 0; r < ClothRows; ++r)
        for (int c = 0; c < ClothColumns; ++c) {
            // At an edge the difference spans one cell instead of two, and the scale below makes
            // up for it by leaving out the factor 0.5.
            const int left = std::max(c - 1, 0), right = std::min(c + 1, ClothColumns - 1);
            const int up = std::max(r - 1, 0), down = std::min(r + 1, ClothRows - 1);
            const Metres3 along =
                Difference(f.cloth[GridIndex(r, left)], f.cloth[GridIndex(r, right)]);
            const Metres3 across =
                Difference(f.cloth[GridIndex(up, c)], f.cloth[GridIndex(down, c)]);
            // Dividing by the cell area gives undeformed cloth a normal of length 1. Stretched
            // cloth gets a longer one and so catches more wind.
            const float scale =
                (right - left == 2 ? 0.5f : 1.0f) * (down - up == 2 ? 0.5f : 1.0f) / (ch * cw);
            CrossScaled(along, across, scale, f.cloth[GridIndex(r, c)].normal);
        }
    // A quarter of the squared diagonal, so the scale below comes to 1 / (cw * cw + ch * ch); an
    // undeformed square cell then gets a normal of length 1.
    const float halfDiagonal2 = (ch * ch + cw * cw) / 4;
    for (int r = 1; r < ClothRows; ++r)
        for (int c = 1; c < ClothColumns; ++c) {
            const Metres3 d1 =
                Difference(f.cloth[GridIndex(r - 1, c - 1)], f.cloth[GridIndex(r, c)]);
            const Metres3 d2 =
                Difference(f.cloth[GridIndex(r - 1, c)], f.cloth[GridIndex(r, c - 1)]);
            CrossScaled(d1, d2, 0.25f / halfDiagonal2, f.cloth[CentreIndex(r, c)].normal);
        }
}

// Links each point to its neighbour in the row and in the column, and each cell centre to its four
// corners. The diagonal links resist shearing, which the row and column links alone would allow.
void ClothSprings(FlagObject& f, float k) {
    const float cw = f.width / (ClothColumns - 1), ch = f.height / (ClothRows - 1);
    for (int r = 0; r < ClothRows; ++r)
        for (int c = 0; c + 1 < ClothColumns; ++c)
            ClothSpring(f.cloth[GridIndex(r, c)], f.cloth[GridIndex(r, c + 1)], cw, k);
    for (int c = 0; c < ClothColumns; ++c)
        for (int r = 0; r + 1 < ClothRows; ++r)
            ClothSpring(f.cloth[GridIndex(r, c)], f.cloth[GridIndex(r + 1, c)], ch, k);
    const float half = std::sqrt(ch * ch + cw * cw) / 2;
    for (int r = 1; r < ClothRows; ++r)
        for (int c = 1; c < ClothColumns; ++c) {
            ClothPoint& centre = f.cloth[CentreIndex(r, c)];
            ClothSpring(centre, f.cloth[GridIndex(r - 1, c - 1)], half, k);
            ClothSpring(centre, f.cloth[GridIndex(r - 1, c)], half, k);
            ClothSpring(centre, f.cloth[GridIndex(r, c - 1)], half, k);
            ClothSpring(centre, f.cloth[GridIndex(r, c)], half, k);
        }
}

} // namespace

// Hangs the cloth flat from its top height, stretched along x from the flag's position. Column 0
// is fixed, as the pole side, and everything else can move.
void ResetCloth(FlagObject& f) {
    const float cw = f.width / (ClothColumns - 1), ch = f.height / (ClothRows - 1);
    // Forces start out holding the weight because StepCloth adds springs on top of whatever is
    // there and refills the weight only after using it.
    const float weight = PointMass(f) * f.gravity;
    auto place = [&](ClothPoint& p, float across, float down, bool movable) {
        p.movable = movable ? 1 : 0;
        p.position = {Moved(f.x, across), f.y, ToFixed(double(f.topHeight) - down)};
        p.normal[0] = 0, p.normal[1] = -1, p.normal[2] = 0;
        p.velocity[0] = p.velocity[1] = p.velocity[2] = 0;
        p.force[0] = p.force[1] = 0, p.force[2] = weight;
    };
    for (int r = 0; r < ClothRows; ++r)
        for (int c = 0; c < ClothColumns; ++c)
            place(f.cloth[GridIndex(r, c)], float(c) * cw, float(r) * ch, c != 0);
    for (int r = 1; r < ClothRows; ++r)
        for (int c = 1; c < ClothColumns; ++c)
            place(f.cloth[CentreIndex(r, c)], (float(c) - 0.5f) * cw, (float(r) - 0.5f) * ch, true);
    // The next catch-up counts from byte 0 of the step counter, and the cap keeps it to four steps
    // whatever the counter says.
    f.lastStep = 0;
}

void ClothSpring(ClothPoint& a, ClothPoint& b, float rest, float stiffness) {
    const Metres3 d = Difference(a, b);
    const float length = std::sqrt(d.v[0] * d.v[0] + d.v[1] * d.v[1] + d.v[2] * d.v[2]);
    // Coincident points have no direction to pull along and would divide by zero. Written as a
    // negation, the test also turns away NaN.
    if (!(length > 1e-6f)) return;
    // The stretch is limited to half the rest length either way, so a badly distorted cloth can't
    // produce forces that blow it apart. With rest 0.2 and length 0.5, the stretch of 0.3 counts
    // as 0.1.
    const float stretch = std::max(length - rest, -rest / 2);
    float pull = stiffness * std::min(rest / 2, stretch);
    // Cloth resists being pushed together far less than being pulled, which lets it fold. With
    // stiffness 600, rest 0.2 and length 0.1, the push of -60 becomes -7.5.
    if (length < rest) pull /= 8;
    for (int k = 0; k < 3; ++k) {
        const float f = d.v[k] * pull / length;
        a.force[k] += f;
        b.force[k] -= f;
    }
}

// One 10 ms step. Normals and springs are worked out for the whole cloth before any point moves,
// so the result doesn't depend on the order of the points.
void StepCloth(FlagObject& f, float windX, float windY) {
    const float m = PointMass(f), k = m * 6000, damping = m * 2;
    ClothNormals(f);
    ClothSprings(f, k);
    for (ClothPoint& p : f.cloth) {
        if (p.movable) {
            // The wind's share along the normal is applied along that same normal. Flipping the
            // normal changes both signs, so either face is pushed downwind.
            const float w = m * 10 * (windX * p.normal[0] + windY * p.normal[1]);
            int32_t* axis[3] = {&p.position.x, &p.position.y, &p.position.z};
            for (int i = 0; i < 3; ++i) {
                // The bracketed difference is subtracted, so damping opposes the velocity while
                // the wind term is added.
                p.force[i] -= damping * p.velocity[i] - p.normal[i] * w;
                p.velocity[i] += p.force[i] * (1 / m) * Step;
                *axis[i] = Moved(*axis[i], p.velocity[i] * Step);
            }
        }
        // Fixed points are refilled too: springs add to them in each step, and the sums would
        // otherwise grow without end.
        p.force[0] = p.force[1] = 0;
        p.force[2] = m * f.gravity;
    }
}

// Byte arithmetic carries the count across the wrap: last step 254 and counter 257, whose low byte
// is 1, give 3. A gap of exactly 256 steps reads as 0.
int SceneryStepsDue(uint8_t lastStep, uint32_t stepCount) {
    return std::min(int(uint8_t(uint8_t(stepCount) - lastStep)), MaxCatchUpSteps);
}

int CatchUpCloth(FlagObject& f, const TrackWorld& w) {
    const int steps = SceneryStepsDue(f.lastStep, w.stepCount);
    for (int i = 0; i < steps; ++i) StepCloth(f, w.windX, w.windY);
    // Set to the present step even when the cap cut the count, so skipped steps are dropped and
    // not caught up later.
    f.lastStep = uint8_t(w.stepCount);
    return steps;
}

int SpinWindRotor(WindRotorObject& r, const TrackWorld& w) {
    // 10430 table units make one radian, and the mask brings negative directions into 0 to 65535.
    FixedRotZ(r.transform.m, int32_t(std::lround(double(w.windBaseDirection) * 10430)) & 0xFFFF);
    const int steps = SceneryStepsDue(r.lastStep, w.stepCount);
    r.lastStep = uint8_t(w.stepCount);
    // The spin grows with the root of the wind strength, held at 0 or more so the root is defined.
    // Strength 4 gives about 139 units per step, and four steps turn the rotor back by 557.
    const double rate = std::sqrt(std::max(double(w.windBaseStrength), 0.0)) * 0.01 * 6956.81;
    r.spinAngle = uint16_t(r.spinAngle - uint16_t(std::lround(rate * steps) & 0xFFFF));
    return steps;
}

// The seed is passed on from crowd to crowd and advances once per slot, filled or not, so a change
// in fill doesn't shift the draws that later slots and crowds get.
std::vector<CrowdSlot> CrowdSlots(const CrowdObject& crowd, float fill, int& seed) {
    std::vector<CrowdSlot> taken;
    // In single precision, as the record holds it: a 4 m row has 5 slots.
    const float rowLength = std::clamp(crowd.length, 0.0f, 10000.0f);
    const int count = int(rowLength / SlotSpacing);
    const double length = rowLength;
    const int percent = int(std::lround(std::clamp(double(fill), 0.0, 1.0) * 100));
    for (int u = 0; u < count; ++u) {
        // Seed 7 becomes 36, so the slot is taken at 50 percent fill and skipped at 36 or below.
        // The mask keeps the seed within the 16 bits that the slot's draw value can hold.
        seed = (seed * 5 + 1) & 0xFFFF;
        if (seed % 100 >= percent) continue;
        CrowdSlot s;
        s.slot = u;
        // The fraction is taken at the slot's middle. In a 4 m row of 5 slots, slot 0 has f = 0.1
        // and lies at -1.6 m, slot 4 has f = 0.9 and lies at 1.6 m.
        const double f = double(u) / count + 1.0 / (2 * count);
        s.along = float(u * length / count - length / 2 + length / (2 * count));
        s.height = float(crowd.startHeight + f * (double(crowd.endHeight) - crowd.startHeight));
        s.pose = float(crowd.startPose + f * (double(crowd.endPose) - crowd.startPose));
        s.draw = uint16_t(seed);
        taken.push_back(s);
    }
    return taken;
}

// Drawing goes through a hook that may be unset, in which case nothing is drawn. The three methods
// below work the same way.
void FlagObject::Draw() {
    if (WorldDrawing.drawFlag) WorldDrawing.drawFlag(*this);
}

void WindRotorObject::Draw() {
    if (WorldDrawing.drawWindRotor) WorldDrawing.drawWindRotor(*this);
}

void PersonObject::Draw() {
    if (WorldDrawing.drawPerson) WorldDrawing.drawPerson(*this);
}

void CrowdObject::Draw() {
    if (WorldDrawing.drawCrowd) WorldDrawing.drawCrowd(*this);
}
