/*
 * Poses a driver's rig in 16.16 fixed point from the steering angle and the look. The angle
 * becomes a fractional frame number, and the two frames around it are blended entry by entry into
 * the caller's array. The head turn then edits that array in place, so it has to follow the pose,
 * which would overwrite it. The helmet is derived from whatever head transform it is given, so it
 * comes last.
 */
#include "presentation/driver_pose.h"

#include "render/animation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Works in double because the difference of two 32-bit values can overflow an int32_t and lose low
// bits in a float.
int32_t Blend(int32_t a, int32_t b, float t) {
    return FixedRound(double(a) + double(t) * (double(b) - double(a)));
}

// 65536 units make a full turn; the mask wraps negative angles, so -16384 becomes 49152.
FixedMatrix AngleMatrix(int axis, int32_t angle) {
    const int32_t c = FixedCos(angle & 0xFFFF), s = FixedSin(angle & 0xFFFF);
    FixedMatrix m{{{65536, 0, 0}, {0, 65536, 0}, {0, 0, 65536}}};
    const int a = (axis + 1) % 3, b = (axis + 2) % 3;
    m.m[a][a] = c;
    m.m[a][b] = -s;
    m.m[b][a] = s;
    m.m[b][b] = c;
    return m;
}

// Positions of a rig stay within a few metres; sums and differences of any
// two are taken in 64 bits and held to the 16.16 range.
int32_t Sum(int64_t a, int64_t b) {
    return int32_t(std::clamp<int64_t>(a + b, INT32_MIN, INT32_MAX));
}

// The products are summed in 64 bits and shifted down once; the result is a separate matrix, so an
// operand may also be the target.
FixedMatrix Mul(const FixedMatrix& a, const FixedMatrix& b) {
    FixedMatrix out;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            int64_t sum = 0;
            for (int k = 0; k < 3; ++k) sum += int64_t(a.m[r][k]) * b.m[k][c];
            out.m[r][c] = int32_t(sum >> 16);
        }
    return out;
}

} // namespace

float SteerFramePosition(float steerAngle, float lockDegrees, int frames) {
    const float lock = lockDegrees * 3.14159265f / 180;
    // Written as a negation so that a NaN lock is refused along with zero and negative ones,
    // before the division.
    if (!(lock > 0) || frames < 1) return 0;
    // With a 30 degree lock and 31 frames, +15 degrees gives (1 - 0.75) * 30 = 7.5, halfway
    // between frames 7 and 8.
    const float x = (1 - (lock + steerAngle) * 0.5f / lock) * float(frames - 1);
    return std::clamp(x, 0.0f, float(frames - 1));
}

Vec3 DriverPose(const Animation& steer, float steerAngle, float lockDegrees, FixedTransform* states,
                int count) {
    const int frames = steer.FrameCount();
    if (frames >= 1 && count > 0) {
        const float x = SteerFramePosition(steerAngle, lockDegrees, frames);
        const int i = frames >= 2 ? int(std::floor(x)) % frames : 0;
        // At the last frame j wraps to 0, but t is 0 there, so frame 0 adds nothing.
        const int j = frames >= 2 ? (i + 1) % frames : 0;
        const float t = frames >= 2 ? x - std::floor(x) : 0;
        const auto& a = steer.frames[size_t(i)].transforms;
        const auto& b = steer.frames[size_t(j)].transforms;
        // The shortest of the three lengths bounds the loop; states past it keep what they held.
        const int n = std::min({count, int(a.size()), int(b.size())});
        for (int k = 0; k < n; ++k) {
            FixedTransform& out = states[k];
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    out.m.m[r][c] = Blend(a[size_t(k)].m.m[r][c], b[size_t(k)].m.m[r][c], t);
            out.t = {Blend(a[size_t(k)].t.x, b[size_t(k)].t.x, t),
                     Blend(a[size_t(k)].t.y, b[size_t(k)].t.y, t),
                     Blend(a[size_t(k)].t.z, b[size_t(k)].t.z, t)};
        }
    }
    if (count < 1) return {0, 0, 0};
    return {FixedToFloat(states[0].t.x), FixedToFloat(states[0].t.y),
            FixedToFloat(states[0].t.z) - 0.02f};
}

void TurnDriverHead(FixedTransform* states, int count, float yaw, float pitch, int carClass) {
    if (count < 2) return;
    pitch = std::clamp(pitch, -1.5f, 1.5f);
    // 10430 is about 65536 / (2 pi), turning radians into angle units.
    const int32_t yawAngle = int32_t(std::lround(yaw * 10430));
    // Class 0 takes a quarter of the pitch, reversed; the others take an eighth. A pitch of 1.5
    // gives -3911 or 1956 units.
    const int32_t pitchAngle = carClass == 0 ? int32_t(std::lround(-pitch * 2607.5f))
                                             : int32_t(std::lround(pitch * 1303.75f));
    const FixedMatrix turn = Mul(AngleMatrix(0, pitchAngle), AngleMatrix(2, yawAngle));
    FixedTransform& head = states[0];
    const FixedVector neck = states[1].t;
    head.m = Mul(turn, head.m);
    // The head's offset from the neck is turned and added back, so the head swings around the neck
    // instead of spinning in place.
    const FixedVector d{Sum(head.t.x, -int64_t(neck.x)), Sum(head.t.y, -int64_t(neck.y)),
                        Sum(head.t.z, -int64_t(neck.z))};
    FixedVector r;
    FixedMatVec(turn, d, r);
    head.t = {Sum(neck.x, r.x), Sum(neck.y, r.y), Sum(neck.z, r.z)};
    states[1].m = Mul(AngleMatrix(2, int32_t(std::lround(yaw * 5215))), states[1].m);
}

FixedTransform HelmetPlacement(const FixedTransform& head) {
    FixedTransform out = head;
    // Multiplying on the right turns the helmet about the head's own axis, not the car's; the
    // position is unchanged.
    out.m = Mul(head.m, AngleMatrix(0, 32768));
    return out;
}
