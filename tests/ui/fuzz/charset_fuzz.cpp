// libFuzzer target for the character set reader, and for the rasteriser that
// draws the shapes it accepts (the font textures are made from them).
//
// Input layout: a character set file, header included; the magic is not
// checked, a version above the known one is refused as the file open does.

#include "core/base/tagged_stream.h"
#include "render/span_filler.h"
#include "ui/charset.h"
#include "ui/font_textures.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TaggedStream s;
    int version = 0;
    if (!OpenTaggedMemory(s, data, size, version) || version > kCharacterSetVersion) return 0;
    if (ReadCharacterSet(s, version)) {
        static std::vector<uint16_t> pixels(128 * 128);
        SetFillSurface({pixels.data(), 128, 128, 256});
        for (int i = 0; i < kShapeCount; ++i) {
            const CharacterShape& shape = Charset.shapes[i];
            if (shape.triangles.empty() && shape.dots.empty() && shape.strokes.empty()) continue;
            RasteriseShape(shape, -0.9f, -0.9f, 0.5f, 0.75f, 1);
        }
        SetFillSurface({});
    }
    FreeCharacterSet();
    return 0;
}
