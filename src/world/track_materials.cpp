// Reading and writing the world's surface materials and computing their
// colours; the layouts are in track_materials.h.
#include "world/track_materials.h"

#include "world/track_object.h"
#include "world/track_world.h"
#include "world/world.h"
#include "world/world_drawing.h"

#include "core/base/start_mode.h"
#include "render/model/revolved.h"

#include "core/base/tagged_stream.h"

#include <cstring>
#include <strings.h>

namespace {

// Takes a fixed 16-byte field into a 17-byte buffer. A name that fills all 16 bytes has no
// terminator in the file, so the extra zero at index 16 ends it for the string comparisons made
// later.
void ReadName(TaggedStream& s, char* out) {
    ReadBytes(s, out, 16);
    out[16] = 0;
}

// Needs entryCount set beforehand. The size is compared with what the stream still holds before
// the vector is resized, so a damaged count fails without a read.
bool ReadEntries(TrackMaterial& m, TaggedStream& s) {
    if (size_t(m.entryCount) * 4 > TaggedRemaining(s)) return false;
    m.entries.resize(m.entryCount);
    for (uint32_t& e : m.entries) e = uint32_t(ReadInt(s));
    return !s.overrun;
}

// Needs columnCount set beforehand. The ends are taken as stored: neither their order nor their
// range is checked here.
bool ReadColumns(TrackMaterial& m, TaggedStream& s) {
    if (size_t(m.columnCount) * 4 > TaggedRemaining(s)) return false;
    m.columnEnds.resize(m.columnCount);
    for (int32_t& e : m.columnEnds) e = ReadInt(s);
    return !s.overrun;
}

// Both counts must already be read, as the cells carry no count of their own. They lie row after
// row, so cell k of a row is found at row x columnCount + k.
bool ReadCells(TrackMaterial& m, TaggedStream& s) {
    size_t n = size_t(m.rowCount) * m.columnCount;
    if (n * 4 > TaggedRemaining(s)) return false;
    m.cells.resize(n);
    for (uint32_t& c : m.cells) c = uint32_t(ReadInt(s));
    return !s.overrun;
}

bool ReadNewer(TrackMaterial& m, TaggedStream& s) {
    m.flags = uint16_t(ReadShort(s));
    m.detail = uint8_t(ReadByte(s));
    ReadByte(s);
    ReadName(s, m.name);
    ReadName(s, m.texture);
    ReadBytes(s, m.colour, 4);
    ReadBytes(s, m.placement, 4);
    m.rowCount = uint8_t(ReadByte(s));
    m.secondCount = uint8_t(ReadByte(s));
    m.entryCount = uint8_t(ReadByte(s));
    m.columnCount = uint8_t(ReadByte(s));
    m.surfaceType = uint8_t(ReadByte(s));
    m.orientation = uint8_t(ReadByte(s));
    ReadBytes(s, m.extra, 2);
    m.bump = ReadInt(s);
    // The five extended values exist in the stream only for detail 1. Reading them for another
    // detail, or skipping them here, would shift everything after them.
    if (m.detail == 1) {
        for (int32_t& v : m.extendedInts) v = ReadInt(s);
        for (float& v : m.extendedFloats) v = ReadFloat(s);
    }
    // The three lists follow in exactly this order, and && keeps the reads in it, stopping at the
    // first list that fails.
    return !s.overrun && ReadEntries(m, s) && ReadColumns(m, s) && ReadCells(m, s);
}

// A count stored as i32 that must fit its byte.
bool ReadByteCount(TaggedStream& s, uint8_t& out) {
    int32_t v = ReadInt(s);
    out = uint8_t(v);
    return v >= 0 && v <= 255;
}

bool ReadOlder(TrackMaterial& m, TaggedStream& s) {
    ReadName(s, m.name);
    ReadName(s, m.texture);
    ReadBytes(s, m.colour, 4);
    m.rowCount = uint8_t(ReadInt(s));
    m.secondCount = uint8_t(ReadInt(s));
    ReadBytes(s, m.placement, 4);
    // Here each count stands directly before its list, unlike the newer format, so counts and
    // lists are read in turn. The cells come last because their number depends on rowCount, read
    // above, and on columnCount.
    if (!ReadByteCount(s, m.entryCount) || !ReadEntries(m, s)) return false;
    if (!ReadByteCount(s, m.columnCount) || !ReadColumns(m, s) || !ReadCells(m, s)) return false;
    m.surfaceType = uint8_t(ReadInt(s));
    m.orientation = uint8_t(ReadInt(s));
    m.flags = uint16_t(ReadInt(s));
    m.bump = ReadInt(s);
    // Old fences and bins are hard surfaces whatever the file says.
    if (strncasecmp(m.name, "fence", 5) == 0 || strcasecmp(m.name, "BIN_L_A") == 0)
        m.surfaceType = 9;
    FixAdvertTexture(m.texture);
    return !s.overrun;
}

} // namespace

