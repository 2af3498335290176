// The controller calibration file "data\misc\cfg.clb":
//
//   offset  size  field
//   0       6     magic "KQCALI"
//   6       2     version, high byte first (246; later versions are refused)
//   8       4     s32 calibration lock
//   12      256   64 x (s16 minimum, s16 maximum), axis records 0..63 in order
//
// Numbers after the version are little-endian. The calibration belongs to the
// record index: it fits while the same controllers are attached in the same
// order. A missing, short or later file leaves the calibration as it is.
#include "core/program/controllers.h"

#include "core/base/tagged_stream.h"
#include "platform/files.h"

#include <cstring>

namespace {

constexpr const char* CalibrationPath = "data\\misc\\cfg.clb";
constexpr char Magic[6] = {'K', 'Q', 'C', 'A', 'L', 'I'};
constexpr int Version = 246;
constexpr size_t FileSize = 8 + 4 + MaxAxisRecords * 4;

void Put16(uint8_t* p, int v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

} // namespace

void SaveCalibration() {
    uint8_t data[FileSize];
    std::memcpy(data, Magic, 6);
    data[6] = uint8_t(Version >> 8);
    data[7] = uint8_t(Version);
    uint32_t lock = uint32_t(CalibrationLock);
    for (int i = 0; i < 4; ++i) data[8 + i] = uint8_t(lock >> (8 * i));
    for (int i = 0; i < MaxAxisRecords; ++i) {
        Put16(data + 12 + 4 * i, ControllerAxes[i].minimum);
        Put16(data + 14 + 4 * i, ControllerAxes[i].maximum);
    }
    platform::WriteWholeFile(CalibrationPath, data, sizeof data);
}

void LoadCalibration() {
    TaggedStream s;
    int version = 0;
    OpenTaggedFile(s, nullptr, CalibrationPath, "KQCALI", version, Version, false, kKiB);
    if (!s.HasFile()) return;
    int32_t lock = ReadInt(s);
    ControllerAxis axes[MaxAxisRecords];
    for (ControllerAxis& axis : axes) {
        axis.minimum = int16_t(ReadShort(s));
        axis.maximum = int16_t(ReadShort(s));
    }
    if (s.overrun) return; // a short file leaves the calibration as it is
    CalibrationLock = lock;
    for (int i = 0; i < MaxAxisRecords; ++i) {
        ControllerAxes[i].minimum = axes[i].minimum;
        ControllerAxes[i].maximum = axes[i].maximum;
    }
}
