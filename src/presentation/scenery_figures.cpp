// Marshals and crowds made of the program's human parts.
#include "presentation/scenery_figures.h"

#include "core/base/frame_timing.h"
#include "presentation/humans.h"
#include "render/mesh_object.h"
#include "render/view.h"
#include "world/layout_circles.h"
#include "world/track_object.h"
#include "world/track_world.h"
#include "world/world.h"
#include "world/world_drawing.h"

#include <algorithm>
#include <cmath>

namespace {

// Draws a random choice may take before it gives up: a part or pose that
// no record can satisfy would otherwise be drawn for ever.
constexpr int MaxChoiceDraws = 256;
// Two metres in 16.16, measured from the figure's own origin. It serves marshals and the figures
// of a crowd that is only partly in view.
constexpr int32_t FigureRadius = 2 * 65536; ///< of a figure's test sphere

// Steps the caller's seed in place and returns the new value, so each choice uses up one draw.
// Adding, dropping or reordering draws changes every later choice made from the same seed.
int Draw(int& seed) {
    seed = NextSeed(seed);
    return seed;
}

// Radians to table steps, where 65536 steps make a full turn and 10430 is about 65536 / 2 pi. The
// mask wraps negative angles: -pi/2 rounds to -16383 and becomes 49153.
int32_t TableAngle(float radians) {
    return int32_t(std::lround(double(radians) * 10430)) & 0xFFFF;
}

// The cast turns a negative body index into a huge one, so a single comparison rejects both ends
// of the range.
const BodyModel* ModelOf(const HumanSystem& humans, const HumanPart& part) {
    const size_t body = size_t(part.bodyModel);
    return body < humans.models.size() ? humans.models[body].get() : nullptr;
}

// A pose record whose flags have every bit of mask and whose range (both
// bounds exclusive, none when they do not rise) holds ratio; -1 when none
// is found within MaxChoiceDraws.
int ChoosePose(const BodyModel* model, int32_t mask, bool ranged, float ratio, int& seed) {
    if (!model || model->poses.empty()) return -1;
    const int count = int(model->poses.size());
    for (int i = 0; i < MaxChoiceDraws; ++i) {
        // Records are drawn with replacement and a rejected one still costs a draw, so a rare
        // match can be missed even though it exists.
        const AnimationPair& pose = model->poses[size_t(Draw(seed) % count)];
        if ((pose.flags & mask) != mask) continue;
        // With values 0.6 and 1.0 a ratio of 0.75 fits, while 0.6 and 1.0 themselves do not. Equal
        // or falling values let any ratio pass.
        const bool hasRange = pose.values[0] < pose.values[1];
        if (!ranged || !hasRange || (ratio > pose.values[0] && ratio < pose.values[1]))
            return int(&pose - model->poses.data());
    }
    return -1;
}

// The entry of the part at that level; null when it was not built.
const HumanPartEntry* EntryOf(const HumanSystem& humans, int part, int level) {
    if (part < 0 || size_t(part) >= humans.parts.size()) return nullptr;
    // Entries refer to their part by address, so the index has to be turned into the pointer
    // before the search.
    const HumanPart* p = humans.parts[size_t(part)].get();
    for (const HumanPartEntry& e : humans.entries)
        if (e.part == p && e.level == level) return &e;
    return nullptr;
}

// Works in doubles so that the difference of two far apart coordinates cannot overflow, and caps
// the result before narrowing it. A scale of 0.5 makes a figure 40 m away count as 20 m, which
// picks a finer level.
int32_t Distance(const FixedVector& a, const FixedVector& b, float lodScale) {
    const double d = std::hypot(double(a.x) - b.x, double(a.y) - b.y, double(a.z) - b.z);
    return int32_t(std::min(d * lodScale, double(INT32_MAX)));
}

// One figure to the sink at its level; false beyond its last level.
bool GiveFigure(const SceneryFigure& f, const HumanSystem& humans, const FixedVector& eye,
                float lodScale, FigureSink& sink) {
    // A level that is in range but has no built entry also gives no figure; there is no fallback
    // to a neighbouring level.
    const int level = FigureLevel(humans, f.part, Distance(f.transform.t, eye, lodScale));
    const HumanPartEntry* entry = level < 0 ? nullptr : EntryOf(humans, f.part, level);
    if (!entry) return false;
    sink.Figure(f, *entry);
    return true;
}

// Gives a at t = 0 and b at t = 1; from 0 to 65536 at 0.25 it gives 16384. The difference is taken
// in doubles because b - a may not fit 32 bits.
int32_t BlendFixed(int32_t a, int32_t b, float t) {
    return FixedRound(double(a) + double(t) * (double(b) - double(a)));
}

const HumanPart* PartOf(const HumanSystem& humans, const SceneryFigure& f) {
    return f.part >= 0 && size_t(f.part) < humans.parts.size() ? humans.parts[size_t(f.part)].get()
                                                               : nullptr;
}

// The three marshal figures, by figure kind - 1. Race lifetime: made at the
// race start, cleared at its end.
SceneryFigure marshals[3];
// Stays false when no part has the person flag, and the marshal lookups test it before they touch
// the array.
bool marshalsMade = false;

// The last pose with every bit of mask, else the first standing one; -1
// without either.
int MarshalPose(const BodyModel* model, int32_t mask) {
    if (!model) return -1;
    // The test comes before the decrement, so the unsigned index runs from the last pose down to 0
    // and an empty list ends at once without wrapping.
    for (size_t i = model->poses.size(); i-- > 0;)
        if ((model->poses[i].flags & mask) == mask) return int(i);
    for (size_t i = 0; i < model->poses.size(); ++i)
        if (model->poses[i].flags & PoseStanding) return int(i);
    return -1;
}

// The flag drops first and rises only at the end, so leaving early for want of a person part also
// disables marshals made before.
void MakeMarshals(const HumanSystem& humans) {
    marshalsMade = false;
    int part = -1;
    for (size_t i = 0; i < humans.parts.size() && part < 0; ++i)
        if (humans.parts[i]->flags & HumanPartPerson) part = int(i);
    if (part < 0) return;
    // The order follows the figure kinds: kind 1 takes the first mask, kind 3 the last.
    static constexpr int32_t masks[3] = {PoseStanding, PosePointLeft, PosePointRight};
    for (int k = 0; k < 3; ++k) {
        SceneryFigure& f = marshals[k];
        f = SceneryFigure{};
        f.part = part;
        // A pose of -1 is allowed here: the states then come out empty and FigureStates falls back
        // to the body's rest pose.
        f.pose = MarshalPose(ModelOf(humans, *humans.parts[size_t(part)]), masks[k]);
        f.states = FigurePoseStates(humans, f);
    }
    marshalsMade = true;
}

} // namespace

