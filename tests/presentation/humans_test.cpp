#include "presentation/humans.h"

#include "core/base/tagged_stream.h"
#include "core/base/ui_text.h"
#include "platform/files.h"
#include "presentation/driver_draw.h"
#include "render/mesh_object.h"
#include "vehicle/car.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A body of `blocks` blocks of which `mirrored` are mirrored pairs, two
// joints (the second a mirrored hinge), `animations` one-frame animations and
// one pose record.
BodyModel SmallBody(int blocks, int mirrored, int animations) {
    BodyModel m;
    for (int i = 0; i < blocks; ++i) {
        BodyBlockDef b;
        b.flags = i >= blocks - mirrored ? 1 : 0;
        b.half[0] = b.half[1] = b.half[2] = 0.05f;
        b.position[0] = b.flags ? 0x4000 : 0;
        b.position[2] = i * 0x2000;
        b.heading = b.flags ? 0.3f : 0;
        m.blocks.push_back(b);
    }
    BodyJointDef spine;
    spine.type = 2;
    spine.blockA = 0;
    spine.blockB = 1;
    BodyJointDef arm;
    arm.type = 1;
    arm.flags = 1;
    arm.blockA = 0;
    arm.blockB = blocks - 1;
    arm.limit1 = 180;
    m.joints = {spine, arm};
    const int rig = m.RigBlockCount();
    for (int a = 0; a < animations; ++a) {
        Animation& target = a < BodyAnimationSlots ? m.animations[a] : m.animations[0];
        target.id = a + 1;
        target.frames.assign(1, AnimationFrame{0, std::vector<FixedTransform>(size_t(rig))});
    }
    AnimationPair pose;
    pose.first.frames.assign(1, AnimationFrame{0, std::vector<FixedTransform>(size_t(rig))});
    m.poses.push_back(pose);
    return m;
}

std::vector<uint8_t> BodyBytes(const BodyModel& m, int extraAnimations = 0) {
    std::vector<uint8_t> bytes;
    TaggedStream s;
    CreateTaggedMemory(s, bytes, HumanFileMagic, HumanFileVersion);
    if (extraAnimations == 0) {
        WriteBodyModel(m, s);
    } else {
        // The same body with more animations than slots: written by hand.
        BodyModel head = m;
        head.poses.clear();
        for (Animation& a : head.animations) a.frames.clear();
        std::vector<uint8_t> prefix;
        TaggedStream p;
        CreateTaggedMemory(p, prefix, HumanFileMagic, HumanFileVersion);
        WriteBodyModel(head, p);
        // Drop the animation and pose counts (two zero words) and go on.
        bytes.assign(prefix.begin(), prefix.end() - 8);
        TaggedStream rest;
        std::vector<uint8_t> tail;
        CreateTaggedMemory(rest, tail, HumanFileMagic, HumanFileVersion);
        const int count = BodyAnimationSlots + extraAnimations;
        WriteInt(rest, count);
        Animation a = m.animations[0];
        for (int i = 0; i < count; ++i) {
            a.id = i + 1;
            WriteAnimation(a, m.RigBlockCount(), rest);
        }
        WriteInt(rest, int32_t(m.poses.size()));
        for (const AnimationPair& pose : m.poses) WriteAnimationPair(pose, m.RigBlockCount(), rest);
        bytes.insert(bytes.end(), tail.begin() + 8, tail.end());
    }
    return bytes;
}

bool ReadBody(const std::vector<uint8_t>& bytes, BodyModel& out) {
    TaggedStream s;
    int version = 0;
    if (!OpenTaggedMemory(s, bytes.data(), bytes.size(), version)) return false;
    return ReadBodyModel(out, s, version);
}

