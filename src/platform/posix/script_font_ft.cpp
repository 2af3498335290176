// Script fonts through fontconfig (finding and choosing faces) and FreeType
// (measuring and drawing characters).
#include "platform/script_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {

// Owns its own FreeType library and one face. Both start as null so that CloseScriptFont can also
// clear up a font that was only partly opened.
struct ScriptFont {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    int ascent = 0; ///< pixels from the cell's top to the base line
};

namespace {

// fontconfig is set up once, at the first use, and shut down at exit.
bool FontConfigReady() {
    // Runs once even if several threads come first together. A failure is remembered too and not
    // tried again.
    static bool ready = [] {
        if (FcInit() != FcTrue) return false;
        std::atexit(FcFini);
        return true;
    }();
    return ready;
}

void CopyName(char* out, const FcChar8* name) {
    std::strncpy(out, reinterpret_cast<const char*>(name), kFontFaceNameSize - 1);
    // strncpy writes no terminating null when the name fills the space.
    out[kFontFaceNameSize - 1] = 0;
}

// The file and face index of the family's face that covers the language at
// the weight; false when fontconfig names no face of that very family.
bool MatchFace(const char* family, const char* language, int weight, std::string& file,
               int& index) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcLangSet* langs = FcLangSetCreate();
    FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>(language));
    FcPatternAddLangSet(pattern, FC_LANG, langs);
    // The pattern keeps its own copy of the language set.
    FcLangSetDestroy(langs);
    // fontconfig has its own weight scale: 400 becomes 80 and 700 becomes 200. Values outside 100
    // to 900 are first brought to the nearer end.
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(std::clamp(weight, 100, 900)));
    // fontconfig expects both substitutions, the configuration's and then the defaults, before
    // FcFontMatch.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    bool ok = false;
    FcChar8 *path = nullptr, *name = nullptr;
    // A match of another family is fontconfig's substitute: not this family.
    for (int i = 0; !ok && FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        ok = strcasecmp(reinterpret_cast<const char*>(name), family) == 0;
    if (ok && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
        // path belongs to match, so it is copied before the pattern is destroyed.
        file = reinterpret_cast<const char*>(path);
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    } else {
        ok = false;
    }
    FcPatternDestroy(match);
    return ok;
}

// Whether the face gives every character one width: fontconfig says so (mono,
// dual-width or character-cell spacing) or, where it says nothing, a narrow
// and a wide Latin letter take the same advance.
bool FixedPitch(FcPattern* font) {
    int spacing = FC_PROPORTIONAL;
    if (FcPatternGetInteger(font, FC_SPACING, 0, &spacing) == FcResultMatch)
        return spacing != FC_PROPORTIONAL;
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) return false;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    bool fixed = false;
    if (!FT_Init_FreeType(&library) &&
        !FT_New_Face(library, reinterpret_cast<const char*>(file), index, &face)) {
        // Glyph index 0 means the face lacks the letter; the comparison below then does not count.
        FT_UInt narrow = FT_Get_Char_Index(face, 'i'), wide = FT_Get_Char_Index(face, 'W');
        // Advances are read in the font's own units, since no pixel size has been set on this
        // face.
        FT_Fixed a = 0, b = 0;
        fixed = FT_IS_FIXED_WIDTH(face) ||
                (narrow && wide && !FT_Get_Advance(face, narrow, FT_LOAD_NO_SCALE, &a) &&
                 !FT_Get_Advance(face, wide, FT_LOAD_NO_SCALE, &b) && a == b);
        FT_Done_Face(face);
    }
    if (library) FT_Done_FreeType(library);
    return fixed;
}

} // namespace

// Gives one entry per family, in fontconfig's order. Styles of one family, such as regular and
// bold, fall together, and the first one listed decides monospace.
std::vector<FontFaceInfo> ListFontFaces(const char* language) {
    std::vector<FontFaceInfo> faces;
    if (!FontConfigReady() || !language) return faces;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcLangSet* langs = FcLangSetCreate();
    FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>(language));
    FcPatternAddLangSet(pattern, FC_LANG, langs);
    FcLangSetDestroy(langs);
    // The listed patterns carry only the properties named here; FixedPitch needs the last three.
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_SPACING, FC_FILE, FC_INDEX, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    if (!set) return faces;
    for (int i = 0; i < set->nfont; ++i) {
        FcChar8* family = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch) continue;
        FontFaceInfo info;
        CopyName(info.name, family);
        // Compares the names as CopyName shortened them. Checking before FixedPitch also spares
        // opening a font file for each further style.
        bool seen = std::any_of(faces.begin(), faces.end(), [&](const FontFaceInfo& f) {
            return std::strcmp(f.name, info.name) == 0;
        });
        if (seen) continue;
        info.monospace = FixedPitch(set->fonts[i]);
        faces.push_back(info);
    }
    FcFontSetDestroy(set);
    return faces;
}

