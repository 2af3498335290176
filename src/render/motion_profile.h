#pragma once
// A MotionProfile moves one value from where it is, at the speed it has, to a
// target value and target speed in a given time, arriving with zero
// acceleration. The acceleration along the plan is c0 + c1 t + c2 t^2 / 2.
// Time units are the caller's (the cameras use seconds).

struct MotionProfile {
    float value = 0;
    float target = 0;
    float speed = 0;   ///< current rate of change per time unit
    float elapsed = 0; ///< time since the plan began
    float duration = 0;
    float startValue = 0, startSpeed = 0;
    float c0 = 0, c1 = 0, c2 = 0;
};

// Every field 0.
void ClearMotionProfile(MotionProfile& p);
// At rest plan: value, target and start value = value; speed = speed.
void InitMotionProfile(MotionProfile& p, float value, float speed);
// Plans a move from the present value and speed to target at targetSpeed in
// duration (> 0; the target speed is not stored).
void SetMotionTarget(MotionProfile& p, float target, float targetSpeed, float duration);
// Advances the plan by dt; past its end the value rests on the target.
void StepMotionProfile(MotionProfile& p, float dt);