TEST(HumanFile, ABodyNeedsMoreThanThirtyRigBlocks) {
    struct Case {
        int blocks, mirrored;
        bool accepted;
    };
    const Case cases[] = {{16, 15, true}, {15, 15, false}, {31, 0, true}, {30, 0, false}};
    for (const Case& c : cases) {
        BodyModel read;
        EXPECT_EQ(ReadBody(BodyBytes(SmallBody(c.blocks, c.mirrored, 1)), read), c.accepted)
            << c.blocks << " blocks, " << c.mirrored << " mirrored";
        EXPECT_EQ(read.blocks.empty(), !c.accepted);
    }
}

TEST(HumanFile, AnimationsBeyondTheSlotsAreReadPastAndDropped) {
    BodyModel body = SmallBody(16, 15, 1);
    BodyModel read;
    ASSERT_TRUE(ReadBody(BodyBytes(body, 3), read));
    EXPECT_EQ(read.animations[BodyAnimationSlots - 1].id, BodyAnimationSlots);
    EXPECT_EQ(read.animations[0].FrameCount(), 1);
    // The pose record after them is still read in its place.
    ASSERT_EQ(read.poses.size(), 1u);
    EXPECT_EQ(read.poses[0].first.FrameCount(), 1);
}

TEST(HumanFile, AJointOutsideTheBlocksOrACutFileIsRefused) {
    BodyModel body = SmallBody(16, 15, 1);
    body.joints[1].blockB = 16;
    BodyModel read;
    EXPECT_FALSE(ReadBody(BodyBytes(body), read));
    std::vector<uint8_t> bytes = BodyBytes(SmallBody(16, 15, 1));
    for (size_t cut : {size_t(20), bytes.size() / 2, bytes.size() - 1}) {
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + long(cut));
        EXPECT_FALSE(ReadBody(part, read)) << cut;
    }
}

// A body reaches at most 16 m from its origin: a block, a joint, an
// animation or a pose placed kilometres away is refused, as is a cut file.
TEST(HumanFile, PositionsBeyondTheBodysReachAreRefused) {
    constexpr int32_t Far = 13000 << 16, Near = 2 << 16;
    const std::function<void(BodyModel&, int32_t)> edits[] = {
        [](BodyModel& m, int32_t v) { m.blocks[3].position[0] = v; },
        [](BodyModel& m, int32_t v) { m.blocks[12].position[2] = -v; },
        [](BodyModel& m, int32_t v) { m.joints[0].position[1] = v; },
        [](BodyModel& m, int32_t v) { m.animations[0].frames[0].transforms[5].t.z = v; },
        [](BodyModel& m, int32_t v) { m.poses[0].first.frames[0].transforms[0].t.x = -v; },
    };
    for (size_t i = 0; i < std::size(edits); ++i) {
        for (int32_t value : {Near, Far}) {
            BodyModel body = SmallBody(16, 15, 1);
            edits[i](body, value);
            BodyModel read;
            EXPECT_EQ(ReadBody(BodyBytes(body), read), value == Near) << i << " at " << value;
        }
    }
}

TEST(HumanRig, MirroredBlocksAndJointsTakeTheirCopyAcrossXZero) {
    BodyModel body = SmallBody(16, 15, 1);
    ObjectArray rig;
    BuildBodyRig(body, rig);
    ASSERT_EQ(rig.blockCount, 31);
    const MovableObject& right = rig.blocks[body.blocks[15].firstBlock];
    const MovableObject& left = rig.blocks[body.blocks[15].firstBlock + 1];
    EXPECT_EQ(right.position.x, 0x4000);
    EXPECT_EQ(left.position.x, -0x4000);
    EXPECT_EQ(right.position.z, left.position.z);
    // Heading negated for the copy: the forward axes mirror in x.
    EXPECT_NEAR(right.orientation.m[0][1], -left.orientation.m[0][1], 1e-6);
    EXPECT_NEAR(right.mass, 1000 * 0.001f, 1e-5);
    ASSERT_EQ(body.builtJoints.size(), 3u);
    EXPECT_EQ(body.builtJoints[2].b, &left);
    EXPECT_NEAR(body.builtJoints[1].chord1, 2.0f, 1e-5); // 180 degrees apart
    FreeObjectArray(rig);
}

