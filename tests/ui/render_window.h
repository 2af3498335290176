#pragma once
// A hidden window with its graphics device and font textures, for the checks
// that draw into a back buffer and read it back.
#include "platform/native_window.h"
#include "render/device.h"
#include "ui/font_textures.h"

#include <gtest/gtest.h>

struct RenderWindow {
    platform::NativeWindow* window = nullptr;

    // Skips the test without a display. Called from SetUp or a test body, the
    // caller returns after it when IsSkipped() or HasFatalFailure().
    void Open(int width, int height) {
        platform::NativeWindowDesc desc;
        desc.width = width;
        desc.height = height;
        desc.hidden = true;
        window = platform::CreateNativeWindow(desc);
        if (!window) GTEST_SKIP() << "no display: " << platform::LastWindowError();
        DevSetFactory(platform::CreateGlGraphicsDevice);
        ASSERT_EQ(DevInit(true, -1, 0), 0);
        ASSERT_EQ(DevCreate(window, false, -1), 0);
        ASSERT_TRUE(CreateFontTextures());
    }

    // Releases what Open made; nothing when no window opened.
    void Close() {
        if (!window) return;
        ForgetFontTextures();
        DevRelease();
        platform::DestroyNativeWindow(window);
        window = nullptr;
    }
};
