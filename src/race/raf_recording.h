#pragma once
// Car data recordings ("data\raf\<name>.raf"): one lap of one car, sample by
// sample, for analysis by outside tools. The layout is at the top of
// raf_recording.cpp and in docs/replay_formats.md.
//
// Session lifetime: one recording at a time; ResetRafRecording drops it. The
// frames are kept in memory and the file is written whole when the lap ends,
// so a crash never leaves half a file.

#include <cstdint>

struct Car;

constexpr int RafVersion = 246;
constexpr int RafHeaderSize = 1024;
constexpr int RafFrameSize = 192;

enum RafState : int { RafOff = 0, RafArmed = 1, RafRecording = 2 };

// The car's recording state (RafState).
int RafStateOf(const Car& car);
// Arms the car for its next lap line under the name (data\raf\<name>.raf);
// an empty name disarms. Refused for a car that is recording already.
void SetLapDataOutput(Car* car, const char* name);
// Arms the car without a message (the replay check mode's best lap).
void ArmRafRecording(Car& car, const char* name);
// The lap line of an armed car: starts the recording (state 2) or drops it
// (state 0, the error shown).
void OpenRafFile(Car& car);
// One sample from the car's route step; in the replay check mode only every
// tenth call writes (the first call after the lap line writes).
void WriteRafFrame(Car& car);
// Ends a recording: patches the frame count, the lap validity and the lap's
// times, and writes the file. Any other car, or no recording, is left alone;
// the state becomes 0.
void CloseRafFile(Car& car);
void ResetRafRecording();