ScriptFont* OpenScriptFont(const char* family, const char* language, int cellHeight, int weight) {
    if (!FontConfigReady() || !family || !family[0] || cellHeight <= 0) return nullptr;
    std::string file;
    int index = 0;
    if (!MatchFace(family, language, weight, file, index)) return nullptr;
    auto* font = new ScriptFont;
    // FreeType returns 0 for success, so each step runs only if the one before it worked. Faces
    // made only of fixed bitmaps are refused, as they cannot be scaled to any cell height.
    if (FT_Init_FreeType(&font->library) ||
        FT_New_Face(font->library, file.c_str(), index, &font->face) ||
        !(font->face->face_flags & FT_FACE_FLAG_SCALABLE)) {
        CloseScriptFont(font);
        return nullptr;
    }
    FT_Face f = font->face;
    // The cell is ascent plus descent, as the face's own metrics give them.
    int units = std::max(1, int(f->ascender) - int(f->descender));
    // The size that makes ascent plus descent fill the cell; the descender is normally negative,
    // so subtracting it adds. With 1000 units per em, ascender 1160 and descender -288, units is
    // 1448 and a cell of 32 gives an em of 22 pixels.
    int em = std::max(1, int(std::lround(double(cellHeight) * f->units_per_EM / units)));
    // A width of 0 means the same as the height.
    if (FT_Set_Pixel_Sizes(f, 0, FT_UInt(em))) {
        CloseScriptFont(font);
        return nullptr;
    }
    // Taken from the cell height rather than the rounded em: in the example above 32 * 1160 / 1448
    // gives 26.
    font->ascent = int(std::lround(double(cellHeight) * f->ascender / units));
    return font;
}

void CloseScriptFont(ScriptFont* font) {
    if (!font) return;
    // The face goes first: closing the library also frees its faces, and the pointer would then be
    // stale.
    if (font->face) FT_Done_Face(font->face);
    if (font->library) FT_Done_FreeType(font->library);
    delete font;
}

int ScriptFontCharWidth(ScriptFont* font, uint32_t codePoint) {
    // Without this test FreeType would load the face's missing-glyph shape and give its width.
    if (!font || FT_Get_Char_Index(font->face, codePoint) == 0) return 0;
    if (FT_Load_Char(font->face, codePoint, FT_LOAD_DEFAULT)) return 0;
    // The advance is in 64ths of a pixel; adding 32 rounds to the nearest: 672, or 10.5 pixels,
    // gives 11.
    return int((font->face->glyph->advance.x + 32) >> 6);
}

// Fills side * side bytes, row by row from the top, with 0 for empty and 255 for full coverage. A
// character the face lacks is not refused here: its missing-glyph shape is drawn, while
// ScriptFontCharWidth returns 0 for it.
bool DrawScriptFontChar(ScriptFont* font, uint32_t codePoint, uint8_t* coverage, int side) {
    if (!font || !coverage || side <= 0) return false;
    // Cleared before loading, so a failure after this point leaves an empty cell rather than the
    // previous character.
    std::memset(coverage, 0, size_t(side) * size_t(side));
    if (FT_Load_Char(font->face, codePoint, FT_LOAD_RENDER)) return false;
    // The glyph slot belongs to the face and is overwritten by the next load, so one font must not
    // be used from two threads at once.
    FT_GlyphSlot g = font->face->glyph;
    const FT_Bitmap& b = g->bitmap;
    if (b.pixel_mode != FT_PIXEL_MODE_GRAY && b.pixel_mode != FT_PIXEL_MODE_MONO) return false;
    // bitmap_top counts upward from the base line, while rows count downward: an ascent of 26 and
    // a bitmap_top of 20 start the glyph at row 6.
    int left = g->bitmap_left, top = font->ascent - g->bitmap_top;
    for (int row = 0; row < int(b.rows); ++row) {
        int y = top + row;
        // Parts of the glyph outside the cell are cut off, here by row and below by column.
        if (y < 0 || y >= side) continue;
        // Steps by pitch, not width, because bitmap rows can be padded.
        const unsigned char* src = b.buffer + ptrdiff_t(row) * b.pitch;
        for (int col = 0; col < int(b.width); ++col) {
            int x = left + col;
            if (x < 0 || x >= side) continue;
            // Mono bitmaps hold 8 pixels per byte, leftmost in the highest bit: column 10 is in
            // byte 1, shifted right by 5.
            uint8_t v = b.pixel_mode == FT_PIXEL_MODE_GRAY
                            ? src[col]
                            : ((src[col >> 3] >> (7 - (col & 7))) & 1 ? 255 : 0);
            coverage[size_t(y) * size_t(side) + size_t(x)] = v;
        }
    }
    return true;
}

} // namespace platform
