#pragma once
// User settings, read from "cfg.txt" at start and written back at shut-down.

#include <cstdint>

struct ConfigSettings {
    int startWindowed = 0;                     ///< "Start Windowed"
    int gameLimitFps = 0;                      ///< "Game Limit FPS"
    int minFrameTime = 10;                     ///< "Min Frame Time", ms
    int minSleep = 1;                          ///< "Min Sleep", ms, at least 1
    float mainLod = 1.0f;                      ///< "Main LOD"
    int antialiasing = 0;                      ///< "Antialiasing"
    int screenFlags = 0;                       ///< "Screen Flags"
    int menuFrameTime = 25;                    ///< not in the file: frame time of menus, ms
    int window[4] = {80, 80, 1104, 848};       ///< "Window": client area left, top, right, bottom
    char language[32] = "";                    ///< "Language"; empty for English
    int showNames = 0;                         ///< "Show Names"
    int showResultsMode = 1;                   ///< not in the file: 0 no, 1 auto, 2 yes
    int presetModeIndex[4] = {-1, -1, -1, -1}; ///< not in the file: "INFO_F9".."INFO_F12"
    int fullScreenModeIndex = -1;              ///< not in the file: display mode of full screen
};

extern ConfigSettings Config;