class GeneratedHumans : public ::testing::Test {
protected:
    void SetUp() override {
        previous = std::filesystem::current_path().string();
        ASSERT_TRUE(platform::ChangeWorkingFolder(TVN_RUNTIME_DIR));
    }
    void TearDown() override {
        FreeHumans(&Humans);
        platform::ChangeWorkingFolder(previous);
    }
    std::string previous;
};

TEST_F(GeneratedHumans, TheBuiltFileLoadsAndItsRigsRebuild) {
    ASSERT_EQ(LoadHumans(&Humans, 0), 1);
    EXPECT_EQ(LoadHumans(&Humans, 0), 0); // already loaded
    ASSERT_EQ(Humans.models.size(), 1u);
    ASSERT_EQ(Humans.rigs.size(), 1u);
    const BodyModel& body = *Humans.models[0];
    EXPECT_GE(body.RigBlockCount(), MinimumRigBlocks);
    EXPECT_EQ(Humans.rigs[0].blockCount, body.RigBlockCount());
    EXPECT_GE(body.animations[0].FrameCount(), 2); // the steering animation
    // Every block of every frame keeps its size: no transform collapses it.
    for (const AnimationFrame& f : body.animations[0].frames)
        for (const FixedTransform& t : f.transforms) {
            const auto& m = t.m.m;
            const double det =
                (double(m[0][0]) * (double(m[1][1]) * m[2][2] - double(m[1][2]) * m[2][1]) -
                 double(m[0][1]) * (double(m[1][0]) * m[2][2] - double(m[1][2]) * m[2][0]) +
                 double(m[0][2]) * (double(m[1][0]) * m[2][1] - double(m[1][1]) * m[2][0])) /
                (65536.0 * 65536.0 * 65536.0);
            EXPECT_NEAR(det, 1.0, 1e-3);
        }
    EXPECT_EQ(body.poses.size(), 5u); // standing, cheering, pointing both ways, seated
    ASSERT_EQ(Humans.restPoses.size(), 1u);
    EXPECT_EQ(int(Humans.restPoses[0].size()), Humans.rigs[0].blockCount);
    ASSERT_FALSE(Humans.entries.empty());
    EXPECT_EQ(FindHumanPart(Humans, 0), 0);
    EXPECT_EQ(FindHumanPart(Humans, 5), int(Humans.entries.size()));
    EXPECT_EQ(FindHumanPartBackward(Humans, 0), 0); // entry 0 is never a match
    EXPECT_EQ(HumanPartBody(Humans, -1), 2);
    EXPECT_EQ(HumanPartBody(Humans, 0), 0);
    EXPECT_NE(FirstMarkedHumanPart(Humans), nullptr);

    auto rest = CaptureObjectStates(Humans.rigs[0]);
    Humans.rigs[0].blocks[0].position.x += 12345; // a pose left over
    ReloadHumans(&Humans);
    EXPECT_TRUE(Humans.loaded);
    ASSERT_EQ(Humans.rigs[0].blockCount, body.RigBlockCount());
    auto again = CaptureObjectStates(Humans.rigs[0]);
    for (int i = 0; i < Humans.rigs[0].blockCount; ++i)
        EXPECT_EQ(again[size_t(i)].position, rest[size_t(i)].position) << i;

    FreeHumans(&Humans);
    EXPECT_FALSE(Humans.loaded);
    EXPECT_TRUE(Humans.rigs.empty());
    EXPECT_EQ(HumanPartBody(Humans, 0), 2);
}