// Starts from the body's rest pose and overwrites block by block with frame 0 of the pose record.
// The pose and poseBlend must therefore be set before the call; later changes to them do not reach
// the stored states.
std::vector<FixedTransform> FigurePoseStates(const HumanSystem& humans, const SceneryFigure& f) {
    const HumanPart* part = PartOf(humans, f);
    const BodyModel* model = part ? ModelOf(humans, *part) : nullptr;
    if (!model || f.pose < 0 || size_t(f.pose) >= model->poses.size()) return {};
    const AnimationPair& pose = model->poses[size_t(f.pose)];
    if (pose.first.frames.empty()) return {};
    const std::vector<FixedTransform>& a = pose.first.frames[0].transforms;
    // The flag alone is not enough: a second animation without frames is treated as absent, and
    // the first pose is used unblended.
    const bool both = (pose.flags & AnimationPairHasSecond) && !pose.second.frames.empty();
    const std::vector<FixedTransform>* b = both ? &pose.second.frames[0].transforms : nullptr;
    const size_t body = size_t(part->bodyModel);
    std::vector<FixedTransform> states;
    // The rest pose also fixes the number of blocks, so surplus blocks in the record are ignored.
    // Without a rest pose the record's own count is used, starting from unit transforms.
    if (body < humans.restPoses.size()) states = humans.restPoses[body];
    if (states.empty()) states.assign(a.size(), UnitTransform);
    for (size_t i = 0; i < states.size() && i < a.size(); ++i) {
        // When the second pose holds fewer blocks than the first, the remaining ones come from the
        // first alone.
        if (!b || i >= b->size()) {
            states[i] = a[i];
            continue;
        }
        const FixedTransform& from = a[i];
        const FixedTransform& to = (*b)[i];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                states[i].m.m[r][c] = BlendFixed(from.m.m[r][c], to.m.m[r][c], f.poseBlend);
        states[i].t = {BlendFixed(from.t.x, to.t.x, f.poseBlend),
                       BlendFixed(from.t.y, to.t.y, f.poseBlend),
                       BlendFixed(from.t.z, to.t.z, f.poseBlend)};
    }
    return states;
}

