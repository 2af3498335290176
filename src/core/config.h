#pragma once
// User settings, read from "cfg.txt" at start and written back at shut-down.

#include <cstdint>

struct ConfigSettings {
    int startWindowed = 0;    ///< "Start Windowed"
    int gameLimitFps = 0;     ///< "Game Limit FPS"
    int minFrameTime = 10;    ///< "Min Frame Time", ms
    int minSleep = 1;         ///< "Min Sleep", ms, at least 1
    float mainLod = 1.0f;     ///< "Main LOD"
    int antialiasing = 0;     ///< "Antialiasing"
    int screenFlags = 0;      ///< "Screen Flags"
    int menuFrameTime = 25;   ///< not in the file: frame time of menus, ms
};

extern ConfigSettings Config;
