#pragma once
// The front-end screen record. A concrete screen begins with these fields and
// adds its own state behind them.

#include <cstdint>

struct MouseEvent;
struct Screen;

using ScreenFrameFn = Screen* (*)(Screen* screen);
using ScreenKeyFn = void (*)(Screen* screen, int key);
using ScreenMouseFn = int (*)(Screen* screen, MouseEvent* event);

struct Screen {
    Screen* parent = nullptr; ///< the screen that opened this one; null for the root
    Screen* child = nullptr;  ///< sub-screen or dialog open over this one
    uint8_t alive = 0;
    uint8_t modal = 0;             ///< 1: receives key-down codes; 0: typed characters
    const char* name = nullptr;    ///< background picture name; null keeps the current one
    ScreenFrameFn frame = nullptr; ///< once per frame; returns the screen to run next
    ScreenKeyFn key = nullptr;
    ScreenMouseFn mouse = nullptr;
};