void OrientTexture(uint8_t orientation, double ua, double va, double& u, double& v) {
    // Rows (m0, m1, m2, m3, t0, t1): u = ua m0 + va m1 + t0, v = va m3 + ua m2 + t1.
    static constexpr float Rows[8][6] = {
        {1, 0, 0, 1, 0, 0},  {0, 1, -1, 0, 0, 1}, {-1, 0, 0, -1, 1, 1}, {0, -1, 1, 0, 1, 0},
        {-1, 0, 0, 1, 1, 0}, {0, 1, 1, 0, 0, 0},  {1, 0, 0, -1, 0, 1},  {0, -1, -1, 0, 1, 1},
    };
    // Only the low three bits choose, so 9 acts as 1 and the index stays inside the table.
    const float* o = Rows[orientation & 7];
    // With orientation 1, (0.25, 0) becomes u = 0 and v = -0.25 + 1 = 0.75. The inputs are copies,
    // so a caller may pass the same variables as outputs.
    u = ua * o[0] + va * o[1] + o[4];
    v = va * o[3] + ua * o[2] + o[5];
}

void WriteName(TaggedStream& s, const char* name) {
    char field[16] = {};
    // strnlen stops at 16, so a longer name is cut and a full one is written without a terminator;
    // ReadName supplies it again.
    memcpy(field, name, strnlen(name, sizeof field));
    WriteBytes(s, field, sizeof field);
}

bool ReadTrackMaterials(TrackMaterials& materials, TaggedStream& s, int) {
    // The old list goes first, so nothing from an earlier load survives. After a false return the
    // list may hold partly read materials.
    FreeTrackMaterials(materials);
    // The mask keeps the count within 0..65535 even if the short comes back negative.
    int count = ReadShort(s) & 0xFFFF;
    materials.format = uint8_t(ReadByte(s));
    ReadByte(s);
    // Every material takes at least 56 bytes.
    if (s.overrun || size_t(count) * 56 > TaggedRemaining(s)) return false;
    materials.list.resize(size_t(count));
    for (TrackMaterial& m : materials.list) {
        bool ok = materials.format ? ReadNewer(m, s) : ReadOlder(m, s);
        if (!ok) return false;
    }
    return true;
}

void WriteTrackMaterials(const TrackMaterials& materials, TaggedStream& s) {
    WriteShort(s, int(materials.list.size()));
    // The format byte is 1 whatever materials.format says, since the records below use the newer
    // layout even for a list read from the older one.
    WriteByte(s, 1);
    WriteByte(s, 0);
    for (const TrackMaterial& m : materials.list) {
        WriteShort(s, m.flags);
        // Any detail other than 1 is stored as 0, which agrees with the condition on the extended
        // values below.
        WriteByte(s, m.detail == 1 ? 1 : 0);
        WriteByte(s, 0);
        WriteName(s, m.name);
        WriteName(s, m.texture);
        WriteBytes(s, m.colour, 4);
        WriteBytes(s, m.placement, 4);
        WriteByte(s, m.rowCount);
        WriteByte(s, m.secondCount);
        // Both counts come from the vectors, not from entryCount and columnCount, so they match
        // the lists written below. Each must fit a byte.
        WriteByte(s, int(m.entries.size()));
        WriteByte(s, int(m.columnEnds.size()));
        WriteByte(s, m.surfaceType);
        WriteByte(s, m.orientation);
        WriteBytes(s, m.extra, 2);
        WriteInt(s, m.bump);
        if (m.detail == 1) {
            for (int32_t v : m.extendedInts) WriteInt(s, v);
            for (float v : m.extendedFloats) WriteFloat(s, v);
        }
        for (uint32_t e : m.entries) WriteInt(s, int32_t(e));
        for (int32_t e : m.columnEnds) WriteInt(s, e);
        // Cells go out without a count. The reader expects rowCount x column count of them, so the
        // vector must have exactly that size.
        for (uint32_t c : m.cells) WriteInt(s, int32_t(c));
    }
}

// Empties the list only; format keeps its value.
void FreeTrackMaterials(TrackMaterials& materials) {
    materials.list.clear();
}

namespace {

void FinalColour(TrackMaterial& m) {
    // The shift divides by 256, not 255, so white darkens slightly: colour 255 with average 200
    // gives 51000 >> 8 = 199.
    for (int c = 0; c < 3; ++c) m.final[c] = uint8_t((m.colour[c] * m.average[c]) >> 8);
    m.final[3] = m.average[3] & 1;
}

} // namespace

