// The character set file "data\abc\tvn.abc" and code page selection.
//
// File layout (a tagged stream, magic "KQCHAR", version 251; values
// little-endian, 32-bit unless said):
//   shape count N (at most 544), then N shape bodies:
//     point count P, P x (x f32, y f32)
//     segment, triangle, dot and stroke counts (u8 each)
//     segments  4 bytes each: point A, point B, two bytes
//     triangles 4 bytes each: three point indices, one byte
//     dots      4 bytes each: centre point, one byte, x radius, y radius
//               (radii in tenths of a design unit)
//     strokes  20 bytes each: first segment, second segment, first direction,
//               second direction (u8 each); edge 0 end angles (2 x f32); edge 1
//               end angles (2 x f32)
//     pixel image, 100 bytes
//   code page count C, C records of 900 bytes: number (s32), then for bytes
//     32..255 an entry of shape (u16), overlay shape (u8), flags (u8)
//   double-byte page count D, D pages of 192 UTF-16 codes (u16) for the trail
//     bytes 64..255
// Every point, segment, shape and page index is checked against what the file
// holds; a file with an index out of range, a point coordinate that is not a
// number or lies over 1000 units from the origin, or an end angle that is not
// a number is refused.
#include "ui/charset.h"

#include "core/base/config.h"
#include "core/base/log.h"
#include "core/base/tagged_stream.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "platform/script_font.h"
#include "ui/font_textures.h"
#include "ui/glyph_cache.h"
#include "ui/messages.h"
#include "ui/text.h"
#include "ui/text_local.h"
#include "ui/ui.h"

#include <algorithm>
#include <cmath>
#include <cstring>

CharacterSet Charset;
const char CodePageLetters[kLetteredCodePages + 1] = "LETBJCGHSK";
bool NounAdjectiveOrder = false;
int KeyboardCodePage = 0;

namespace {

int currentCodePage = 0;
const CodePageRecord emptyCodePage{};

// Shapes are drawn in a cell of 7 x 9 design units; a point this far out is
// damage, and would only cost the rasteriser time.
constexpr float kShapePointLimit = 1000.0f;

bool Near(float v) {
    return std::isfinite(v) && std::fabs(v) <= kShapePointLimit;
}

bool ReadShapeBody(TaggedStream& s, CharacterShape& shape) {
    int32_t points = ReadInt(s);
    if (points < 0 || size_t(points) * 8 > TaggedRemaining(s)) return false;
    shape.points.resize(size_t(points));
    bool ok = true;
    for (ShapePoint& p : shape.points) {
        p.x = ReadFloat(s);
        p.y = ReadFloat(s);
        ok = ok && Near(p.x) && Near(p.y);
    }
    shape.segments.resize(size_t(ReadByte(s) & 0xFF));
    shape.triangles.resize(size_t(ReadByte(s) & 0xFF));
    shape.dots.resize(size_t(ReadByte(s) & 0xFF));
    shape.strokes.resize(size_t(ReadByte(s) & 0xFF));
    auto point = [&](int index) { return index >= 0 && index < points; };
    for (ShapeSegment& g : shape.segments) {
        g.a = uint8_t(ReadByte(s));
        g.b = uint8_t(ReadByte(s));
        g.extra[0] = uint8_t(ReadByte(s));
        g.extra[1] = uint8_t(ReadByte(s));
        ok = ok && point(g.a) && point(g.b);
    }
    for (ShapeTriangle& t : shape.triangles) {
        for (uint8_t& p : t.p) {
            p = uint8_t(ReadByte(s));
            ok = ok && point(p);
        }
        t.extra = uint8_t(ReadByte(s));
    }
    for (ShapeDot& d : shape.dots) {
        d.point = uint8_t(ReadByte(s));
        d.extra = uint8_t(ReadByte(s));
        d.rx = uint8_t(ReadByte(s));
        d.ry = uint8_t(ReadByte(s));
        ok = ok && point(d.point);
    }
    int segments = int(shape.segments.size());
    for (CurvedStroke& c : shape.strokes) {
        c.firstSegment = uint8_t(ReadByte(s));
        c.secondSegment = uint8_t(ReadByte(s));
        c.firstDirection = uint8_t(ReadByte(s));
        c.secondDirection = uint8_t(ReadByte(s));
        for (auto& edge : c.angles) {
            edge[0] = ReadFloat(s);
            edge[1] = ReadFloat(s);
            ok = ok && std::isfinite(edge[0]) && std::isfinite(edge[1]);
        }
        ok = ok && c.firstSegment < segments && c.secondSegment < segments;
    }
    ReadBytes(s, shape.pixels, sizeof shape.pixels);
    return ok && !s.overrun;
}

bool ReadCodePages(TaggedStream& s) {
    int32_t count = ReadInt(s);
    if (count < 0 || size_t(count) * 900 > TaggedRemaining(s)) return false;
    Charset.codePages.resize(size_t(count));
    for (CodePageRecord& page : Charset.codePages) {
        page.number = uint16_t(ReadInt(s));
        for (CharacterEntry& e : page.entries) {
            e.shape = uint16_t(ReadShort(s));
            e.overlay = uint8_t(ReadByte(s));
            e.flags = uint8_t(ReadByte(s));
        }
    }
    return !s.overrun;
}

bool ReadDoubleBytePages(TaggedStream& s) {
    int32_t count = ReadInt(s);
    if (count < 0 || size_t(count) * 384 > TaggedRemaining(s)) return false;
    Charset.doubleBytePages.resize(size_t(count));
    for (DoubleBytePage& page : Charset.doubleBytePages) {
        for (int i = 0; i < 192; ++i) {
            page.code[i] = uint16_t(ReadShort(s));
            page.slot[i] = -1;
            page.width[i] = 0;
        }
    }
    return !s.overrun;
}

// Checks every entry's shape and page index and links pages to their code
// pages.
bool LinkCodePages() {
    size_t pages = Charset.doubleBytePages.size();
    for (size_t cp = 0; cp < Charset.codePages.size(); ++cp) {
        CodePageRecord& record = Charset.codePages[cp];
        bool doubleByte = false;
        for (int b = 32; b < 256; ++b) {
            const CharacterEntry& e = record.entries[b - 32];
            if (e.flags & kLeadBytePage) {
                if (e.shape >= pages) return false;
                if (b >= 128) Charset.doubleBytePages[e.shape].codePage = int(cp);
                doubleByte = true;
            } else if (e.shape >= kShapeCount) {
                return false;
            }
        }
        // A script's double-byte page waits for its font; a page of the
        // character set's own shapes needs none.
        record.noFont = doubleByte ? 1 : 0;
    }
    return true;
}

void EmptyShape(CharacterShape& shape) {
    shape = CharacterShape{};
}

} // namespace

