/*
 * Checks the two global grip curves that InitTyreCurves fills, first by shape and then bit by bit.
 * A curve is 64 samples at equal steps; sample i belongs to the position (i + 1) * step, so there
 * is none for zero.
 */
#include "core/base/crc_tea.h"
#include "core/base/grip_curves.h"

#include <bit>
#include <gtest/gtest.h>

namespace {

uint32_t Bits(float f) {
    return std::bit_cast<uint32_t>(f);
}

// The order is part of the pinned result: the four parameters first, then the samples.
// InitCrcTable must have run before.
uint32_t CurveChecksum(const GripCurve& c) {
    uint32_t r = 0;
    for (float f : {c.knee, c.end, c.startSlopeProduct, c.step}) r = CrcAddInt(r, Bits(f));
    for (float f : c.samples) r = CrcAddInt(r, Bits(f));
    return r;
}

} // namespace

TEST(GripCurves, FirstCurve) {
    InitTyreCurves();
    const GripCurve& c = FirstGripCurve;
    EXPECT_FLOAT_EQ(c.startSlopeProduct, 1.8f);
    EXPECT_FLOAT_EQ(c.knee, 1.2f);
    EXPECT_FLOAT_EQ(c.step, 2.4f / 64);
    const float start[] = {0.0473f, 0.0953f, 0.1439f, 0.1930f};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(c.samples[i], start[i], 0.00005f) << i;
    // The step is 0.0375, so sample 31 lies at 32 * 0.0375 = 1.2, right on the knee.
    EXPECT_NEAR(c.samples[31], 1.15f, 0.0001f);
    EXPECT_FLOAT_EQ(c.samples[63], 0.95f);
    for (int i = 1; i < 31; ++i) EXPECT_GT(c.samples[i], c.samples[i - 1]);
}

TEST(GripCurves, SecondCurve) {
    InitTyreCurves();
    const GripCurve& c = SecondGripCurve;
    const float start[] = {0.0492f, 0.0979f, 0.1462f};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(c.samples[i], start[i], 0.00005f) << i;
    for (int i = 0; i < GripCurve::Samples; ++i)
        if ((i + 1) * c.step >= c.knee) {
            // From the knee on, this curve is flat.
            EXPECT_FLOAT_EQ(c.samples[i], 0.95f) << i;
        }
}

// Both curves feed the race checksums that every machine compares: their bits
// are pinned.
TEST(GripCurves, BitsArePinned) {
    InitCrcTable();
    InitTyreCurves();
    // Compares the bit pattern, because EXPECT_FLOAT_EQ would let the last few bits differ.
    EXPECT_EQ(Bits(FirstGripCurve.samples[0]), 0x3D41B333u);
    EXPECT_EQ(CurveChecksum(FirstGripCurve), 0x791B6B5Fu);
    EXPECT_EQ(CurveChecksum(SecondGripCurve), 0xC3DA038Cu);
}
