#pragma once
// The driver figures: body models made of rigid box blocks joined by joints,
// and body parts (3D objects such as bodies and heads) skinned to the blocks
// of one body model. Read once at start-up from data\hmn\hmn.hmn; the rigs
// (one ObjectArray per body model, in its rest pose) are rebuilt after a
// display device reset. Nothing steps a rig: only its poses are used.

#include "render/animation.h"
#include "render/model/object3d.h"
#include "vehicle/physics_blocks.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TaggedStream;
class MeshObject;

constexpr const char* HumanFileMagic = "KQHSYS";
constexpr int HumanFileVersion = 251; ///< the highest version read
constexpr const char* HumanFilePath = "data\\hmn\\hmn.hmn";
constexpr int BodyAnimationSlots = 18;
constexpr int MinimumRigBlocks = 31; ///< a body of 30 rig blocks or fewer is refused
// Counts beyond these cannot come from a sound file.
constexpr int MaxBodyBlocks = 128;
constexpr int MaxBodyJoints = 128;
constexpr int MaxBodyModels = 16;
constexpr int MaxHumanParts = 64;
constexpr int MaxPoseRecords = 64;

// Pose record flags besides AnimationPairHasSecond (bit 2): what a pose is
// for. Standing is a person's; seated the driver page's figure's.
constexpr int32_t PoseStanding = 0x1;
constexpr int32_t PoseSeated = 0x2;
constexpr int32_t PosePointLeft = 0x100;
constexpr int32_t PosePointRight = 0x200;

struct BodyBlockDef {
    int32_t flags = 0;        ///< bit 0: a mirrored pair (a copy mirrored across x = 0)
    int32_t firstBlock = 0;   ///< set when the rig is built
    float half[3] = {};       ///< m
    int32_t position[3] = {}; ///< 16.16
    float heading = 0, pitch = 0, roll = 0; ///< radians
    uint8_t colour[4] = {};
};

struct BodyJointDef {
    int32_t type = 0;  ///< 1 hinge
    int32_t flags = 0; ///< bit 0: a mirrored pair
    int32_t firstJoint = 0;
    int32_t position[3] = {};     ///< 16.16
    float limit1 = 0, limit2 = 0; ///< degrees
    int32_t blockA = 0, blockB = 0;
    float angle[3] = {}; ///< radians
};

struct BodyJoint {
    int32_t type = 0;
    MovableObject* a = nullptr;
    MovableObject* b = nullptr;
    Vec3 anchorA{}, anchorB{}; ///< in each block's body frame
    Matrix3 reference{};       ///< relative to block A
    float chord1 = 0, chord2 = 0;
    int32_t spare[3] = {};
};

struct BodyModel {
    float density = 1000; ///< kg/m³
    std::vector<BodyBlockDef> blocks;
    std::vector<BodyJointDef> joints;
    Animation animations[BodyAnimationSlots];
    std::vector<AnimationPair> poses;
    std::vector<BodyJoint> builtJoints; ///< built with the rig

    // Blocks of the rig: a mirrored block counts twice.
    int RigBlockCount() const;
    int RigJointCount() const;
};

struct HumanPart {
    int32_t flags = 0; ///< bit 0 a selectable driver figure; bit 2 the marked part
    int32_t bodyModel = 0;
    float baseSize = 0;
    Object3D object{};
};

struct HumanPartEntry {
    int32_t flags = 0;
    int32_t bodyModel = 0;
    float baseSize = 0;
    HumanPart* part = nullptr;
    int level = 0;
    MeshObject* mesh = nullptr; ///< owned; built against the rig at rest
};

// Program lifetime: loaded at start-up, its rigs and entries rebuilt with the
// display device, freed at shut-down (FreeHumans clears it whole).
struct HumanSystem {
    bool loaded = false;
    std::vector<std::unique_ptr<BodyModel>> models;
    std::vector<ObjectArray> rigs; ///< one per body model
    // One per body model: its rig's blocks at rest (16.16), what the part
    // meshes are built against; made with the rigs.
    std::vector<std::vector<FixedTransform>> restPoses;
    std::vector<std::unique_ptr<HumanPart>> parts;
    std::vector<HumanPartEntry> entries;
};
extern HumanSystem Humans;

// 1 when the file was read and built; 0 when already loaded or the file
// cannot be read (the system is then left unloaded). For a file that cannot
// be read, failure (when given) receives the fault and the file's path, as in
// "File failed header check : data/hmn/hmn.hmn".
int LoadHumans(HumanSystem* humans, int flag, std::string* failure = nullptr);
void ReloadHumans(HumanSystem* humans);
void FreeHumans(HumanSystem* humans);
// The device lost its meshes: the entries' meshes forget theirs unfreed.
void ForgetHumanMeshes(HumanSystem& humans);

// The whole file from a stream opened at its data; false (nothing kept) on
// any fault.
bool ReadHumanFile(HumanSystem& humans, TaggedStream& s, int version);
// One body model; false on no blocks, too many, 30 rig blocks or fewer, or a
// stream that runs out.
bool ReadBodyModel(BodyModel& model, TaggedStream& s, int version);
void BuildBodyRig(BodyModel& model, ObjectArray& rig);
// The rig's blocks as they stand (16.16).
std::vector<FixedTransform> RigPose(const ObjectArray& rig);
void BuildHumans(HumanSystem& humans);

// The writers the data builder uses (the layout of ReadHumanFile).
void WriteBodyModel(const BodyModel& model, TaggedStream& s);
void WriteAnimation(const Animation& animation, int transformCount, TaggedStream& s);
void WriteAnimationPair(const AnimationPair& pair, int transformCount, TaggedStream& s);

int FindHumanPart(const HumanSystem& humans, int key);
int FindHumanPartBackward(const HumanSystem& humans, int key);
int HumanPartBody(const HumanSystem& humans, int index);
const HumanPartEntry* FirstMarkedHumanPart(const HumanSystem& humans);