// The result points into the figure's own states or into the shared rest poses. It is borrowed,
// and must not be kept once either of them is changed or released.
const FixedTransform* FigureStates(const HumanSystem& humans, const SceneryFigure& f, int& count) {
    count = 0;
    const std::vector<FixedTransform>* states = &f.states;
    if (states->empty()) {
        const HumanPart* part = PartOf(humans, f);
        // Without a part the index is set to the list's size, so that the bounds test below turns
        // it away.
        const size_t body = part ? size_t(part->bodyModel) : humans.restPoses.size();
        if (body >= humans.restPoses.size()) return nullptr;
        states = &humans.restPoses[body];
    }
    count = int(states->size());
    return count ? states->data() : nullptr;
}

// With far distances of 20 m and 60 m, a distance of exactly 20 m gives level 0, 50 m gives level
// 1 and 61 m gives -1.
int FigureLevel(const HumanSystem& humans, int part, int32_t distance) {
    if (part < 0 || size_t(part) >= humans.parts.size()) return -1;
    const Object3D& object = humans.parts[size_t(part)]->object;
    // A level count of 0 still tests level 0, and one that is too large cannot read past the
    // distance array.
    const int levels = std::clamp(int(object.levelCount), 1, Object3DMaxLevels);
    for (int level = 0; level < levels; ++level)
        if (object.farDistance[level] >= distance) return level;
    return -1;
}

// Old figures are cleared before the search for a part, so a rebuild never adds a second figure
// and a failed one leaves the person empty.
void BuildPersonFigure(PersonObject& person, const HumanSystem& humans, int& seed) {
    person.figures.clear();
    int part = -1;
    for (size_t i = 0; i < humans.parts.size() && part < 0; ++i)
        if (humans.parts[i]->flags & HumanPartPerson) part = int(i);
    if (part < 0) return;
    SceneryFigure f;
    f.part = part;
    // The range test is off, so the ratio of 0 is not looked at. If no standing pose is found the
    // figure keeps -1 and stands at rest.
    f.pose = ChoosePose(ModelOf(humans, *humans.parts[size_t(part)]), PoseStanding, false, 0, seed);
    f.states = FigurePoseStates(humans, f);
    FixedRotZ(f.transform.m, TableAngle(person.heading));
    // The height is in metres and 16.16 holds just under 32768 of them, so it is clamped before
    // conversion. The position is already fixed point.
    f.transform.t = {person.x, person.y, ToFixed(std::clamp(person.height, -30000.0f, 30000.0f))};
    person.figures.push_back(f);
}

