// "data\misc\views.bin": the two view configurations.
//
// Layout (tagged stream, magic "TVNVSF", version 1 written and the highest
// read): a 32-bit 0, then the single-screen and the span record, each:
//   1 byte   equal screen widths
//   1 byte   full width external views
//   2 bytes  zero
//   4 bytes  left screens
//   4 bytes  right screens
//   4 bytes  zero
//   4 bytes  field of view (float, degrees)
//   4 bytes  bezel compensation (float, percent)
//   4 bytes  main screen width (pixels)
//   4 bytes  side screen width (pixels)
//   4 bytes  screen angle (float, degrees)   -- version 1 on
//   4 bytes  view offset (float)             -- version 1 on
//   8 bytes  zero                            -- version 1 on
// A version 0 record ends after the side screen width (32 bytes).
#include "render/view.h"

#include "core/base/log.h"
#include "core/base/tagged_stream.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

ViewConfig ViewConfigs[2];

namespace {

constexpr const char* kViewsPath = "data\\misc\\views.bin";
constexpr const char* kViewsMagic = "TVNVSF";
constexpr int kViewsVersion = 1;

void ReadRecord(TaggedStream& s, ViewConfig& v, int version) {
    v.equalWidths = uint8_t(ReadByte(s));
    v.fullWidthExternal = uint8_t(ReadByte(s));
    ReadShort(s);
    v.leftScreens = std::clamp(int(ReadInt(s)), 0, 5);
    v.rightScreens = std::clamp(int(ReadInt(s)), 0, 5);
    ReadInt(s);
    v.fov = ReadFloat(s);
    v.bezel = ReadFloatClamped(s, 0, 20);
    v.mainWidth = std::clamp(int(ReadInt(s)), 1024, 4096);
    v.sideWidth = std::clamp(int(ReadInt(s)), 1024, 4096);
    if (version < 1) {
        v.screenAngle = 0;
        v.viewOffset = 0;
        return;
    }
    v.screenAngle = ReadFloat(s);
    v.viewOffset = ReadFloatClamped(s, -0.75f, 0.75f);
    ReadInt(s);
    ReadInt(s);
}

void WriteRecord(TaggedStream& s, const ViewConfig& v) {
    WriteByte(s, v.equalWidths);
    WriteByte(s, v.fullWidthExternal);
    WriteShort(s, 0);
    WriteInt(s, v.leftScreens);
    WriteInt(s, v.rightScreens);
    WriteInt(s, 0);
    WriteFloat(s, v.fov);
    WriteFloat(s, v.bezel);
    WriteInt(s, v.mainWidth);
    WriteInt(s, v.sideWidth);
    WriteFloat(s, v.screenAngle);
    WriteFloat(s, v.viewOffset);
    WriteInt(s, 0);
    WriteInt(s, 0);
}

} // namespace

void DefaultViews() {
    View = ViewGeometry{};
    ViewConfigs[0] = ViewConfig{};
    ViewConfigs[1] = ViewConfig{};
    ViewConfigs[1].leftScreens = 1;
    ViewConfigs[1].rightScreens = 1;
    ViewConfigs[1].fov = 60;
}

void LoadViews() {
    TaggedStream s;
    int version = 0;
    if (OpenTagged(s, kViewsPath, kViewsMagic, version, kViewsVersion) == nullptr) {
        ReadInt(s);
        ReadRecord(s, ViewConfigs[0], version);
        ReadRecord(s, ViewConfigs[1], version);
        if (s.overrun) DefaultViews();
    } else {
        DefaultViews();
    }
    CloseTagged(s);
    UpdateViewGeometry();
}

bool SaveViews() {
    TaggedStream s;
    std::vector<uint8_t> bytes;
    CreateTaggedMemory(s, bytes, kViewsMagic, kViewsVersion);
    WriteInt(s, 0);
    WriteRecord(s, ViewConfigs[0]);
    WriteRecord(s, ViewConfigs[1]);
    if (SaveTaggedMemory(s, kViewsPath)) return true;
    char line[128];
    std::snprintf(line, sizeof line, "%s : ^L%s", UiText(54), kViewsPath);
    LogLine(line);
    UiMessageError(line);
    return false;
}
