// Light scheme and duplicator records of the world file.
//
// Light scheme: u8 old-layout flag, u8 time of day, u8 sky, u8 spare,
// [old layout: 12 bytes], char[16] sky texture, [old layout: 16 bytes],
// 4 x u8 sky light colour, i32 reserved, 4 x u8 sun colour, f32 sun level,
// f32 sky light level, i32 reserved, f32 sun heading, f32 sun elevation
// (radians, rounded to whole degrees when read), f32 fog ratio, f32 fog end
// (metres), i32 reserved, 4 x u8 fog colour.
// The duplicator record is in track_world.h.
#include "world/track_world.h"

#include "render/model/object3d.h"
#include "render/model/revolved.h"
#include "world/world_drawing.h"

#include <algorithm>
#include <cmath>

namespace {

float WholeDegrees(float radians) {
    if (!std::isfinite(radians)) return 0;
    return float(std::lround(std::fmax(std::fmin(radians * 57.295776f, 1e9f), -1e9f))) / 57.295776f;
}

} // namespace

bool ReadLightScheme(LightScheme& l, TaggedStream& s) {
    l.oldLayout = uint8_t(ReadByte(s));
    l.timeOfDay = uint8_t(ReadByte(s));
    l.sky = uint8_t(ReadByte(s));
    l.spare = uint8_t(ReadByte(s));
    uint8_t filler[16];
    if (l.oldLayout) ReadBytes(s, filler, 12);
    ReadBytes(s, l.skyTexture, 16);
    l.skyTexture[16] = 0;
    if (l.oldLayout) ReadBytes(s, filler, 16);
    ReadBytes(s, l.skyLight, 4);
    l.reserved1 = ReadInt(s);
    ReadBytes(s, l.sunColour, 4);
    l.sunLevel = ReadFloat(s);
    l.skyLightLevel = ReadFloat(s);
    l.reserved2 = ReadInt(s);
    l.sunHeading = WholeDegrees(ReadFloat(s));
    l.sunElevation = WholeDegrees(ReadFloat(s));
    l.fogRatio = ReadFloat(s);
    l.fogEnd = ReadFloat(s);
    l.reserved3 = ReadInt(s);
    ReadBytes(s, l.fogColour, 4);
    return !s.overrun;
}

void WriteLightScheme(const LightScheme& l, TaggedStream& s) {
    WriteByte(s, 0);
    WriteByte(s, l.timeOfDay);
    WriteByte(s, l.sky);
    WriteByte(s, l.spare);
    WriteName(s, l.skyTexture);
    WriteBytes(s, l.skyLight, 4);
    WriteInt(s, l.reserved1);
    WriteBytes(s, l.sunColour, 4);
    WriteFloat(s, l.sunLevel);
    WriteFloat(s, l.skyLightLevel);
    WriteInt(s, l.reserved2);
    WriteFloat(s, l.sunHeading);
    WriteFloat(s, l.sunElevation);
    WriteFloat(s, l.fogRatio);
    WriteFloat(s, l.fogEnd);
    WriteInt(s, l.reserved3);
    WriteBytes(s, l.fogColour, 4);
}

bool ReadDuplicator(Duplicator& d, TaggedStream& s, int version) {
    d.kind = uint8_t(ReadByte(s));
    d.kept1 = uint8_t(ReadByte(s));
    d.flags = uint8_t(ReadByte(s));
    d.kept2 = uint8_t(ReadByte(s));
    d.scale = ReadFloat(s);
    d.stiffness = ReadFloat(s);
    d.friction = ReadFloat(s);
    d.damping = ReadFloat(s);
    d.density = ReadFloat(s);
    if (d.flags & 2) {
        d.extra[0] = ReadFloat(s);
        d.extra[1] = ReadFloat(s);
    }
    d.kept3 = uint8_t(ReadByte(s));
    d.physics = uint8_t(ReadByte(s));
    d.layoutUse = uint8_t(ReadByte(s));
    d.pitGarage = uint8_t(ReadByte(s));
    if (s.overrun) return false;
    if (d.kind == 0) {
        d.object = NewObject3D();
        return ReadObject3D(d.object, s, version, 1, 1, 1, nullptr) == 1 && !s.overrun;
    }
    if (d.kind == 1) {
        d.revolved = new RevolvedObject();
        return RevolvedObjectRead(d.revolved, s, version) >= 0 && !s.overrun;
    }
    return true;
}

void WriteDuplicator(const Duplicator& d, TaggedStream& s) {
    int kind = d.object ? 0 : d.revolved ? 1 : 2;
    WriteByte(s, kind);
    WriteByte(s, d.kept1);
    WriteByte(s, d.flags);
    WriteByte(s, d.kept2);
    WriteFloat(s, d.scale);
    WriteFloat(s, d.stiffness);
    WriteFloat(s, d.friction);
    WriteFloat(s, d.damping);
    WriteFloat(s, d.density);
    if (d.flags & 2) {
        WriteFloat(s, d.extra[0]);
        WriteFloat(s, d.extra[1]);
    }
    WriteByte(s, d.kept3);
    WriteByte(s, d.physics);
    WriteByte(s, d.layoutUse);
    WriteByte(s, d.pitGarage);
    if (d.object)
        WriteObject3D(d.object, s, true);
    else if (d.revolved)
        WriteRevolvedObject(d.revolved, s);
}

const char* InstanceObjectName(const Duplicator& d) {
    if (d.kind == 0 && d.object) return d.object->name;
    if (d.kind == 1 && d.revolved) return d.revolved->name;
    return nullptr;
}

void FreeDuplicator(Duplicator& d) {
    if (d.mesh && WorldDrawing.freeInstanceMesh) WorldDrawing.freeInstanceMesh(d);
    delete d.revolved;
    d.revolved = nullptr;
    if (d.object) {
        FreeObject3D(d.object);
        delete d.object;
        d.object = nullptr;
    }
}
