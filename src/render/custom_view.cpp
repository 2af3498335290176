// Custom view files.
//
// File layout (TaggedStream, magic "TVNCVW", version 6 written, 6 the highest
// read), version 6 body of 76 bytes:
//   0   1  draw mode (above 2 read as 2)
//   1   3  0, 1, 0
//   4   1  clocks mode
//   5   1  draw driver / wheel
//   6   1  mirror mode
//   7   1  acceleration shifts viewpoint
//   8   1  look function
//   9   3  zeros
//   12  4  custom view field of view, one screen (float, degrees)
//   16  4  custom view field of view, several screens
//   20 12  custom view x, y, z offset (floats, metres)
//   32  8  custom view pitch, rotation (degrees)
//   40  8  custom view mirror offset lateral, vertical (metres)
//   48 12  driver view x, y, z offset
//   60  8  driver view pitch, rotation
//   68  8  driver view mirror offset lateral, vertical
// Older versions: up to 2 hold nothing used; 3 lacks the look function and
// the fields of view (bytes 8..19) and after the custom pitch and rotation
// holds the driver pitch and rotation and the custom mirror offsets; 4 and 5
// add the driver mirror offsets; 5 has bytes 8..19.
// Every value is kept to the range the view pages give it, whatever the
// version; one that is not a number keeps its default.
#include "render/custom_view.h"

#include "core/base/file_helpers.h"
#include "core/base/log.h"
#include "core/base/tagged_stream.h"
#include "core/base/ui_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

CustomView CarCustomView;

namespace {

// A value kept to its range; one that is not a number keeps the field's
// default.
float ReadViewFloat(TaggedStream& s, float low, float high, float fallback) {
    float v = ReadFloat(s);
    return std::isnan(v) ? fallback : std::clamp(v, low, high);
}

// The ranges of the values the view pages edit (degrees and metres); a field
// of view reaches down to that of one of eleven screens.
constexpr float kFovLow = 1, kFovHigh = 160;
constexpr float kPitchLimit = 45, kDriverRotationLimit = 45, kCustomRotationLimit = 180;

void ReadMirrors(TaggedStream& s, float* mirror, float verticalLow) {
    mirror[0] = ReadViewFloat(s, 0, 0.4f, 0);
    mirror[1] = ReadViewFloat(s, verticalLow, 0.1f, 0);
}

} // namespace

void CustomViewPath(char* out, size_t size, const char* code) {
    snprintf(out, size, "data\\views\\%.3s.cvw", code);
}

bool HasViewCarCode() {
    return CarCustomView.carCode[0] != 0;
}

void DefaultCustomView() {
    char code[4];
    std::memcpy(code, CarCustomView.carCode, sizeof code);
    CarCustomView = CustomView{};
    std::memcpy(CarCustomView.carCode, code, sizeof code);
}

