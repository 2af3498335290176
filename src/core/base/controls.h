#pragma once
// Controller configuration and the player profile values the controllers read.

struct ControllerConfig {
    float mouseXScale = 1.0f;
    float mouseYScale = 1.0f;
    int removeDeadZones = 0;
    int ffDeviceIndex = 0;
    int ffShiftDeviceIndex = 0;
    int forceFeedback = 1;
};
extern ControllerConfig Controls;

struct PlayerProfileData {
    int gearShiftMode = 1; ///< 0 auto, 1 sequential, 2 shifter, 3 ff stick
};
extern PlayerProfileData PlayerProfile;
