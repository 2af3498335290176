// The human file, data\hmn\hmn.hmn: a tagged stream "KQHSYS" of version 251
// or lower, little-endian:
//
//   part count (s32), then per part: flags (s32), body model (s32), base
//     size (float), a 3D object record with layer names
//   body model count (s32), then per body model:
//     density (float), block count (s32, not 0)
//     per block: flags (s32), half x, y, z (float), x, y, z (s32, 16.16),
//       heading, pitch, roll (float), colour (4 bytes)
//     joint count (s32), per joint: type, flags (s32), x, y, z (s32),
//       angle 0, 1, 2 (float), limit 1, 2 (float, degrees), block A, B (s32)
//     animation count (s32), that many animation bodies (animation.cpp) with
//       one transform per rig block; the first 18 are kept
//     pose record count (s32), that many animation pairs
//
// A mirrored block (flag bit 0) stands for itself and its copy mirrored
// across x = 0: it counts twice among the rig blocks, and a body of 30 rig
// blocks or fewer is refused.
#include "presentation/humans.h"

#include "core/base/file_helpers.h"
#include "core/base/tagged_stream.h"
#include "core/base/ui_text.h"
#include "render/mesh_object.h"
#include "render/object_mesh.h"

#include <algorithm>
#include <cmath>

HumanSystem Humans;

