// libFuzzer target for the car definition reader: a definition stream, header
// included (the magic is not checked; a version above the known one is
// refused as the file open does). Byte 0 chooses the reader options: bit 0
// the driver-side swap, bit 1 definition values only, bits 2..3 the setup
// choice (3: the caller's own record, which is clamped to the car's limits).
// The body model is a small object with a rear wing.

#include "core/base/tagged_stream.h"
#include "vehicle/car.h"

#include <cstring>

namespace {

const Object3D* Model(const char*) {
    static Object3D model;
    static bool built = false;
    if (!built) {
        InitObject3D(&model);
        for (int32_t y : {131072, -131072, 0})
            model.points.push_back({0, 0, 52428, y, y ? 13107 : 85196});
        Object3DTriangle t;
        t.corner[1] = 1;
        t.corner[2] = 2;
        model.triangles.push_back(t);
        model.subObjects.resize(1);
        InitObject3D(&model.subObjects[0]);
        model.subObjects[0].kind = 6;
        model.subObjects[0].offset = {0, -124518, 72089};
        built = true;
    }
    return &model;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 1) return 0;
    CarHooks.findBuiltInObject = Model;
    TaggedStream s;
    int version = 0;
    if (!OpenTaggedMemory(s, input + 1, size - 1, version) || version > CarDefinitionVersion)
        return 0;
    CarSetup own{};
    std::memset(&own, 0xA5, sizeof own);
    CarReadOptions o;
    o.options = input[0] & 1;
    o.definitionOnly = (input[0] >> 1) & 1;
    o.setupChoice = (input[0] >> 2) & 3;
    if (o.setupChoice == 3) {
        o.setupChoice = -1;
        o.setupRecord = &own;
    }
    o.driverModel = input[0] & 0x10 ? 0 : -1;
    Car* car = ConstructCar();
    ReadCarDefinition(*car, s, version, o);
    DestroyCar(car);
    return 0;
}
