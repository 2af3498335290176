// libFuzzer target for the engine file reader, whole and parameters only.
//
// Input layout: byte 0 bit 0 chooses parameters only, its upper bits the car
// class the engine is derived for; the rest is an engine file, header
// included; the magic is not checked, a version above the known one is
// refused as the file open does. An engine read is then derived and run at
// full throttle: whatever the file holds, it must stay finite.

#include "core/base/tagged_stream.h"
#include "vehicle/car_class.h"
#include "vehicle/engine.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size == 0) return 0;
    TaggedStream s;
    int version = 0;
    if (!OpenTaggedMemory(s, input + 1, size - 1, version) || version > EngineFileVersion) return 0;
    EngineModel engine;
    if (!ReadEngine(engine, s, version, input[0] & 1)) return 0;
    EngineFromClass(engine, (input[0] >> 1) % CarClassCount);
    EngineResetRunning(engine);
    EngineRepair(engine);
    EngineStart(engine);
    engine.appliedThrottle = 1;
    float power = 0, limiter = 0;
    for (int i = 0; i < 2000; ++i) EngineStep(engine, 0.0005f, power, limiter);
    if (!std::isfinite(engine.speed) || !std::isfinite(engine.maxPower) ||
        !std::isfinite(engine.turboSpeed))
        __builtin_trap();
    return 0;
}
