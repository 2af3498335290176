#pragma once
// The render device on the recording backend, for the benchmarks that draw
// without a graphics driver.

#include "platform/record/recording_device.h"
#include "render/device.h"

#include <benchmark/benchmark.h>

#include <memory>

inline std::unique_ptr<platform::GraphicsDevice> MakeRecordingDevice() {
    return std::make_unique<platform::RecordingDevice>();
}

// Creates the render device on the recording backend: the device, or null
// after marking the benchmark skipped when it cannot be made.
inline platform::RecordingDevice* OpenRecordingDevice(benchmark::State& state) {
    DevSetFactory(&MakeRecordingDevice);
    if (DevInit(true, -1, 0) != 0 || DevCreate(nullptr, false, -1) != 0) {
        state.SkipWithError("no recording device");
        return nullptr;
    }
    return static_cast<platform::RecordingDevice*>(RenderDev.gpu.get());
}
