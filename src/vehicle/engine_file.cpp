// Engine files: a tagged stream "TVNENG" of version 251 holding one engine
// block. The block, little-endian, with f the format byte (0 when absent):
//
//   flags              i32   bit 0 turbo; bit 1 alternative V8 order; bit 2
//                            speed factor and rev limit stored (f < 14); bit 3
//                            the format bytes follow
//   format f           u8    with flag bit 3; 14 is written, above 14 refused
//   reserved           3 x u8  with flag bit 3; 0
//   displacement       f32   cm^3
//   cylinders, layout  u8, u8
//   reserved           u16
//   max boost          f32   bar
//   turbo size         f32   f > 12
//   torque factor      f32
//   speed factor       f32   f = 14, or flag bit 2
//   torque limit       f32   f = 14
//   rev limit          f32   rad/s; f = 14, or flag bit 2 (else the default
//                            speed factor 1 and rev limit EngineDefaultRevLimit)
//   peak speed factor  f32
//   old value          i32   f < 2, skipped
//   sound definition         see SoundItems: the waves and sound values 1..29,
//                            and skipped old floats, each present from one
//                            format to another
//
// The newest layout (format 14) is 44 bytes of parameters, eight waves and the
// 29 sound values in order.
#include "vehicle/engine.h"

#include "core/base/tagged_stream.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"

#include <utility>
#include <vector>

namespace {

// One run of the sound definition: sound values first..last (1-based), or
// skipped old floats when first is 0 (last is then the count), or the waves
// when first is -1; present for formats lowest..highest.
struct SoundItem {
    int first, last, lowest, highest;
};

constexpr SoundItem SoundItems[] = {
    {0, 1, 0, 1},     {-1, 0, 0, 14},  {1, 1, 0, 14},   {2, 2, 12, 14},  {3, 7, 0, 14},
    {8, 8, 9, 14},    {0, 1, 0, 5},    {9, 9, 5, 14},   {10, 11, 0, 14}, {12, 13, 6, 14},
    {0, 3, 5, 7},     {14, 14, 5, 14}, {15, 17, 3, 14}, {18, 18, 6, 14}, {19, 20, 7, 14},
    {21, 22, 8, 14},  {0, 1, 0, 9},    {23, 23, 0, 14}, {24, 24, 9, 14}, {25, 26, 6, 14},
    {27, 29, 11, 14},
};

int StoredWaveCount(int format) {
    if (format < 6) return 4;
    return format < 8 ? format : EngineWaveCount;
}

void ReadParameters(EngineModel& e, TaggedStream& s, int format) {
    e.displacement = ReadFloat(s);
    e.cylinders = ReadByte(s);
    e.layout = ReadByte(s);
    ReadShort(s);
    e.maxBoost = ReadFloat(s);
    if (format > 12) e.turboSize = ReadFloat(s);
    e.torqueFactor = ReadFloat(s);
    if (format == EngineFormat) {
        e.speedFactor = ReadFloat(s);
        e.torqueLimit = ReadFloat(s);
        e.revLimit = ReadFloat(s);
    } else if (e.flags & EngineShapePair) {
        e.speedFactor = ReadFloat(s);
        e.revLimit = ReadFloat(s);
    } else {
        // Without them the engine's defaults stand, whatever the record held.
        e.speedFactor = 1;
        e.revLimit = EngineDefaultRevLimit;
        e.flags |= EngineShapePair;
    }
    e.peakSpeedFactor = ReadFloat(s);
    if (format < 2) ReadInt(s);
}

int ReadSound(EngineModel& e, TaggedStream& s, int version, int format) {
    for (char& c : e.sound.name) c = 0;
    for (const SoundItem& item : SoundItems) {
        if (format < item.lowest || format > item.highest) continue;
        if (item.first < 0) {
            for (int i = 0; i < StoredWaveCount(format); ++i)
                if (!ReadWave(e.waves[i], s, version)) return 0;
        } else if (item.first == 0) {
            for (int i = 0; i < item.last; ++i) ReadFloat(s);
        } else {
            for (int v = item.first; v <= item.last; ++v) e.sound.value[v - 1] = ReadFloat(s);
        }
    }
    return 1;
}

} // namespace

int ReadEngine(EngineModel& engine, TaggedStream& s, int version, int parametersOnly) {
    engine.flags = ReadInt(s);
    int format = 0;
    if (engine.flags & EngineHasFormat) {
        format = ReadByte(s);
        if (format > EngineFormat) {
            UiMessage("Could not read engine", ColourError);
            return 0;
        }
        for (int i = 0; i < 3; ++i) ReadByte(s);
    } else {
        engine.flags |= EngineHasFormat;
    }
    ReadParameters(engine, s, format);
    if (parametersOnly && format > 7) return 1;
    return ReadSound(engine, s, version, format);
}

int LoadEngineFile(EngineModel& engine, const char* path) {
    TaggedStream s;
    int version = 0;
    OpenTaggedFile(s, nullptr, path, EngineMagic, version, EngineFileVersion, false);
    if (!s.HasFile()) return 0;
    EngineModel loaded = engine;
    int ok = ReadEngine(loaded, s, version, 0) && !s.overrun;
    CloseTagged(s);
    if (ok) engine = std::move(loaded);
    return ok;
}

void WriteEngine(EngineModel& engine, TaggedStream& s, int parametersOnly) {
    WriteInt(s, (engine.flags & 0xF) | EngineHasFormat);
    const uint8_t format[4] = {EngineFormat, 0, 0, 0};
    WriteBytes(s, format, 4);
    WriteFloat(s, engine.displacement);
    WriteByte(s, engine.cylinders);
    WriteByte(s, engine.layout);
    WriteShort(s, 0);
    for (float v : {engine.maxBoost, engine.turboSize, engine.torqueFactor, engine.speedFactor,
                    engine.torqueLimit, engine.revLimit, engine.peakSpeedFactor})
        WriteFloat(s, v);
    if (parametersOnly) return;
    if (!(engine.flags & EngineTurbo)) {
        FreeWave(engine.waves[WaveTurbo], false);
        FreeWave(engine.waves[WaveDumpValve], false);
    }
    for (const Wave& wave : engine.waves) WriteWave(wave, s);
    for (float v : engine.sound.value) WriteFloat(s, v);
}

// Written whole: an interrupted save leaves the old file as it was.
bool SaveEngineFile(EngineModel& engine, const char* path, Screen* screen) {
    TaggedStream s;
    std::vector<uint8_t> image;
    CreateTaggedMemory(s, image, EngineMagic, EngineFileVersion);
    WriteEngine(engine, s, 0);
    if (SaveTaggedMemory(s, path)) return true;
    if (screen && Ui.showMessage2) Ui.showMessage2(screen, UiTexts[TX_3a_nocrtfil], path);
    return false;
}