bool ReadCharacterSet(TaggedStream& s, int version) {
    if (version < kCharacterSetVersion) return false;
    int32_t shapes = ReadInt(s);
    if (shapes < 0 || shapes > kShapeCount) return false;
    for (int i = 0; i < shapes; ++i) {
        if (!ReadShapeBody(s, Charset.shapes[i])) return false;
    }
    if (!ReadCodePages(s) || !ReadDoubleBytePages(s) || !LinkCodePages()) return false;
    for (int i = 0; i < kShapeCount; ++i) DeriveShapeMetrics(i);
    return true;
}

bool LoadCharacterSet(const char* path) {
    TaggedStream s;
    int version = 0;
    OpenTaggedFile(s, nullptr, path, "KQCHAR", version, kCharacterSetVersion, false);
    if (!s.HasFile()) return false;
    bool ok = ReadCharacterSet(s, version);
    CloseTagged(s);
    if (!ok) {
        LogPrintf("character set refused : %s", path);
        FreeCharacterSet();
        return false;
    }
    CreateTextQueues();
    CreateScriptFonts();
    Ui.measureText = MeasureTextUnscaled;
    Ui.isLeadByte = IsLeadByte;
    currentCodePage = 0;
    return true;
}

void FreeCharacterSet() {
    FreeScriptFonts();
    FreeTextQueues();
    Charset.doubleBytePages.clear();
    Charset.codePages.clear();
    for (CharacterShape& shape : Charset.shapes) EmptyShape(shape);
    Ui.measureText = nullptr;
    Ui.isLeadByte = nullptr;
    currentCodePage = 0;
}