// The box (x, z in metres) that a pose's blocks fill, seen from the front.
struct PoseBox {
    float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
};
PoseBox BoxOf(const BodyModel& body, const std::vector<FixedTransform>& states) {
    PoseBox box;
    size_t rig = 0;
    for (const BodyBlockDef& def : body.blocks)
        for (int copy = 0; copy < ((def.flags & 1) ? 2 : 1); ++copy, ++rig) {
            const FixedTransform& t = states.at(rig);
            float reach[3] = {0, 0, 0}; // of the turned block along x and z
            for (int axis : {0, 2})
                for (int k = 0; k < 3; ++k)
                    reach[axis] += std::fabs(float(t.m.m[axis][k]) / 65536.0f) * def.half[k];
            const float x = float(t.t.x) / 65536.0f, z = float(t.t.z) / 65536.0f;
            box.minX = std::min(box.minX, x - reach[0]);
            box.maxX = std::max(box.maxX, x + reach[0]);
            box.minZ = std::min(box.minZ, z - reach[2]);
            box.maxZ = std::max(box.maxZ, z + reach[2]);
        }
    return box;
}

// The poses the figures beside the track take stand on the ground 0.45 m
// below the seat point (the figure's origin); the pointing ones stretch an
// arm out to their own side, the cheering pair's second raises the hands over
// the head; the seated one has nothing below the seat.
TEST_F(GeneratedHumans, TheTracksPosesStandOnTheGroundAndPointTheirWay) {
    ASSERT_EQ(LoadHumans(&Humans, 0), 1);
    const BodyModel& body = *Humans.models[0];
    const struct {
        int32_t flags;
        bool standing;
        float minX, maxX; ///< metres the pose reaches at least (negative: at most)
    } cases[] = {
        {PoseStanding, true, -0.35f, 0.35f},
        {PoseStanding | AnimationPairHasSecond, true, -0.35f, 0.35f},
        {PosePointLeft, true, -0.75f, 0.35f},
        {PosePointRight, true, -0.35f, 0.75f},
        {PoseSeated, false, -0.35f, 0.35f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        const auto pose = std::find_if(body.poses.begin(), body.poses.end(),
                                       [&](const AnimationPair& p) { return p.flags == c.flags; });
        ASSERT_NE(pose, body.poses.end());
        ASSERT_EQ(pose->first.FrameCount(), 1);
        const std::vector<FixedTransform>& states = pose->first.frames[0].transforms;
        ASSERT_EQ(int(states.size()), body.RigBlockCount());
        const PoseBox box = BoxOf(body, states);
        if (c.standing) {
            EXPECT_NEAR(box.minZ, -0.45f, 0.01f);
            EXPECT_GT(box.maxZ, 0.9f); // the head over the hips
        } else {
            EXPECT_GT(box.minZ, -0.05f);
        }
        // Reaching past the bound where it is far out, within it elsewhere.
        EXPECT_TRUE(c.minX < -0.5f ? box.minX < c.minX : box.minX > c.minX) << box.minX;
        EXPECT_TRUE(c.maxX > 0.5f ? box.maxX > c.maxX : box.maxX < c.maxX) << box.maxX;
        if (c.flags & AnimationPairHasSecond) {
            ASSERT_EQ(pose->second.FrameCount(), 1);
            EXPECT_GT(BoxOf(body, pose->second.frames[0].transforms).maxZ, box.maxZ + 0.2f);
            EXPECT_LT(pose->values[0], pose->values[1]);
        }
    }
}

} // namespace

namespace {

// A file that does not read leaves the system unloaded and tells the fault
// and the path: missing, not a human file, cut short.
TEST(HumanFile, AFileThatDoesNotReadIsNamedWithItsFault) {
    ResetUiTexts();
    std::vector<uint8_t> whole;
    ASSERT_TRUE(platform::ReadWholeFile(TVN_RUNTIME_DIR "/data/hmn/hmn.hmn", whole));
    const std::string previous = std::filesystem::current_path().string();
    const std::filesystem::path empty =
        std::filesystem::temp_directory_path() / ("tvn_humans_" + std::to_string(::getpid()));
    std::filesystem::create_directories(empty / "data" / "hmn");
    ASSERT_TRUE(platform::ChangeWorkingFolder(empty.string()));
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(whole.size() / 2));
    std::vector<uint8_t> other = whole;
    other[0] = 'X';
    const struct {
        const std::vector<uint8_t>* file;
        const char* failure;
    } cases[] = {{nullptr, "Could not open file : data/hmn/hmn.hmn"},
                 {&other, "File failed header check : data/hmn/hmn.hmn"},
                 {&cut, "File is corrupted : data/hmn/hmn.hmn"}};
    for (const auto& c : cases) {
        if (c.file) {
            ASSERT_TRUE(platform::WriteWholeFile(HumanFilePath, c.file->data(), c.file->size()));
        }
        std::string failure;
        EXPECT_EQ(LoadHumans(&Humans, 0, &failure), 0);
        EXPECT_FALSE(Humans.loaded);
        EXPECT_EQ(failure, c.failure);
    }
    platform::ChangeWorkingFolder(previous);
    std::filesystem::remove_all(empty);
}

} // namespace

