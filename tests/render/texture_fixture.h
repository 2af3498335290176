#pragma once
// A recording render device with fresh load settings in a fresh working
// folder; message lines go to "msg.log" there.

#include "image_helpers.h"
#include "recording_fixture.h"

#include "core/base/config.h"
#include "core/base/log.h"
#include "render/texture.h"

class TextureFixture : public RecordingFixture {
protected:
    void SetUp() override {
        TexLoad = TextureLoadSettings{};
        TexLoad.compression = false;
        Config.halfTexRes = 0;
        Config.textureSizeLimit = 4096;
        RecordingFixture::SetUp();
        SetSecondLogName("msg.log");
    }
    void TearDown() override {
        RecordingFixture::TearDown();
        TexLoad = TextureLoadSettings{};
        SetSecondLogName("");
    }
    bool Logged(const std::string& line) {
        return dir.Read("msg.log").find(line) != std::string::npos;
    }

    TempDir dir;
};
