// The loaded track's materials as the strip mesh builder reads them.
//
// Fields of a world material the builder uses: flags low byte (bit 1 quad
// strip without track materials, bit 3 group flag B), the detail byte as the
// mapping type (1: projected from above through the extended fields: origin
// x and y, then angle, u scale, v scale), the alpha mode as flags byte 3 (bit 2
// sky or environment: group flag A), the first extra byte as the tiling flag,
// the final colour as the inline surface record, the texture placement as the
// texture rectangle, the row count as the pattern's rows, the second count as
// the rings per texture repeat, the columns as the subdivisions (their ends
// as the subdivision positions), the colour entries as the surface records
// and the cells as the triangle pattern.

#include "render/strip_mesh.h"
#include "world/draw/world_draw.h"
#include "world/track_world.h"

#include <algorithm>

bool LoadedStripMaterial(int index, StripMaterial* out) {
    if (!CurrentWorld || index < 0 || size_t(index) >= CurrentWorld->materials.list.size())
        return false;
    FillStripMaterial(CurrentWorld->materials.list[size_t(index)], out);
    return true;
}

int LoadedSplitPattern() {
    return CurrentWorld && CurrentWorld->coloursForced ? 1 : 0;
}

void FillStripMaterial(const TrackMaterial& m, StripMaterial* out) {
    *out = StripMaterial{};
    out->flags0 = uint8_t(m.flags & 0xFF);
    out->mappingType = m.detail;
    out->flags3 = m.alphaMode;
    out->tiling = m.extra[0];
    out->surface = reinterpret_cast<const SurfaceColour*>(m.final);
    out->uExtent = m.placement[0];
    out->vExtent = m.placement[1];
    out->uOffset = m.placement[2];
    out->vOffset = m.placement[3];
    out->patternRows = m.rowCount;
    out->repeat = m.secondCount;
    out->subdivisions = uint8_t(std::clamp<size_t>(m.columnEnds.size(), 1, 255));
    out->orientation = m.orientation;
    out->surfaces = reinterpret_cast<const SurfaceColour*>(m.entries.data());
    out->surfaceCount = int(m.entries.size());
    out->originX = m.extendedInts[0];
    out->originY = m.extendedInts[1];
    out->projectionAngle = m.extendedFloats[0];
    out->uScale = m.extendedFloats[1];
    out->vScale = m.extendedFloats[2];
    out->subdivisionPositions = m.columnEnds.empty() ? nullptr : m.columnEnds.data();
    out->pattern = m.cells.data();
    out->patternCount = int(m.cells.size());
    out->textureName = m.texture;
    out->material = m.material;
}
