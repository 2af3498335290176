#pragma once
// The surface materials of a world file: the surfaces that meshes and run-time
// objects refer to by index.
//
// List layout: u16 count, u8 format (0 older, else newer), u8 reserved, then
// count materials.
// Newer format: u16 flags, u8 detail, u8 reserved, char[16] name,
//   char[16] texture, 4 x u8 colour, 4 x u8 texture placement (u scale, v
//   scale, u offset, v offset in 64ths), u8 row count, u8 second count,
//   u8 entry count, u8 column count, u8 surface type, u8 orientation,
//   2 x u8 extra, i32 bump, (detail 1 only: 2 x i32, 3 x f32),
//   entry count x 4 bytes colour entries (r, g, b, flags),
//   column count x i32 column ends (16.16 fractions of the row),
//   row count x column count x 4 bytes cells.
// Older format: char[16] name, char[16] texture, 4 x u8 colour, i32 row
// count, i32 second count, 4 x u8 placement, i32 entry count, entries,
// i32 column count, column ends, cells, i32 surface type, i32 orientation,
// i32 flags (low 16 bits), i32 bump.

#include <cstdint>
#include <vector>

struct TaggedStream;
struct Material;

struct TrackMaterial {
    uint16_t flags = 0;
    uint8_t detail = 0;
    char name[17] = {};
    char texture[17] = {};
    uint8_t colour[4] = {};
    uint8_t placement[4] = {};
    uint8_t rowCount = 0, secondCount = 0, entryCount = 0, columnCount = 0;
    uint8_t surfaceType = 0;
    uint8_t orientation = 0;
    uint8_t extra[2] = {};
    int32_t bump = 0;
    int32_t extendedInts[2] = {};
    float extendedFloats[3] = {0, 2.0f, 2.0f};
    std::vector<uint32_t> entries;   ///< r, g, b, flags bytes (little-endian word)
    std::vector<int32_t> columnEnds; ///< 16.16
    std::vector<uint32_t> cells;     ///< row count x column count
    // Computed.
    uint8_t alphaMode = 0;   ///< bit 0 blending, bit 1 test, bit 2 sky or environment
    uint8_t average[4] = {}; ///< r, g, b, special
    uint8_t final[4] = {};   ///< r, g, b, fourth byte
    Material* material = nullptr;
};

struct TrackMaterials {
    uint8_t format = 1;
    std::vector<TrackMaterial> list;
};

// False when the list does not fit the data or a count is out of range.
bool ReadTrackMaterials(TrackMaterials& materials, TaggedStream& s, int version);
// Always the newer format.
void WriteTrackMaterials(const TrackMaterials& materials, TaggedStream& s);
void FreeTrackMaterials(TrackMaterials& materials);
// A texture coordinate pair (ua, va) turned by the orientation row that a
// material's orientation index (its low three bits) chooses, one of the
// eight quarter turns and mirrorings of the unit square.
void OrientTexture(uint8_t orientation, double ua, double va, double& u, double& v);
// A 16-byte name field: up to 16 characters, zero-padded.
void WriteName(TaggedStream& s, const char* name);
// Average and final colours; forcedColours when the world's colour flags
// lacked bit 3 (each cell then holds four entry indices).
void InitMaterialColours(TrackMaterials& materials, bool forcedColours);
// The texture of one material: its alpha mode from the name's suffix, the
// world's maps for "s_sky" and "s_env" (white, as an untextured material);
// without graphics only the final colour.
void LoadMaterialTexture(TrackMaterial& material);
struct TrackWorld;
// Marks (flags bit 2) the materials that point strips, curved surfaces, flags
// and revolved library entries use; before the world's meshes are made.
void MarkObjectMaterials(TrackWorld* world);
