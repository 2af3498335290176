// Writes a world as a world file of the current version (layout in
// world_loader.cpp): 32-byte configuration names, no side file, newer-format
// materials. The data builder makes its tracks through it.
#include "world/track_object.h"
#include "world/track_world.h"

#include <cstring>

// Fields must go out in exactly the order the loader stages read them. False means the file could
// not be created, or is the result of closing it.
bool WriteWorldFile(const TrackWorld* w, const char* path) {
    TaggedStream s;
    CreateTaggedFile(s, nullptr, path, "KQWORL", WorldFileVersion);
    if (!s.file) return false;
    for (int i = 0; i < 12; ++i) WriteInt(s, 0);
    // Stored in one byte, and the loader refuses MaxTrackConfigs or more.
    WriteByte(s, int(w->configs.size()));
    WriteByte(s, 1);
    WriteByte(s, 0);
    WriteByte(s, 0);
    for (const TrackConfig& c : w->configs) {
        // Zero-filled, so a short name is padded; one of 32 characters is written without a
        // terminator, which ReadConfigs adds back.
        char name[32] = {};
        memcpy(name, c.name, strnlen(c.name, sizeof name));
        WriteBytes(s, name, sizeof name);
        PathWrite(c.path, s);
        WriteShort(s, c.values[0]);
        WriteShort(s, c.values[1]);
    }
    WriteInt(s, w->colourFlags);
    WriteTrackMaterials(w->materials, s);
    WriteFloat(s, 0); // fog values: each scheme keeps its own fog ratio
    // With the second value 0, StageDuplicators leaves fogRatio at 0 and overrides no scheme.
    WriteFloat(s, 0);
    WriteInt(s, int32_t(w->duplicators.size()));
    for (const Duplicator& d : w->duplicators) WriteDuplicator(d, s);
    WriteInt(s, 0);
    WriteInt(s, int32_t(w->schemes.size()));
    for (const LightScheme& l : w->schemes) WriteLightScheme(l, s);
    WriteInt(s, w->objectCount);
    for (int i = 0; i < w->objectCount; ++i) WriteTrackObject(w->objects[i], s);
    WriteInt(s, w->groundPointCount);
    for (int i = 0; i < w->groundPointCount; ++i) {
        WriteInt(s, w->groundPoints[i][0]);
        WriteInt(s, w->groundPoints[i][1]);
    }
    WriteInt(s, w->cameraTriangleCount);
    for (int i = 0; i < w->cameraTriangleCount; ++i) {
        const CameraTriangle& t = w->cameraTriangles[i];
        for (int32_t p : t.points) WriteInt(s, p);
        WriteInt(s, t.cameraObject);
        WriteFloat(s, t.heightLimit);
    }
    for (const StartLightSet& set : w->startLights) {
        WriteBytes(s, set.onColour, 3);
        // The fourth colour byte is only a filler, as ReadGroundData replaces it with 1.
        WriteByte(s, 0);
    }
    WriteInt(s, 0);
    WriteInt(s, 0);
    WriteFloat(s, w->crowdFill);
    for (size_t scheme = 0; scheme < w->schemes.size(); ++scheme) {
        for (int i = 0; i < w->objectCount; ++i) {
            if (!w->objects[i]->HasModel()) continue;
            const auto* m = static_cast<const ModelTrackObject*>(w->objects[i]);
            // An object with too few entries still gets a record, an empty one. Skipping it would
            // shift all the light data after it when StageLighting reads the file.
            ModelLightEntry empty;
            WriteObjectLightData(scheme < m->lightData.size() ? m->lightData[scheme] : empty, s);
        }
    }
    return CloseTagged(s);
}