namespace {

// Higher than BodyAnimationSlots, so a file may carry more animations than a body keeps; the
// surplus is still parsed and checked.
constexpr int MaxAnimationsRead = 256;
// Block and joint positions and the positions of the body's animations lie
// within this many metres of the body's origin on every axis; a file with
// one beyond is refused.
constexpr int32_t MaxBodyReach = 16;

// Right-handed turn about x for column vectors: a positive angle carries +y towards +z.
Matrix3 RotX(float a) {
    const float c = std::cos(a), s = std::sin(a);
    return {{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
}
// Right-handed turn about y for column vectors: a positive angle carries +z towards +x.
Matrix3 RotY(float a) {
    const float c = std::cos(a), s = std::sin(a);
    return {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
}
Matrix3 Mul(const Matrix3& a, const Matrix3& b) {
    Matrix3 out;
    MulMatrix3(a, b, out);
    return out;
}

// Both ends are included: 16 m is 1048576 in 16.16 and passes. The bound also lets BuildBodyRig
// negate x for a mirrored copy without overflow.
bool WithinBody(const int32_t (&position)[3]) {
    for (int32_t p : position)
        if (p < -(MaxBodyReach << 16) || p > (MaxBodyReach << 16)) return false;
    return true;
}

// Looks only at the translations, not at the turn matrices; an animation without frames passes.
bool WithinBody(const Animation& a) {
    for (const AnimationFrame& f : a.frames)
        for (const FixedTransform& t : f.transforms)
            if (!WithinBody({t.t.x, t.t.y, t.t.z})) return false;
    return true;
}

// Takes in the whole record before judging any of it. Zero half sizes are allowed, so a block may
// be flat and end up with no mass.
bool ReadBlock(BodyBlockDef& b, TaggedStream& s) {
    b.flags = ReadInt(s);
    for (float& h : b.half) h = ReadFloat(s);
    for (int32_t& p : b.position) p = ReadInt(s);
    b.heading = ReadFloat(s);
    b.pitch = ReadFloat(s);
    b.roll = ReadFloat(s);
    ReadBytes(s, b.colour, 4);
    // Written as a negated range so that a NaN, for which every comparison is false, is refused
    // too.
    for (float h : b.half)
        if (!(h >= 0 && h < 10)) return false;
    if (!WithinBody(b.position)) return false;
    // A heading, pitch or roll that is not finite would turn the block's orientation into NaNs
    // when the rig is built.
    return std::isfinite(b.heading) && std::isfinite(b.pitch) && std::isfinite(b.roll);
}

// blockA and blockB number the blocks as stored in the file, not the rig's blocks, hence the check
// against blockCount; BuildBodyRig uses them to index model.blocks.
bool ReadJoint(BodyJointDef& j, TaggedStream& s, int blockCount) {
    j.type = ReadInt(s);
    j.flags = ReadInt(s);
    for (int32_t& p : j.position) p = ReadInt(s);
    for (float& a : j.angle) a = ReadFloat(s);
    j.limit1 = ReadFloat(s);
    j.limit2 = ReadFloat(s);
    j.blockA = ReadInt(s);
    j.blockB = ReadInt(s);
    return WithinBody(j.position) && j.blockA >= 0 && j.blockA < blockCount && j.blockB >= 0 &&
           j.blockB < blockCount;
}

// A count read from the stream, refused beyond the limit or the data left
// (each item needs at least minBytes).
bool ReadCount(TaggedStream& s, int limit, size_t minBytes, int& count) {
    // The sign is tested before the cast to size_t, which would turn a negative count into a huge
    // one. count is overwritten even when the result is false.
    count = ReadInt(s);
    return !s.overrun && count >= 0 && count <= limit &&
           size_t(count) * minBytes <= TaggedRemaining(s);
}

} // namespace

// This is the length of the rig and of each animation frame. For example, 20 blocks of which 11
// are mirrored give 31, just enough for ReadBodyModel; with 10 mirrored they give 30 and the body
// is refused.
int BodyModel::RigBlockCount() const {
    int n = 0;
    for (const BodyBlockDef& b : blocks) n += (b.flags & 1) ? 2 : 1;
    return n;
}

int BodyModel::RigJointCount() const {
    int n = 0;
    for (const BodyJointDef& j : joints) n += (j.flags & 1) ? 2 : 1;
    return n;
}

// Every step hangs on ok, so after the first fault nothing more is read and the model is handed
// back empty. The order matters: joints are checked against the blocks already read, and the
// animations need the rig block count.
bool ReadBodyModel(BodyModel& model, TaggedStream& s, int version) {
    model = BodyModel{};
    model.density = ReadFloat(s);
    int count = 0;
    bool ok = ReadCount(s, MaxBodyBlocks, 48, count) && count > 0;
    if (ok) {
        model.blocks.resize(size_t(count));
        for (BodyBlockDef& b : model.blocks) ok = ok && ReadBlock(b, s);
    }
    // The minimum counts mirrored blocks twice, so it can only be tested once all the block flags
    // are in.
    ok = ok && !s.overrun && model.RigBlockCount() >= MinimumRigBlocks;
    ok = ok && ReadCount(s, MaxBodyJoints, 52, count);
    if (ok) {
        model.joints.resize(size_t(count));
        for (BodyJointDef& j : model.joints) ok = ok && ReadJoint(j, s, int(model.blocks.size()));
    }
    const int rigBlocks = model.RigBlockCount();
    ok = ok && ReadCount(s, MaxAnimationsRead, 12, count);
    for (int i = 0; ok && i < count; ++i) {
        // Animations beyond the slots are read past and dropped.
        Animation spare;
        // Dropped animations must still be parsed to bring the stream to the pose count. With 20
        // animations, numbers 18 and 19 go into spare, and a fault in either still refuses the
        // body.
        Animation& target = i < BodyAnimationSlots ? model.animations[i] : spare;
        ok = AnimRead(target, s, rigBlocks, version) != 0 && WithinBody(target);
    }
    ok = ok && ReadCount(s, MaxPoseRecords, 36, count);
    if (ok) {
        model.poses.resize(size_t(count));
        for (AnimationPair& p : model.poses)
            ok = ok && AnimPairRead(p, s, rigBlocks, version) && WithinBody(p.first) &&
                 WithinBody(p.second);
    }
    // The stream is tested once more because the last reads may have run past its end. A density
    // that is not finite would spoil every block's mass and inertia.
    if (!ok || s.overrun || !std::isfinite(model.density)) {
        model = BodyModel{};
        return false;
    }
    return true;
}

// Reads into local lists and moves them into humans only when everything has passed, so a bad file
// leaves humans as it was. It does not build rigs or meshes; BuildHumans does that.
bool ReadHumanFile(HumanSystem& humans, TaggedStream& s, int version) {
    std::vector<std::unique_ptr<HumanPart>> parts;
    std::vector<std::unique_ptr<BodyModel>> models;
    int count = 0;
    bool ok = ReadCount(s, MaxHumanParts, 12, count);
    for (int i = 0; ok && i < count; ++i) {
        auto part = std::make_unique<HumanPart>();
        InitObject3D(&part->object);
        part->flags = ReadInt(s);
        part->bodyModel = ReadInt(s);
        part->baseSize = ReadFloat(s);
        ok = ReadObject3D(&part->object, s, version, 1, 0, 1, nullptr) && !s.overrun;
        // Added even when its object failed to read, so that the clean-up below also reaches the
        // half-read object.
        parts.push_back(std::move(part));
    }
    // The parts come before the models in the stream, so their bodyModel numbers can only be
    // checked once both lists are complete.
    ok = ok && ReadCount(s, MaxBodyModels, 8, count);
    for (int i = 0; ok && i < count; ++i) {
        auto model = std::make_unique<BodyModel>();
        ok = ReadBodyModel(*model, s, version);
        models.push_back(std::move(model));
    }
    // A part names a body model that is there.
    for (const auto& p : parts) ok = ok && p->bodyModel >= 0 && p->bodyModel < int(models.size());
    if (!ok) {
        for (auto& p : parts) FreeObject3D(&p->object);
        return false;
    }
    humans.parts = std::move(parts);
    humans.models = std::move(models);
    return true;
}

// Expands the file's blocks and joints into the rig at rest, all blocks first because the joints
// point at them and measure from their poses. The rig must already be initialised, since its old
// contents are freed first. builtJoints keeps raw pointers into rig.blocks and is good only until
// that rig is freed or rebuilt.
void BuildBodyRig(BodyModel& model, ObjectArray& rig) {
    FreeObjectArray(rig);
    rig.blockCount = model.RigBlockCount();
    rig.blocks = new MovableObject[size_t(rig.blockCount)];
    int next = 0;
    for (BodyBlockDef& def : model.blocks) {
        // The rig index of the first copy; a mirrored twin follows directly after it. Blocks that
        // are single, mirrored, single get 0, 1 and 3, and the twin of the second is 2.
        def.firstBlock = next;
        const int copies = (def.flags & 1) ? 2 : 1;
        for (int copy = 0; copy < copies; ++copy) {
            MovableObject& b = rig.blocks[next++];
            const float x = def.half[0], y = def.half[1], z = def.half[2];
            // The factor 8 turns the product of half sizes into the full volume: halves of 0.1,
            // 0.1 and 0.2 m at 1000 kg/m³ give 0.016 m³ and 16 kg.
            b.mass = model.density * x * y * z * 8;
            // The low three bits of k pick the signs, which yields the eight corners: k = 5 is
            // (-x, y, -z).
            for (int k = 0; k < 8 && k < b.pointCount; ++k)
                b.points[k].bodyPosition = {(k & 1) ? -x : x, (k & 2) ? -y : y, (k & 4) ? -z : z};
            UpdateObjectBounds(b);
            // Half the box's diagonal, the smallest sphere about its centre that holds all the
            // corners.
            b.radius = std::sqrt(x * x + y * y + z * z);
            // Both grow with the mass, so heavy and light blocks have the same stiffness and
            // damping per kilogram.
            b.stiffness = b.mass * 1000;
            b.damping = b.mass * 50;
            b.halfSizes = {x, y, z};
            std::copy(def.colour, def.colour + 4, b.colour);
            // The inertia of a solid box written with half sizes, which makes the usual twelfth a
            // third. The 16 kg block above gets 16 / 3 * (0.01 + 0.04), about 0.27, about x.
            const float m3 = b.mass / 3;
            b.inertia = {{{m3 * (y * y + z * z), 0, 0},
                          {0, m3 * (x * x + z * z), 0},
                          {0, 0, m3 * (x * x + y * y)}}};
            b.inverseInertia = {};
            // A block without mass has zero inertia; its inverse is set to 0 instead of dividing
            // by zero.
            for (int k = 0; k < 3; ++k)
                b.inverseInertia.m[k][k] = b.inertia.m[k][k] > 0 ? 1 / b.inertia.m[k][k] : 0;
            ResetPhysicsObject(b);
            // Mirroring across x = 0 reverses turns about y and z but keeps those about x, so
            // heading and roll change sign and pitch does not.
            const float sign = copy ? -1.0f : 1.0f;
            b.position = {copy ? -def.position[0] : def.position[0], def.position[1],
                          def.position[2]};
            b.orientation = Mul(Mul(RotationMatrixZ(sign * def.heading), RotX(def.pitch)),
                                RotY(sign * def.roll));
        }
    }
    // Sized from the joint flags and filled in the same order below. Assigning afresh also drops
    // joints that pointed into the previous rig.
    model.builtJoints.assign(size_t(model.RigJointCount()), BodyJoint{});
    int joint = 0;
    for (BodyJointDef& def : model.joints) {
        def.firstJoint = joint;
        const int copies = (def.flags & 1) ? 2 : 1;
        const BodyBlockDef& da = model.blocks[size_t(def.blockA)];
        const BodyBlockDef& db = model.blocks[size_t(def.blockB)];
        for (int copy = 0; copy < copies; ++copy) {
            BodyJoint& j = model.builtJoints[size_t(joint++)];
            // The mirrored joint takes the twin of a mirrored block but the same block when that
            // one is single. With firstBlock 5 mirrored and firstBlock 2 single, the first copy
            // joins 5 to 2 and the second 6 to 2.
            const int ia = da.firstBlock + ((copy && (da.flags & 1)) ? 1 : 0);
            const int ib = db.firstBlock + ((copy && (db.flags & 1)) ? 1 : 0);
            j.type = def.type;
            j.a = &rig.blocks[ia];
            j.b = &rig.blocks[ib];
            const FixedVector at = {copy ? -def.position[0] : def.position[0], def.position[1],
                                    def.position[2]};
            // The joint's offset from the block's centre, in metres, brought into the block's own
            // axes by its transposed orientation. The subtraction is done in 64 bits so that it
            // cannot overflow.
            auto anchor = [&](const MovableObject& block) {
                const Vec3 d = {FixedToFloat(int64_t(at.x) - block.position.x),
                                FixedToFloat(int64_t(at.y) - block.position.y),
                                FixedToFloat(int64_t(at.z) - block.position.z)};
                return MulMatTransposed(block.orientation, d);
            };
            j.anchorA = anchor(*j.a);
            j.anchorB = anchor(*j.b);
            if (copy) {
                j.anchorA.x = -j.anchorA.x;
                j.anchorB.x = -j.anchorB.x;
            }
            const float sign = copy ? -1.0f : 1.0f;
            // A hinge uses only angle[1], a turn about x added to block A's orientation, so
            // relative to A the reference is just that turn. Other types give the reference by all
            // three angles independently of A, and the mirrored copy reverses the first and the
            // last.
            Matrix3 reference;
            if (def.type == 1)
                reference = Mul(j.a->orientation, RotX(def.angle[1]));
            else
                reference = Mul(RotationMatrixZ(sign * def.angle[0]),
                                RotationMatrix2(def.angle[1], sign * def.angle[2]));
            Matrix3 inverse;
            InvertMatrix3(j.a->orientation, inverse);
            j.reference = Mul(inverse, reference);
            // The limit as a chord of the unit circle, 2 sin(limit / 2); dividing by 360 both
            // converts degrees to radians and halves the angle. 60 degrees gives 1 and 180 degrees
            // gives 2.
            j.chord1 = 2 * std::sin(3.14159265f * def.limit1 / 360);
            j.chord2 = 2 * std::sin(3.14159265f * def.limit2 / 360);
        }
    }
}

namespace {

// The entries own their meshes but only refer to their parts, which stay.
void FreeEntries(HumanSystem& humans) {
    for (HumanPartEntry& e : humans.entries) delete e.mesh;
    humans.entries.clear();
}

// The part's level skinned to its body model's rig at rest.
MeshObject* BuildPartMesh(HumanPart& part, int level, const BodyModel& model,
                          const std::vector<FixedTransform>& rest) {
    // One bone per block of the file, not per rig block: its index leads to the first copy's
    // transform, and the twin flag tells that a mirrored copy follows. firstBlock must have been
    // set by BuildBodyRig. Even 128 mirrored blocks end at index 254, which fits a byte.
    std::vector<uint8_t> index, twin;
    for (const BodyBlockDef& b : model.blocks) {
        index.push_back(uint8_t(std::min(b.firstBlock, 255)));
        twin.push_back(uint8_t(b.flags & 1));
    }
    // Holds plain pointers into the vectors above and into rest, so it must not outlive this call.
    BoneSet bones;
    bones.transformIndex = index.data();
    bones.mirroredTwin = twin.data();
    bones.boneCount = int(index.size());
    bones.transforms = rest.data();
    bones.transformCount = int(rest.size());
    LoadObjectTextures(&part.object, false, false, 0, AllLayers);
    auto* mesh = new MeshObject();
    ObjectMeshOptions options;
    options.level = level;
    options.bones = &bones;
    BuildObjectMeshes(&part.object, mesh, options);
    return mesh;
}

} // namespace

// The poses come in rig order, so a block's firstBlock indexes them directly. A negative block
// count gives an empty pose.
std::vector<FixedTransform> RigPose(const ObjectArray& rig) {
    std::vector<FixedTransform> pose(size_t(std::max(rig.blockCount, 0)));
    for (size_t i = 0; i < pose.size(); ++i) {
        MatrixToFixed(rig.blocks[i].orientation, pose[i].m);
        pose[i].t = rig.blocks[i].position;
    }
    return pose;
}

// The MeshObjects themselves stay in the entries until BuildHumans or FreeHumans deletes them.
void ForgetHumanMeshes(HumanSystem& humans) {
    for (HumanPartEntry& e : humans.entries)
        if (e.mesh) e.mesh->DropEngineMesh();
}

// Makes all derived data anew from models and parts: first each rig and its rest pose, then the
// meshes, which need both the pose and the firstBlock values set with the rig. Pointers to old
// entries, meshes or rig blocks are dead afterwards. Each part's bodyModel must be a valid index,
// which ReadHumanFile has checked.
void BuildHumans(HumanSystem& humans) {
    FreeEntries(humans);
    for (ObjectArray& rig : humans.rigs) FreeObjectArray(rig);
    humans.rigs.assign(humans.models.size(), ObjectArray{});
    humans.restPoses.assign(humans.models.size(), {});
    for (size_t i = 0; i < humans.models.size(); ++i) {
        InitObjectArray(humans.rigs[i]);
        BuildBodyRig(*humans.models[i], humans.rigs[i]);
        humans.restPoses[i] = RigPose(humans.rigs[i]);
    }
    for (const auto& part : humans.parts) {
        // A part gives one entry per level, side by side in level order; a part with a level count
        // of 0 still gets one entry, at level 0.
        const int levels = std::max(1, int(part->object.levelCount));
        const size_t body = size_t(part->bodyModel);
        for (int level = 0; level < levels; ++level)
            humans.entries.push_back(
                {part->flags, part->bodyModel, part->baseSize, part.get(), level,
                 BuildPartMesh(*part, level, *humans.models[body], humans.restPoses[body])});
    }
}

// A second call returns 0 without touching failure, so 0 alone does not mean a fault. An error
// from opening takes precedence over one from the contents, and the stream is closed either way.
// loaded is set last, when the entries exist.
int LoadHumans(HumanSystem* humans, int, std::string* failure) {
    if (humans->loaded) return 0;
    TaggedStream s;
    int version = 0;
    const char* error =
        OpenTaggedWhole(s, HumanFilePath, HumanFileMagic, version, HumanFileVersion);
    if (!error && !ReadHumanFile(*humans, s, version)) error = UiTexts[TX_3g_filecorr];
    CloseTagged(s);
    if (error) {
        if (failure) *failure = std::string(error) + " " + ShownPath(HumanFilePath);
        return 0;
    }
    BuildHumans(*humans);
    humans->loaded = true;
    return 1;
}

// Works from the models and parts kept in memory, without reading the file again.
void ReloadHumans(HumanSystem* humans) {
    if (humans->loaded) BuildHumans(*humans);
}

// Frees the meshes, rigs, animations and objects explicitly before the assignment clears the lists
// that lead to them; loaded becomes false again, so LoadHumans may run anew.
void FreeHumans(HumanSystem* humans) {
    if (!humans->loaded) return;
    FreeEntries(*humans);
    for (ObjectArray& rig : humans->rigs) FreeObjectArray(rig);
    for (auto& model : humans->models)
        for (Animation& a : model->animations) AnimFree(a);
    for (auto& p : humans->parts) FreeObject3D(&p->object);
    *humans = HumanSystem{};
}

// firstBlock and firstJoint are left out because BuildBodyRig works them out. Blocks are written
// once even when mirrored, while animations and poses carry a transform for each rig block.
void WriteBodyModel(const BodyModel& model, TaggedStream& s) {
    WriteFloat(s, model.density);
    WriteInt(s, int32_t(model.blocks.size()));
    for (const BodyBlockDef& b : model.blocks) {
        WriteInt(s, b.flags);
        for (float h : b.half) WriteFloat(s, h);
        for (int32_t p : b.position) WriteInt(s, p);
        WriteFloat(s, b.heading);
        WriteFloat(s, b.pitch);
        WriteFloat(s, b.roll);
        WriteBytes(s, b.colour, 4);
    }
    WriteInt(s, int32_t(model.joints.size()));
    for (const BodyJointDef& j : model.joints) {
        WriteInt(s, j.type);
        WriteInt(s, j.flags);
        for (int32_t p : j.position) WriteInt(s, p);
        for (float a : j.angle) WriteFloat(s, a);
        WriteFloat(s, j.limit1);
        WriteFloat(s, j.limit2);
        WriteInt(s, j.blockA);
        WriteInt(s, j.blockB);
    }
    const int rigBlocks = model.RigBlockCount();
    // The last used slot plus one, so that every animation keeps its slot number: with only slots
    // 0 and 5 in use, six are written, four of them without frames.
    int animations = 0;
    for (int i = 0; i < BodyAnimationSlots; ++i)
        if (model.animations[i].FrameCount() > 0) animations = i + 1;
    WriteInt(s, animations);
    for (int i = 0; i < animations; ++i) WriteAnimation(model.animations[i], rigBlocks, s);
    WriteInt(s, int32_t(model.poses.size()));
    for (const AnimationPair& p : model.poses) WriteAnimationPair(p, rigBlocks, s);
}

// The fixed part takes 12 bytes, the least ReadBodyModel asks for per animation. Each frame then
// takes 4 bytes plus 48 per transform, 1492 for 31 rig blocks, because every frame is filled or
// cut to transformCount.
void WriteAnimation(const Animation& a, int transformCount, TaggedStream& s) {
    WriteInt(s, a.id);
    WriteFloat(s, a.rate);
    WriteShort(s, a.FrameCount());
    WriteShort(s, transformCount);
    for (const AnimationFrame& f : a.frames) {
        WriteFloat(s, f.time);
        for (int i = 0; i < transformCount; ++i) {
            // Missing transforms are written unturned at the origin.
            FixedTransform t = {{{{65536, 0, 0}, {0, 65536, 0}, {0, 0, 65536}}}, {0, 0, 0}};
            if (i < int(f.transforms.size())) t = f.transforms[size_t(i)];
            for (const auto& row : t.m.m)
                for (int32_t v : row) WriteInt(s, v);
            WriteInt(s, t.t.x);
            WriteInt(s, t.t.y);
            WriteInt(s, t.t.z);
        }
    }
}

// Without a second animation and without frames this takes 36 bytes, the minimum ReadBodyModel
// asks for per pose. The two values are written only along with the second animation.
void WriteAnimationPair(const AnimationPair& p, int transformCount, TaggedStream& s) {
    WriteInt(s, p.flags);
    WriteInt(s, p.value);
    WritePaddedString(s, p.name, 16);
    WriteAnimation(p.first, transformCount, s);
    if (p.flags & AnimationPairHasSecond) {
        WriteAnimation(p.second, transformCount, s);
        WriteFloat(s, p.values[0]);
        WriteFloat(s, p.values[1]);
    }
}

// The key is a body model index. As a part's entries run in level order, the hit is level 0 of the
// first selectable part. No match gives the entry count, one past the end, whereas 0 also stands
// for a system that is not loaded.
int FindHumanPart(const HumanSystem& humans, int key) {
    if (!humans.loaded) return 0;
    const int n = int(humans.entries.size());
    for (int i = 0; i < n; ++i)
        if ((humans.entries[size_t(i)].flags & 1) && humans.entries[size_t(i)].bodyModel == key)
            return i;
    return n;
}

// Finds the last level of the last matching part. Entry 0 is not tested, as the result is 0
// whether it matches or nothing does.
int FindHumanPartBackward(const HumanSystem& humans, int key) {
    if (!humans.loaded) return 0;
    for (int i = int(humans.entries.size()) - 1; i > 0; --i)
        if ((humans.entries[size_t(i)].flags & 1) && humans.entries[size_t(i)].bodyModel == key)
            return i;
    return 0;
}

// Falls back to body model 2 when nothing is loaded or the index is out of range, without checking
// that such a model exists.
int HumanPartBody(const HumanSystem& humans, int index) {
    if (!humans.loaded || index < 0 || index >= int(humans.entries.size())) return 2;
    return humans.entries[size_t(index)].bodyModel;
}

// Needs no test of loaded, since an unloaded system has no entries. The pointer goes stale when
// BuildHumans remakes the list.
const HumanPartEntry* FirstMarkedHumanPart(const HumanSystem& humans) {
    for (const HumanPartEntry& e : humans.entries)
        if (e.flags & 4) return &e;
    return nullptr;
}
