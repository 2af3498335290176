#pragma once
// User settings, read from "cfg.txt" at start and written back at shut-down.

#include <cstdint>

struct ConfigSettings {
    int startWindowed = 0;  ///< "Start Windowed"
    int gameLimitFps = 0;   ///< "Game Limit FPS"
    int minFrameTime = 10;  ///< "Min Frame Time", ms
    int minSleep = 1;       ///< "Min Sleep", ms, at least 1
    float mainLod = 1.0f;   ///< "Main LOD"
    int antialiasing = 0;   ///< "Antialiasing"
    int screenFlags = 0;    ///< "Screen Flags"
    int menuFrameTime = 25; ///< not in the file: frame time of menus, ms

    struct ScreenMode {
        int bits16 = 1;  ///< 1: a 16-bit format
        int refresh = 0; ///< Hz, 0 any
        int width = 0, height = 0;
    };
    ScreenMode screenInfo;    ///< "Screen Info": the wanted full-screen mode
    ScreenMode presetInfo[4]; ///< "INFO_F9".."INFO_F12"
    int presetModeIndex[4] = {-1, -1, -1, -1};
    int fullScreenModeIndex = -1; ///< not in the file: chosen at start-up
    int simpleTrack = 0;          ///< "Simple Track"
    int edCharSize = 1;           ///< "Ed Char Size"
    int zbdSelect = 0;            ///< "ZBD Select" (card_cfg.txt)
    int adapterSelect = 0;        ///< "Adapter Select" (card_cfg.txt)
};

extern ConfigSettings Config;
