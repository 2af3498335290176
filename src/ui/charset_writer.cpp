// Writing the character set file; the layout is described in charset.cpp.
#include "core/base/tagged_stream.h"
#include "ui/charset.h"

namespace {

// Fields go out in exactly the order ReadShapeBody takes them in, since nothing in a shape body
// marks where a part begins. Values that DeriveShapeMetrics works out after loading, such as
// advance, segment angles and the strokes' cubics, are left out.
void WriteShape(TaggedStream& s, const CharacterShape& shape) {
    WriteInt(s, int32_t(shape.points.size()));
    for (const ShapePoint& p : shape.points) {
        WriteFloat(s, p.x);
        WriteFloat(s, p.y);
    }
    // The four counts come before the first list because the reader sizes all four lists first.
    // Each has one byte in the file, so a list must hold at most 255 elements.
    WriteByte(s, int(shape.segments.size()));
    WriteByte(s, int(shape.triangles.size()));
    WriteByte(s, int(shape.dots.size()));
    WriteByte(s, int(shape.strokes.size()));
    for (const ShapeSegment& g : shape.segments) {
        const uint8_t bytes[4] = {g.a, g.b, g.extra[0], g.extra[1]};
        WriteBytes(s, bytes, 4);
    }
    for (const ShapeTriangle& t : shape.triangles) {
        const uint8_t bytes[4] = {t.p[0], t.p[1], t.p[2], t.extra};
        WriteBytes(s, bytes, 4);
    }
    for (const ShapeDot& d : shape.dots) {
        const uint8_t bytes[4] = {d.point, d.extra, d.rx, d.ry};
        WriteBytes(s, bytes, 4);
    }
    for (const CurvedStroke& c : shape.strokes) {
        const uint8_t bytes[4] = {c.firstSegment, c.secondSegment, c.firstDirection,
                                  c.secondDirection};
        WriteBytes(s, bytes, 4);
        for (const auto& edge : c.angles) {
            WriteFloat(s, edge[0]);
            WriteFloat(s, edge[1]);
        }
    }
    WriteBytes(s, shape.pixels, sizeof shape.pixels);
}

} // namespace

void WriteCharacterSetBody(TaggedStream& s, const CharacterShape* shapes, int shapeCount,
                           const std::vector<CodePageRecord>& codePages,
                           const std::vector<DoubleBytePage>& doubleBytePages) {
    // The reader refuses a count above kShapeCount.
    WriteInt(s, shapeCount);
    for (int i = 0; i < shapeCount; ++i) WriteShape(s, shapes[i]);
    WriteInt(s, int32_t(codePages.size()));
    for (const CodePageRecord& page : codePages) {
        // A record must come to 900 bytes, 4 for the number and 224 x 4 for the entries, as the
        // reader checks the count against that size.
        WriteInt(s, page.number);
        for (const CharacterEntry& e : page.entries) {
            WriteShort(s, e.shape);
            WriteByte(s, e.overlay);
            WriteByte(s, e.flags);
        }
    }
    WriteInt(s, int32_t(doubleBytePages.size()));
    for (const DoubleBytePage& page : doubleBytePages) {
        // Only the codes are stored; slot and width are reset on reading.
        for (uint16_t c : page.code) WriteShort(s, c);
    }
}
