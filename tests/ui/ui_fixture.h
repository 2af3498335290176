#pragma once
// A clean toolkit for each test: empty button list and message banks, no
// press or drag, an 800 x 600 window with the plain interface transform.

#include "core/base/frame_timing.h"
#include "core/base/input.h"
#include "core/base/start_mode.h"
#include "core/base/ui_text.h"
#include "render/frame.h"
#include "render/view.h"
#include "ui/buttons_local.h"
#include "ui/ui.h"

#include <gtest/gtest.h>

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetUiTexts();
        InitMessagePalette();
        StartMode = StartModeState{};
        ResetInputState();
        Frame = FrameState{};
        Timing = FrameTiming{};
        WindowWidth = 800;
        WindowHeight = 600;
        ScreenArea = {800, 600};
        View = ViewGeometry{};
        ButtonInput = ButtonInteraction{};
        ButtonsResetInput();
        MessagesReset();
        InterfaceColours = InterfaceColourSet{};
        ApplyInterfaceColours();
    }

    // The pointer at interface coordinates (x, y) and the matching pixel.
    static void PointAt(float x, float y) {
        Input.mouseScreenX = x;
        Input.mouseScreenY = y;
        Input.mouseX = int((x + 1) * 400);
        Input.mouseY = int((y + 1) * 300);
    }
    static int Mouse(Screen* screen, int press, int release, int wheel = 0, int left = 0,
                     int right = 0) {
        MouseEvent e;
        e.press = press;
        e.release = release;
        e.wheel = wheel;
        e.leftHeld = left;
        e.rightHeld = right;
        return ButtonsHandleMouse(screen, &e);
    }
    static void Click(Screen* screen, float x, float y) {
        PointAt(x, y);
        Mouse(screen, 1, 0, 0, 1);
        Mouse(screen, 0, 1);
    }
};
