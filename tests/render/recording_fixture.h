#pragma once
// A render device created on the recording backend, released after each test.

#include "platform/record/recording_device.h"
#include "render/device.h"

#include <gtest/gtest.h>

#include <memory>

class RecordingFixture : public ::testing::Test {
public:
    // Adapters to give the next recording device; null for its own.
    static std::vector<platform::FakeAdapter>* nextAdapters;

protected:
    void SetUp() override { CreateDevice(); }
    void TearDown() override { ReleaseDevice(); }

    void CreateDevice() {
        DevSetFactory(&MakeRecording);
        ASSERT_EQ(DevInit(true, -1, 0), 0);
        ASSERT_EQ(DevCreate(nullptr, false, -1), 0);
        rec = static_cast<platform::RecordingDevice*>(RenderDev.gpu.get());
        rec->calls.clear();
    }

    static void ReleaseDevice() {
        DevRelease();
        DevSetFactory(platform::CreateGlGraphicsDevice);
    }

    static std::unique_ptr<platform::GraphicsDevice> MakeRecording() {
        auto device = std::make_unique<platform::RecordingDevice>();
        if (nextAdapters) device->adapters = *nextAdapters;
        return device;
    }

    platform::RecordingDevice* rec = nullptr;
};