void InitMaterialColours(TrackMaterials& materials, bool forcedColours) {
    for (TrackMaterial& m : materials.list) {
        int special = 0;
        // Bit 24 of the word is bit 0 of the entry's flags byte. One entry with it set makes the
        // whole material special, even if no cell uses that entry.
        for (uint32_t e : m.entries) special |= int(e >> 24) & 1;
        int64_t total[3] = {};
        bool coloured = false;
        for (size_t row = 0; row < m.rowCount; ++row) {
            for (size_t k = 0; k < m.columnEnds.size(); ++k) {
                // Ends are cumulative, so a column's width is its end less the previous one. Ends
                // 16384 and 65536 give weights of a quarter and three quarters: reds 200 and 100
                // add 50 and 75, an average of 125 for one row.
                int64_t weight = int64_t(m.columnEnds[k]) - (k ? m.columnEnds[k - 1] : 0);
                uint32_t cell = m.cells[row * m.columnEnds.size() + k];
                int indices = forcedColours ? 4 : 1;
                for (int i = 0; i < indices; ++i) {
                    // With forced colours a cell packs four byte indices, lowest byte first;
                    // otherwise the whole word is one index.
                    uint32_t index = forcedColours ? (cell >> (8 * i)) & 0xFF : cell;
                    // Index 255 adds no colour, nor does one past the entries, which also keeps
                    // the lookup in range.
                    if (index == 255 || index >= m.entries.size()) continue;
                    uint32_t e = m.entries[index];
                    for (int c = 0; c < 3; ++c)
                        total[c] += (int64_t((e >> (8 * c)) & 0xFF) * weight) >> 16;
                    coloured = true;
                }
            }
        }
        // Bit 1 records that some cell had a colour. Otherwise only bits 0 and 3 survive, which
        // also drops the mark in bit 2, so MarkObjectMaterials has to run after this.
        if (coloured)
            m.flags |= 2;
        else
            m.flags &= 9;
        // A material without rows has divisor 0 and gets a black average instead of a division by
        // zero.
        int64_t divisor = int64_t(m.rowCount) * (forcedColours ? 2 : 1);
        for (int c = 0; c < 3; ++c) m.average[c] = uint8_t(divisor ? total[c] / divisor : 0);
        m.average[3] = uint8_t(special);
        FinalColour(m);
    }
}

void LoadMaterialTexture(TrackMaterial& m) {
    m.alphaMode = 0;
    // Without graphics there are no render materials.
    m.material = nullptr;
    if (StartMode.graphics) {
        bool sky = strcasecmp(m.texture, "s_sky") == 0, env = strcasecmp(m.texture, "s_env") == 0;
        if (!m.texture[0] || sky || env) {
            // White leaves the average almost unchanged in FinalColour; the fourth colour byte is
            // kept.
            memset(m.colour, 255, 3);
            if (sky || env) m.alphaMode = 4;
        } else {
            m.alphaMode = uint8_t(TextureAlphaSuffix(m.texture));
        }
        if (WorldDrawing.materialTexture) WorldDrawing.materialTexture(m);
    }
    // Uses the average, so InitMaterialColours must have run before. It comes last because the
    // colour may just have turned white.
    FinalColour(m);
}

void MarkObjectMaterials(TrackWorld* w) {
    std::vector<TrackMaterial>& list = w->materials.list;
    // Old marks are cleared first, so a repeated call leaves only materials in use now.
    for (TrackMaterial& m : list) m.flags &= uint16_t(~4u);
    auto mark = [&](size_t index) {
        // An index beyond the list is ignored, so references need no check before they reach here.
        if (index < list.size()) list[index].flags |= 4;
    };
    for (int i = 0; i < w->objectCount; ++i) {
        const TrackObject* o = w->objects[i];
        // The casts below rely on each type code belonging to exactly one class.
        switch (o->TypeCode()) {
        case ObjectPointStrip:
            mark(static_cast<const PointStripObject*>(o)->material);
            break;
        case ObjectCurvedSurface:
            for (const SurfaceEdge& e : static_cast<const CurvedSurfaceObject*>(o)->edges)
                mark(e.surface);
            break;
        case ObjectFlag:
            mark(static_cast<const FlagObject*>(o)->material);
            break;
        default:
            break;
        }
    }
    for (const Duplicator& d : w->duplicators)
        if (d.kind == 1 && d.revolved)
            for (const ProfileSegment& g : d.revolved->segments) mark(g.material);
}