void PlaceTrackObject13Figures(CrowdObject& crowd, const HumanSystem& humans, float fill,
                               int& seed) {
    crowd.figures.clear();
    std::vector<int> crowdParts;
    for (size_t i = 0; i < humans.parts.size(); ++i)
        if (humans.parts[i]->flags & HumanPartCrowd) crowdParts.push_back(int(i));
    // Called ahead of the return below, so its effect on the seed does not depend on whether crowd
    // parts are loaded.
    const std::vector<CrowdSlot> slots = CrowdSlots(crowd, fill, seed);
    if (crowdParts.empty()) return;
    FixedMatrix row;
    FixedRotZ(row, TableAngle(crowd.heading));
    const int partCount = int(humans.parts.size());
    // The clamp keeps the shift defined and the mask positive; pose bit 3 gives mask 8.
    const int32_t poseMask = 1 << std::clamp(crowd.poseBit, 0, 30);
    crowd.figures.reserve(slots.size());
    for (const CrowdSlot& slot : slots) {
        // The figure's own draws start from the one that took its slot.
        int r = slot.draw;
        // The first crowd part stands in if no draw below hits one.
        int part = crowdParts[0];
        for (int i = 0; i < MaxChoiceDraws; ++i) {
            // Draws over all parts and rejects those without the crowd flag. Indexing crowdParts
            // directly would use a different number of draws and so change the size and pose that
            // follow from r.
            const int candidate = Draw(r) % partCount;
            if (humans.parts[size_t(candidate)]->flags & HumanPartCrowd) {
                part = candidate;
                break;
            }
        }
        const HumanPart& p = *humans.parts[size_t(part)];
        SceneryFigure f;
        f.part = part;
        // The remainder minus 100 runs from -100 to 100, so the size varies by up to 0.1 either
        // way in steps of 0.001.
        f.size = p.baseSize + float(Draw(r) % 201 - 100) * 0.001f;
        // The slot's value is divided by the figure's size, so a bigger figure needs a smaller
        // ratio: 0.9 at size 1.2 gives 0.75. A size of 0 would divide by zero and takes ratio 0
        // instead.
        const float ratio = f.size != 0 ? slot.pose / f.size : 0;
        f.pose = ChoosePose(ModelOf(humans, p), poseMask, true, ratio, r);
        if (f.pose >= 0) {
            const AnimationPair& pose = ModelOf(humans, p)->poses[size_t(f.pose)];
            // Turns the ratio's place in the pose range into the blend: 0.75 in 0.6 to 1.0 gives
            // 0.375. The rising range test also keeps the divisor above zero.
            if ((pose.flags & AnimationPairHasSecond) && pose.values[1] > pose.values[0])
                f.poseBlend = std::clamp(
                    (ratio - pose.values[0]) / (pose.values[1] - pose.values[0]), 0.0f, 1.0f);
        }
        // Has to follow the blend above, which is baked into the states here.
        f.states = FigurePoseStates(humans, f);
        // In the row's own frame x runs along the line and z is up; the rotation about z then
        // turns it to the crowd's heading.
        FixedVector local{ToFixed(slot.along), 0, ToFixed(slot.height)}, turned;
        FixedMatVec(row, local, turned);
        // Summed in 64 bits because signed 32-bit overflow is undefined. The height comes from the
        // slot alone; no crowd height is added.
        f.transform.t = {int32_t(int64_t(crowd.x) + turned.x), int32_t(int64_t(crowd.y) + turned.y),
                         turned.z};
        const double z = f.size;
        // The size goes into the rotation matrix as a uniform scale, leaving the position
        // unscaled. At size 1.05 an element of 65536 becomes 68813.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                f.transform.m.m[i][j] = int32_t(std::lround(row.m[i][j] * z));
        crowd.figures.push_back(f);
    }
}

// People and crowds draw from the one frame seed in object order, so reordering the objects
// changes the figures. Returning early leaves existing figures as they are.
void BuildSceneryFigures(TrackWorld* w, const HumanSystem& humans) {
    if (!w || !humans.loaded) return;
    MakeMarshals(humans);
    for (int i = 0; i < w->objectCount; ++i) {
        TrackObject* o = w->objects[i];
        if (o->TypeCode() == ObjectPerson)
            BuildPersonFigure(*static_cast<PersonObject*>(o), humans, Timing.seed);
        else if (o->TypeCode() == ObjectCrowd)
            PlaceTrackObject13Figures(*static_cast<CrowdObject*>(o), humans, w->crowdFill,
                                      Timing.seed);
    }
}

void ReleaseSceneryFigures(TrackWorld* w) {
    // Marshals belong to no world object, so they are dropped even when the world is null.
    for (SceneryFigure& f : marshals) f = SceneryFigure{};
    marshalsMade = false;
    if (!w) return;
    for (int i = 0; i < w->objectCount; ++i) {
        TrackObject* o = w->objects[i];
        if (o->TypeCode() == ObjectPerson) static_cast<PersonObject*>(o)->figures.clear();
        if (o->TypeCode() == ObjectCrowd) static_cast<CrowdObject*>(o)->figures.clear();
    }
}

int WalkPersonFigures(const PersonObject& person, const HumanSystem& humans, const FixedVector& eye,
                      float lodScale, FigureSink& sink) {
    // Partly visible is enough here: a person has one figure, so no second sphere test follows.
    if (person.figures.empty() || !sink.Visible(person.boundsCentre, person.boundsRadius)) return 0;
    return GiveFigure(person.figures[0], humans, eye, lodScale, sink) ? 1 : 0;
}

