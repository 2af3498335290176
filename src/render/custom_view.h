#pragma once
// The custom view settings of one car model at a time: eye offsets, pitch,
// rotation and mirror offsets of the driver view and of the custom view, what
// is drawn, the clocks and mirror modes, the look function and the custom
// view's field of view. Each car code has its file "data\views\<code>.cvw".
//
// Call order: the in-race code selects the car whose set applies
// (SelectViewCar), which saves the previous set when it changed; editors set
// `changed`; SaveCustomView runs again at shut-down.

#include <cstddef>
#include <cstdint>

struct TaggedStream;

struct CustomView {
    char carCode[4] = {}; ///< three letters; empty: no car
    bool changed = false;
    uint8_t drawMode = 1; ///< 0..2; 2: chosen by whether the eye is inside the car
    uint8_t clocksMode = 2;
    uint8_t drawDriverWheel = 0;
    uint8_t mirrorMode = 2;
    uint8_t accelerationShift = 1; ///< acceleration shifts the viewpoint
    uint8_t lookFunction = 0;
    float fovSingle = 90, fovMulti = 120;      ///< degrees: one screen, several screens
    float customOffset[3] = {};                ///< metres: x -2..2, y -3..3, z -0.6..0.6
    float customPitch = 0, customRotation = 0; ///< degrees
    float customMirror[2] = {};                ///< metres: lateral 0..0.4, vertical -0.02..0.1
    float driverOffset[3] = {};                ///< metres: x, z -0.05..0.05, y 0..0.2
    float driverPitch = 0, driverRotation = 0; ///< degrees
    float driverMirror[2] = {};                ///< metres: lateral 0..0.4, vertical 0..0.1
};
// Program lifetime: the set of the car whose view is shown.
extern CustomView CarCustomView;

constexpr int kCustomViewVersion = 6;
constexpr char kCustomViewMagic[] = "TVNCVW";

bool HasViewCarCode();
// Every field to its default, the changed flag clear (the car code is kept).
void DefaultCustomView();
// Writes the set when it changed and a car is set (clearing the flag); 1 when
// written, 0 when there was nothing to write or the file could not be written
// (the old file is then kept whole).
int SaveCustomView();
// Defaults, then the current car's file when it opens. A file that is there
// but refused (not a view file, of a later version, too short) keeps the
// defaults: the reason is logged with the path and returned; null when the
// file was read or there is none.
const char* LoadCustomView();
// "data\views\<code>.cvw" of the first three characters of code.
void CustomViewPath(char* out, size_t size, const char* code);
// Saves the current set and loads the one of the new code when the code
// differs in its first four bytes; a code shorter than three characters loads
// nothing.
void SelectViewCar(const char* carCode);

// The body of a file of the version into view (defaults for what an older
// version lacks, values kept to their ranges); false when the body is short.
bool ReadCustomViewBody(TaggedStream& s, int version, CustomView& view);
void WriteCustomViewBody(TaggedStream& s, const CustomView& view);