void DeriveShapeMetrics(int i) {
    CharacterShape& shape = Charset.shapes[i];
    float advance = 1.0f;
    for (const ShapePoint& p : shape.points) advance = std::max(advance, p.x);
    for (const ShapeDot& d : shape.dots)
        advance = std::max(advance, shape.points[d.point].x + float(d.rx) / 10.0f);
    if (i > kShapeLeadByte && shape.points.empty())
        advance = Charset.shapes[kShapeLeadByte].advance;
    shape.advance = advance;
    shape.pixelWidth = std::min(9, int(std::lround(9.0f * advance / 7.0f)));
    for (ShapeSegment& g : shape.segments) {
        const ShapePoint& a = shape.points[g.a];
        const ShapePoint& b = shape.points[g.b];
        g.angle = std::atan2(b.y - a.y, b.x - a.x);
    }
    for (CurvedStroke& c : shape.strokes) PrepareCurvedStroke(shape, c);
}

const CodePageRecord& CurrentCodePage() {
    if (Charset.codePages.empty()) return emptyCodePage;
    return Charset.codePages[size_t(currentCodePage)];
}

int CurrentCodePageIndex() {
    return currentCodePage;
}

void SelectCodePage(int index) {
    if (index < 0 || size_t(index) >= Charset.codePages.size()) index = 0;
    currentCodePage = index;
}

void SelectCodePageOrReport(int index, int* out) {
    if (index < 0 || size_t(index) >= Charset.codePages.size()) index = 0;
    if (out)
        *out = index;
    else
        currentCodePage = index;
}

int ResolveEscapeLetter(uint8_t letter, int* out) {
    if (letter) {
        if (const char* p = std::strchr(CodePageLetters, letter)) {
            SelectCodePageOrReport(int(p - CodePageLetters), out);
            return 0;
        }
    }
    static const char codes[] = "acdlqrstv";
    static const char chars[] = "*:\\<?>/\"|";
    if (letter) {
        if (const char* p = std::strchr(codes, letter)) return chars[p - codes];
    }
    return letter;
}

bool IsLeadByte(int codePage, uint8_t byte) {
    if (byte < 32 || Charset.codePages.empty()) return false;
    if (codePage < 0 || size_t(codePage) >= Charset.codePages.size()) codePage = 0;
    return (Charset.codePages[size_t(codePage)].Entry(byte).flags & kLeadByteFlags) != 0;
}

int LookupDoubleByteGlyph(const CharacterEntry& lead, uint8_t trail, int* width, float* advance,
                          int* slot) {
    const CodePageRecord& record = CurrentCodePage();
    if (trail < 64 || record.noFont || !(lead.flags & kLeadBytePage)) return kShapeLeadByte;
    DoubleBytePage& page = Charset.doubleBytePages[lead.shape];
    int t = trail - 64;
    if (page.code[t] == 0 || page.width[t] == 255) return kShapeMissingChar;
    if (page.width[t] == 0) {
        int w = platform::ScriptFontCharWidth(GlyphCaches.fonts[record.script], page.code[t]);
        if (w <= 0 || w > 240) {
            page.width[t] = 255;
            return kShapeMissingChar;
        }
        page.width[t] = uint8_t(std::min(w, 62));
    }
    *width = page.width[t];
    *advance = float(page.width[t]) * 7.0f / float(std::max(record.charHeight, 1));
    *slot = page.slot[t];
    return -1;
}

// The last of the lettered records whose number matches, else -1.
static int FindCodePageByNumber(int number) {
    int found = -1;
    int n = int(std::min<size_t>(Charset.codePages.size(), kLetteredCodePages));
    for (int i = 0; i < n; ++i) {
        if (Charset.codePages[size_t(i)].number == number) found = i;
    }
    return found;
}

bool CodePageWithoutFont(int number) {
    bool without = false;
    for (const CodePageRecord& record : Charset.codePages)
        if (record.number == number) without = record.noFont != 0;
    return without;
}

char CodePageLetterOf(int number) {
    int index = -1;
    for (size_t i = 0; i < Charset.codePages.size(); ++i)
        if (Charset.codePages[i].number == number) index = int(i);
    return index >= 1 && index < kLetteredCodePages ? CodePageLetters[index] : 0;
}

void SetTranslationCodePage() {
    int index = FindCodePageByNumber(ParseInt(UiTexts[TX_tx_codepage]));
    if (index < 0) {
        index = 0;
        MessageAdd("Warning : translation uses an unknown codepage", ColourError);
    }
    TranslationCodePage = index;
    SelectCodePage(index);
    NounAdjectiveOrder = StartsWithNoCase(UiTexts[TX_tx_noun_adj], "na") &&
                         std::strlen(UiTexts[TX_tx_noun_adj]) == 2;
}

void ResetScriptFontWeights() {
    for (int& w : Config.fontWeights) w = 600;
}