int WalkCrowdFigures(const CrowdObject& crowd, const HumanSystem& humans, const FixedVector& eye,
                     float lodScale, FigureSink& sink) {
    if (crowd.figures.empty()) return 0;
    const int visible = sink.Visible(crowd.boundsCentre, crowd.boundsRadius);
    if (!visible) return 0;
    int drawn = 0;
    for (const SceneryFigure& f : crowd.figures) {
        // Only a partly visible crowd needs the test per figure; at 2 the whole bounds are inside
        // the view.
        if (visible == 1 && !sink.Visible(f.transform.t, FigureRadius)) continue;
        // Figures beyond their last level are not counted, so the result can be lower than the
        // number in view.
        drawn += GiveFigure(f, humans, eye, lodScale, sink) ? 1 : 0;
    }
    return drawn;
}

namespace {

// Figures through the view: each part's mesh in the figure's pose.
struct ViewFigureSink final : FigureSink {
    int Visible(const FixedVector& centre, int32_t radius) override {
        // SphereInView reports 0 for a sphere that no view plane cuts, which becomes 2 here; other
        // results short of outside become 1.
        const int clip = SphereInView(WorldPointInView(centre), radius);
        return clip == kOutsideView ? 0 : clip == 0 ? 2 : 1;
    }
    void Figure(const SceneryFigure& f, const HumanPartEntry& entry) override {
        int count = 0;
        const FixedTransform* states = FigureStates(Humans, f, count);
        if (!entry.mesh || !states) return;
        FixedTransform inView;
        // The figure's placement is joined with the view once; the states stay in the figure's
        // frame and are applied by the posed draw.
        ComposeTransform(ViewTransform, f.transform, inView);
        entry.mesh->DrawPosed(inView, states, std::min(count, kMaxBones));
    }
};

// The marshals of the restricted areas that have one, each when its 2 m
// sphere is in view, at the level of half its distance.
void DrawLayoutMarshals() {
    if (!CurrentCamera || !marshalsMade) return;
    for (int i = 0; i < LayoutCircles.count; ++i) {
        const LayoutCircle& c = LayoutCircles.circles[i];
        // The circle's record byte 7 is the heading. Circles without a marshal need no test here,
        // since kinds outside 1 to 3 are refused further down.
        DrawMarshalFigure(LayoutCircleFigure(c), {c.x, c.y, c.z}, c.record[7]);
    }
}

void DrawPerson(PersonObject& person) {
    // The camera supplies the eye for the level of detail, so nothing can be drawn without one.
    if (!CurrentCamera) return;
    ViewFigureSink sink;
    WalkPersonFigures(person, Humans, CurrentCamera->position, 1.0f, sink);
}

void DrawCrowd(CrowdObject& crowd) {
    if (!CurrentCamera) return;
    ViewFigureSink sink;
    WalkCrowdFigures(crowd, Humans, CurrentCamera->position, 1.0f, sink);
}

} // namespace

bool MarshalFigureAt(int kind, const FixedVector& centre, uint8_t headingByte, SceneryFigure& out) {
    if (kind < 1 || kind > 3 || !marshalsMade) return false;
    // A copy, so placing it leaves the shared marshal untouched and one kind can stand at many
    // circles.
    out = marshals[kind - 1];
    // The heading as a table angle: radians x 10430, truncated.
    const double heading = double(headingByte) * 6.283185307179586 / 256 - 3.141592653589793;
    // Byte 128 is heading 0, byte 0 is -pi and byte 192 gives 16383, a quarter turn. Unlike
    // TableAngle this neither rounds nor wraps, so negative angles are passed on.
    FixedRotZ(out.transform.m, int32_t(heading * 10430));
    out.transform.t = centre;
    return true;
}

void DrawMarshalFigure(int kind, const FixedVector& centre, uint8_t headingByte) {
    SceneryFigure f;
    if (!CurrentCamera || !MarshalFigureAt(kind, centre, headingByte, f)) return;
    ViewFigureSink sink;
    if (sink.Visible(f.transform.t, FigureRadius))
        GiveFigure(f, Humans, CurrentCamera->position, 0.5f, sink);
}

// The three draw functions are local to this file and are reached through these pointers alone.
void InstallSceneryFigures() {
    WorldDrawing.drawPerson = DrawPerson;
    WorldDrawing.drawLayoutMarshals = DrawLayoutMarshals;
    WorldDrawing.drawCrowd = DrawCrowd;
}