// The preview's pose: a stored pose that holds a frame, picked by the seed
// among those, else the rest pose; nothing for an entry that is not there.
TEST_F(GeneratedHumans, ThePreviewTakesAStoredPoseWithAFrameElseTheRestPose) {
    ASSERT_EQ(LoadHumans(&Humans, 0), 1);
    BodyModel& body = *Humans.models[size_t(Humans.entries[0].bodyModel)];
    const ObjectArray& rig = Humans.rigs[size_t(Humans.entries[0].bodyModel)];
    // Only the seated poses are the preview's: the others stand by the track.
    const auto seated = std::find_if(body.poses.begin(), body.poses.end(),
                                     [](const AnimationPair& p) { return p.flags & PoseSeated; });
    ASSERT_NE(seated, body.poses.end());
    ASSERT_EQ(std::count_if(body.poses.begin(), body.poses.end(),
                            [](const AnimationPair& p) { return p.flags & PoseSeated; }),
              1);
    const AnimationFrame sit = seated->first.frames.at(0);
    AnimationPair empty, raised;
    empty.flags = raised.flags = PoseSeated;
    raised.first.frames.push_back(sit);
    for (FixedTransform& t : raised.first.frames[0].transforms) t.t.z += 65536;
    body.poses.insert(body.poses.begin(), std::move(empty));
    body.poses.push_back(std::move(raised));
    const int count = std::min(rig.blockCount, kMaxBones);

    struct Case {
        unsigned seed;
        int32_t lift; ///< over the stored sitting pose, 16.16
    } cases[] = {{0, 0}, {1, 65536}, {2, 0}};
    for (const Case& c : cases) {
        const std::vector<FixedTransform> pose = DriverFigurePose(0, c.seed);
        ASSERT_EQ(int(pose.size()), count);
        for (size_t i = 0; i < pose.size() && i < sit.transforms.size(); ++i)
            EXPECT_EQ(pose[i].t.z, sit.transforms[i].t.z + c.lift) << c.seed << " block " << i;
    }
    body.poses.clear();
    const std::vector<FixedTransform> rest = DriverFigurePose(0, 1);
    ASSERT_EQ(int(rest.size()), count);
    for (int i = 0; i < count; ++i) EXPECT_EQ(rest[size_t(i)].t.z, rig.blocks[i].position.z);
    EXPECT_TRUE(DriverFigurePose(int(Humans.entries.size()), 0).empty());
    EXPECT_TRUE(DriverFigurePose(-1, 0).empty());
}

// A car without a driver (the garage's "Driver: Out") poses and draws no
// figure; a model past the table falls back to a selectable one.
TEST_F(GeneratedHumans, ACarWithoutADriverHasNoFigure) {
    ASSERT_EQ(LoadHumans(&Humans, 0), 1);
    Car car;
    car.setup.steerLock = 20;
    const struct {
        int model;
        bool figure;
    } cases[] = {{-1, false}, {0, true}, {int(Humans.entries.size()), true}};
    for (const auto& c : cases) {
        car.driverModel = c.model;
        Vec3 head;
        EXPECT_EQ(DriverHeadPoint(car, head), c.figure) << c.model;
    }
}
