#pragma once
// User settings, read from "cfg.txt" at start and written back at shut-down.

#include <cstdint>

// A display mode as the settings store it.
struct ModeSetting {
    int is16Bit = 0;     ///< 1 for a 16-bit colour mode
    int refreshRate = 0; ///< Hz, 0 for the adapter's default
    int width = 0;
    int height = 0;
};

struct ConfigSettings {
    int startWindowed = 0;        ///< "Start Windowed"
    int gameLimitFps = 0;         ///< "Game Limit FPS"
    int minFrameTime = 10;        ///< "Min Frame Time", ms
    int minSleep = 1;             ///< "Min Sleep", ms, at least 1
    float mainLod = 1.0f;         ///< "Main LOD"
    int antialiasing = 0;         ///< "Antialiasing"
    int screenFlags = 0;          ///< "Screen Flags"
    int menuFrameTime = 25;       ///< not in the file: frame time of menus, ms
    int hazeEffect = 1;           ///< "Haze Effect": fog at device creation
    int verticalSync = 0;         ///< "Vertical Sync"
    int mipFilter = 1;            ///< "Mip Filter": 0 bilinear, 1 trilinear, 2..16 anisotropic
    int lagPrevent = 1;           ///< "Lag Prevent": 0 off, 1 on, 2 lock without no-system-lock
    ModeSetting screenInfo;       ///< "Screen Info": the full-screen mode
    int fullScreenModeIndex = -1; ///< display-mode index, -1 none chosen
};

extern ConfigSettings Config;
