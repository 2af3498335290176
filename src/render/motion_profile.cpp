// The plan is a quintic in time: value and speed start where they are and
// end at the target with zero acceleration.

#include "render/motion_profile.h"

void ClearMotionProfile(MotionProfile& p) {
    p = MotionProfile{};
}

void InitMotionProfile(MotionProfile& p, float value, float speed) {
    p = MotionProfile{};
    p.value = p.target = p.startValue = value;
    p.speed = speed;
}

void SetMotionTarget(MotionProfile& p, float target, float targetSpeed, float duration) {
    // A plan of no length would divide by zero: arrive at once instead.
    if (!(duration > 0)) {
        p.startValue = p.value = p.target = target;
        p.startSpeed = p.speed = 0;
        p.elapsed = p.duration = 0;
        p.c0 = p.c1 = p.c2 = 0;
        return;
    }
    const float P0 = p.value, U = p.speed, T = duration;
    p.startValue = P0;
    p.startSpeed = U;
    p.target = target;
    p.duration = T;
    p.elapsed = 0;
    const float D = target - P0 - U * T; // beyond where coasting would end
    const float dv = targetSpeed - U;
    const float T2 = T * T, T3 = T2 * T;
    p.c0 = 12 * D / T2 - 6 * dv / T;
    p.c1 = 30 * dv / T2 - 48 * D / T3;
    p.c2 = 72 * D / (T2 * T2) - 48 * dv / T3;
}

void StepMotionProfile(MotionProfile& p, float dt) {
    p.elapsed += dt;
    if (p.elapsed >= p.duration) {
        p.value = p.target;
        p.speed = 0;
        p.elapsed = p.duration;
        return;
    }
    const float t = p.elapsed, t2 = t * t, t3 = t2 * t;
    p.speed = p.startSpeed + p.c0 * t + p.c1 * t2 / 2 + p.c2 * t3 / 6;
    p.value = p.startValue + p.startSpeed * t + p.c0 * t2 / 2 + p.c1 * t3 / 6 + p.c2 * t2 * t2 / 24;
}
