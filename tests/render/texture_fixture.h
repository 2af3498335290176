#pragma once
// A recording render device with fresh load settings in a fresh working
// folder; message lines are collected.

#include "image_helpers.h"
#include "recording_fixture.h"

#include "core/base/config.h"
#include "core/base/log.h"
#include "render/texture.h"
#include "support/message_capture.h"

class TextureFixture : public RecordingFixture {
protected:
    void SetUp() override {
        TexLoad = TextureLoadSettings{};
        TexLoad.compression = false;
        Config.halfTexRes = 0;
        Config.textureSizeLimit = 4096;
        RecordingFixture::SetUp();
    }
    void TearDown() override {
        RecordingFixture::TearDown();
        TexLoad = TextureLoadSettings{};
    }
    bool Logged(const std::string& line) { return messages.Has(line); }

    TempDir dir;
    MessageCapture messages;
};
