#pragma once
// Script fonts: the installed outline faces that cover a language, opened at a
// cell height, measured and drawn one character at a time into a coverage
// image. The glyph caches of the text drawing draw double-byte characters
// through these. Faces are found and chosen by the system's font
// configuration; nothing of the font library is seen outside this layer.

#include <cstdint>
#include <vector>

namespace platform {

constexpr int kFontFaceNameSize = 64;

struct FontFaceInfo {
    char name[kFontFaceNameSize] = {}; ///< family name, terminated
    bool monospace = false;            ///< every character one width
};

// The outline faces installed that cover the language ("ja", "zh-tw",
// "zh-cn", "ko"), each family once, in the order the font configuration gives.
std::vector<FontFaceInfo> ListFontFaces(const char* language);

struct ScriptFont;
// Opens the family's face nearest to the weight (100..900) with a cell
// (ascent plus descent) of cellHeight pixels; null when that family is not
// installed or cannot be read.
ScriptFont* OpenScriptFont(const char* family, const char* language, int cellHeight, int weight);
void CloseScriptFont(ScriptFont* font);
// Advance of a character in pixels; 0 when the face has no such character.
int ScriptFontCharWidth(ScriptFont* font, uint32_t codePoint);
// Draws one character with the cell's top-left at the image's top-left into a
// side x side coverage image (0 none .. 255 full), cleared first; parts
// beyond the image are cut off. False when the face cannot draw it.
bool DrawScriptFontChar(ScriptFont* font, uint32_t codePoint, uint8_t* coverage, int side);

} // namespace platform
