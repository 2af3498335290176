// libFuzzer target for the wheel values a car definition delivers: the wheel
// position through its reader, then geometry and tyre floats as they come,
// run through every suspension type and a few tyre temperature steps.
//
// Input layout: byte 0 the suspension type (mod 6), byte 1 the tyre type
// (mod 8), byte 2 bit 0 one segment; then the wheel position (3 × f32), then
// up to 24 f32 of geometry and tyre values, missing ones 0.

#include "core/base/tagged_stream.h"
#include "vehicle/tyre_tables.h"
#include "vehicle/wheel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 3) return 0;
    TaggedStream s;
    OpenBlockMemory(s, input + 3, size - 3);
    CarWheel w;
    InitWheel(w);
    if (!ReadWheelPosition(w, s)) return 0;
    RepairSuspension(w);
    w.suspensionType = uint8_t(input[0] % 6);
    WheelTyre t;
    t.type = input[1] % TyreTypeCount;
    float* geometry[] = {&w.mountHeight,
                         &w.baseArmAngle,
                         &w.geometryDirection[0],
                         &w.geometryDirection[1],
                         &w.lowerPivot[0],
                         &w.lowerPivot[1],
                         &w.upperPivot[0],
                         &w.upperPivot[1],
                         &w.topMount.x,
                         &w.topMount.z,
                         &w.instantCentreOffset.x,
                         &w.compression,
                         &t.radius,
                         &t.lowerArmLength,
                         &t.upperArmLength,
                         &t.uprightHalfHeight,
                         &t.uprightAngle,
                         &t.sideOffset,
                         &t.rimVolumeFactor,
                         &t.treadMassFactor,
                         &t.sidewallMassFactor,
                         &w.gasMass,
                         &t.rimWidth,
                         &w.pressure};
    for (float* value : geometry) {
        float v = ReadFloat(s);
        *value = s.overrun ? 0.0f : v;
    }
    w.sideSign = (input[2] & 2) ? -1.0f : 1.0f;
    SuspensionGeometry(w, t);
    bool one = input[2] & 1;
    InitTyreTemperatures(w, t, one);
    for (int i = 0; i < 3; ++i) UpdateTyreTemperatures(w, t, 0.01f, 1.0f, one);
    TyreWornOut(w, input[2]);
    return 0;
}
