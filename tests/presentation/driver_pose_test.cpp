#include "presentation/driver_pose.h"

#include "render/animation.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Frame f puts every block at x = f metres.
Animation Frames(int count, int blocks) {
    Animation a;
    for (int f = 0; f < count; ++f) {
        AnimationFrame frame;
        frame.transforms.assign(size_t(blocks), FixedTransform{});
        for (FixedTransform& t : frame.transforms) t.t = {f << 16, 0, (2 + f) << 16};
        a.frames.push_back(frame);
    }
    return a;
}

TEST(DriverPose, TheSteeringAngleBlendsNeighbouringFrames) {
    const float lock = 30, lockRad = 30 * 3.14159265f / 180;
    struct Case {
        float angle, x;
    };
    const Case cases[] = {
        {lockRad, 0}, {0, 4}, {-lockRad, 8}, {lockRad / 2, 2}, {lockRad / 8, 3.5f}};
    for (const Case& c : cases) EXPECT_NEAR(SteerFramePosition(c.angle, lock, 9), c.x, 1e-4);

    Animation steer = Frames(9, 2);
    FixedTransform states[2] = {};
    const Vec3 head = DriverPose(steer, lockRad / 8, lock, states, 2);
    EXPECT_NEAR(FixedToFloat(states[1].t.x), 3.5f, 1e-4);
    EXPECT_NEAR(head.x, 3.5f, 1e-4);
    EXPECT_NEAR(head.z, 5.5f - 0.02f, 1e-4); // lowered by 2 cm
    // Full lock towards the last frame blends it with frame 0 at fraction 0.
    DriverPose(steer, -lockRad, lock, states, 2);
    EXPECT_EQ(states[0].t.x, 8 << 16);
    // One frame is always that frame.
    Animation one = Frames(1, 2);
    DriverPose(one, lockRad, lock, states, 2);
    EXPECT_EQ(states[0].t.x, 0);
}

TEST(DriverPose, TheHeadTurnsAboutTheNeckAndItsPitchIsHeld) {
    InitTrigTables();
    auto posed = [](float yaw, float pitch) {
        FixedTransform s[2];
        for (FixedTransform& t : s) t = {{{{65536, 0, 0}, {0, 65536, 0}, {0, 0, 65536}}}, {}};
        s[0].t = {0, 0, 65536};
        s[1].t = {0, 0, 0};
        TurnDriverHead(s, 2, yaw, pitch, 1);
        return std::vector<FixedTransform>(s, s + 2);
    };
    // A quarter turn of yaw keeps the head above the neck and turns its axes.
    auto yawed = posed(1.5707963f, 0);
    EXPECT_NEAR(yawed[0].t.z, 65536, 2);
    EXPECT_NEAR(yawed[0].m.m[1][0], 65536, 8);
    // The pitch beyond 1.5 radians is held at 1.5.
    auto held = posed(0, 3.0f), limit = posed(0, 1.5f);
    EXPECT_EQ(held[0].t.y, limit[0].t.y);
    EXPECT_EQ(held[0].t.z, limit[0].t.z);
    EXPECT_NE(limit[0].t.y, 0);
    // Head and neck 40 km apart (no file brings such a rig in): the turn
    // takes their distance without overflowing and leaves the head on its
    // side of the neck.
    FixedTransform far[2];
    for (FixedTransform& t : far) t = {{{{65536, 0, 0}, {0, 65536, 0}, {0, 0, 65536}}}, {}};
    far[0].t = {20000 << 16, 0, 0};
    far[1].t = {-20000 << 16, 0, 0};
    TurnDriverHead(far, 2, 0, 0, 1);
    EXPECT_GT(far[0].t.x, 0);
}

} // namespace
