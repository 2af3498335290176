// The lane forms of the vector helpers give the bits of the Vec3 forms: a
// wrong shuffle, a swapped operand or a different order of additions shows
// as a changed bit on these values (mixed signs and scales, where rounding
// depends on the order; a negative zero; a subnormal product).
#include "vehicle/vec_lanes.h"

#include <cstring>
#include <gtest/gtest.h>
#include <limits>

namespace {

bool SameBits(Vec3 a, Vec3 b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

const Vec3 Values[] = {
    {1.0f, 1e-8f, -1.0f},
    {-1.0f, 1.0f, 1e-8f},
    {1.0f, 1.0f, 1.0f},
    {0.1f, 0.2f, 0.3f},
    {-0.0f, 3.0f, 1e-30f},
    {16777216.0f, 1.0f, -16777215.0f},
    {0.7071068f, -0.7071068f, 1e-20f},
    {-123.456f, 7.89e3f, -2.5e-3f},
};

TEST(VecLanes, EveryOperationGivesTheBitsOfTheVec3Form) {
    const Matrix3 m = {{{0.36f, 0.48f, -0.8f}, {-0.8f, 0.6f, 0.0f}, {0.48f, 0.64f, 0.6f}}};
    const Columns3 columns = ToColumns(m);
    const float scales[] = {0.1f, -3.0f, 1e-20f};
    for (Vec3 a : Values) {
        EXPECT_TRUE(SameBits(ToVec3(MulMat(columns, ToLanes(a))), MulMat(m, a)));
        for (float s : scales) EXPECT_TRUE(SameBits(ToVec3(ToLanes(a) * s), a * s));
        for (Vec3 b : Values) {
            Lanes3 la = ToLanes(a), lb = ToLanes(b);
            EXPECT_TRUE(SameBits(ToVec3(la + lb), a + b));
            EXPECT_TRUE(SameBits(ToVec3(la - lb), a - b));
            EXPECT_TRUE(SameBits(ToVec3(Cross(la, lb)), Cross(a, b)));
            EXPECT_TRUE(SameBits(Dot(la, lb), Dot(a, b)));
        }
    }
}

// Rounding to 16.16: halves go to even, values beyond the 32-bit range to
// its ends and NaN to 0, in whichever lane they stand.
TEST(VecLanes, RoundingGivesTheBitsOfRoundVector) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Vec3 cases[] = {
        {0.5f / 65536, 1.5f / 65536, -2.5f / 65536},
        {-123.456f, 7.89e3f, -2.5e-3f},
        {32767.996f, -32768.0f, 1.0f},
        {32768.0f, 1.0f, -1.0f},
        {1.0f, -32768.004f, 2.0f},
        {1.0f, 2.0f, 1e30f},
        {nan, 1.0f, -1.0f},
        {1.0f, 2.0f, nan},
        {inf, -inf, 0.25f},
    };
    for (Vec3 a : cases) {
        FixedVector lanes;
        StoreFixedVector(lanes, RoundLanes(ToLanes(a)));
        EXPECT_EQ(lanes, RoundVector(a)) << a.x << " " << a.y << " " << a.z;
    }
}

} // namespace