bool ReadCustomViewBody(TaggedStream& s, int version, CustomView& v) {
    if (version < 3) return true;
    v.drawMode = uint8_t(std::min(ReadByte(s) & 0xFF, 2));
    uint8_t skip[3];
    ReadBytes(s, skip, 3);
    v.clocksMode = uint8_t(ReadByte(s));
    v.drawDriverWheel = uint8_t(ReadByte(s));
    v.mirrorMode = uint8_t(ReadByte(s));
    v.accelerationShift = uint8_t(ReadByte(s));
    if (version >= 5) {
        v.lookFunction = uint8_t(ReadByte(s));
        ReadBytes(s, skip, 3);
        v.fovSingle = ReadViewFloat(s, kFovLow, kFovHigh, CustomView{}.fovSingle);
        v.fovMulti = ReadViewFloat(s, kFovLow, kFovHigh, CustomView{}.fovMulti);
    }
    v.customOffset[0] = ReadViewFloat(s, -2, 2, 0);
    v.customOffset[1] = ReadViewFloat(s, -3, 3, 0);
    v.customOffset[2] = ReadViewFloat(s, -0.6f, 0.6f, 0);
    v.customPitch = ReadViewFloat(s, -kPitchLimit, kPitchLimit, 0);
    v.customRotation = ReadViewFloat(s, -kCustomRotationLimit, kCustomRotationLimit, 0);
    if (version == 6) {
        ReadMirrors(s, v.customMirror, -0.02f);
        v.driverOffset[0] = ReadViewFloat(s, -0.05f, 0.05f, 0);
        v.driverOffset[1] = ReadViewFloat(s, 0, 0.2f, 0);
        v.driverOffset[2] = ReadViewFloat(s, -0.05f, 0.05f, 0);
    }
    v.driverPitch = ReadViewFloat(s, -kPitchLimit, kPitchLimit, 0);
    v.driverRotation = ReadViewFloat(s, -kDriverRotationLimit, kDriverRotationLimit, 0);
    if (version == 6) {
        ReadMirrors(s, v.driverMirror, 0);
    } else {
        ReadMirrors(s, v.customMirror, -0.02f);
        if (version >= 4) ReadMirrors(s, v.driverMirror, 0);
    }
    return !s.overrun;
}

void WriteCustomViewBody(TaggedStream& s, const CustomView& v) {
    const uint8_t head[12] = {
        v.drawMode,     0, 1, 0, v.clocksMode, v.drawDriverWheel, v.mirrorMode, v.accelerationShift,
        v.lookFunction, 0, 0, 0};
    WriteBytes(s, head, sizeof head);
    const float values[] = {
        v.fovSingle,       v.fovMulti,        v.customOffset[0], v.customOffset[1],
        v.customOffset[2], v.customPitch,     v.customRotation,  v.customMirror[0],
        v.customMirror[1], v.driverOffset[0], v.driverOffset[1], v.driverOffset[2],
        v.driverPitch,     v.driverRotation,  v.driverMirror[0], v.driverMirror[1]};
    for (float f : values) WriteFloat(s, f);
}

int SaveCustomView() {
    if (!CarCustomView.changed) return 0;
    CarCustomView.changed = false;
    if (!HasViewCarCode()) return 0;
    char path[64];
    CustomViewPath(path, sizeof path, CarCustomView.carCode);
    std::vector<uint8_t> data;
    TaggedStream s;
    CreateTaggedMemory(s, data, kCustomViewMagic, kCustomViewVersion);
    WriteCustomViewBody(s, CarCustomView);
    return SaveTaggedMemory(s, path) ? 1 : 0;
}

const char* LoadCustomView() {
    DefaultCustomView();
    if (!HasViewCarCode()) return nullptr;
    char path[64];
    CustomViewPath(path, sizeof path, CarCustomView.carCode);
    // A car without a file keeps the defaults until its set is saved.
    if (!FileExists(path)) return nullptr;
    TaggedStream s;
    int version = 0;
    // Read straight from the file: the body read is a fixed handful of bytes,
    // whatever the file's length.
    const char* error = OpenTagged(s, path, kCustomViewMagic, version, kCustomViewVersion);
    if (!error) {
        CustomView read = CarCustomView;
        // A short file keeps the defaults rather than half a set.
        if (ReadCustomViewBody(s, version, read))
            CarCustomView = read;
        else
            error = UiTexts[TX_3g_filetoos];
        CloseTagged(s);
    }
    if (error) LogPrintf("%s %s", error, ShownPath(path).c_str());
    return error;
}

void SelectViewCar(const char* carCode) {
    char code[4] = {};
    if (carCode) std::memcpy(code, carCode, strnlen(carCode, sizeof code));
    if (std::memcmp(code, CarCustomView.carCode, sizeof code) == 0) return;
    SaveCustomView();
    if (strnlen(code, sizeof code) < 3) return;
    code[3] = 0;
    std::memcpy(CarCustomView.carCode, code, sizeof code);
    LoadCustomView();
}
