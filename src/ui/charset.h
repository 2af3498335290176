#pragma once
// The character set: 544 vector character shapes, the code pages that map the
// bytes of a text to them, and the double-byte pages of the four script code
// pages. Loaded once at start (LoadCharacterSet after the main window exists,
// before the language), freed at shut-down.
//
// Shape design units: x grows to the right from the pen, y upward from the
// bottom of the cell; a cell is 7 units wide and 9 high.

#include <cstdint>
#include <vector>

constexpr int kShapeCount = 544;
constexpr int kShapeCaret = 92;        ///< the text caret
constexpr int kShapeLeadByte = 95;     ///< a lead byte that cannot be drawn
constexpr int kShapeMissingChar = 175; ///< a double-byte character the font lacks
constexpr int kShapeSolid = 411;       ///< a solid cell for coloured quads
constexpr int kShapeMapMarker = 415;   ///< the small map's car marker, an arrow pointing up
constexpr int kCharacterSetVersion = 251;
// Code page selection by letter, translation or keyboard looks at these only.
constexpr int kLetteredCodePages = 10;
// The symbol page, selected by index only: the Latin characters with the
// interface's arrows at 0xB9 (up) and 0xBA (down), and the g-force marks at
// 123 (none, a diamond), 124 (left), 125 (right), 126 (up) and 127 (down).
constexpr int kSymbolCodePage = 10;
// The instruments' page, selected by index only: the Latin characters with
// the dashboards' figures at the ASCII codes + 96 (dials and LEDs) and + 112
// (LCDs) and their lamp symbols 0xBD..0xCF. Apart from the symbol page, as
// its neutral "n" ('+' + 96) is the symbol page's left arrow 0x8B.
constexpr int kInstrumentCodePage = 11;
// Indexed by code page index.
extern const char CodePageLetters[kLetteredCodePages + 1]; // "LETBJCGHSK"

struct ShapePoint {
    float x, y;
};
struct ShapeSegment {
    uint8_t a, b, extra[2];
    float angle; ///< radians, of b - a
};
struct ShapeTriangle {
    uint8_t p[3], extra;
};
struct ShapeDot {
    uint8_t point, extra;
    uint8_t rx, ry; ///< tenths of a design unit
};
// A curved stroke between two segments, drawn as slices between two edges.
struct CurvedStroke {
    uint8_t firstSegment, secondSegment, firstDirection, secondDirection;
    float angles[2][2]; ///< per edge, the two end angles (radians)
    float cubic[2][4];  ///< per edge, c0 + c1 t + c2 t^2 + c3 t^3 (index = power)
    ShapePoint start, end, side0, side1;
};

struct CharacterShape {
    std::vector<ShapePoint> points;
    std::vector<ShapeSegment> segments;
    std::vector<ShapeTriangle> triangles;
    std::vector<ShapeDot> dots;
    std::vector<CurvedStroke> strokes;
    uint8_t pixels[100] = {}; ///< 11 rows of pixelWidth intensities
    float advance = 1.0f;     ///< design units
    int pixelWidth = 0;       ///< at most 9
    int fontTexture = 0;
    float texLeft = 0, texRight = 0, texTop = 0, texBottom = 0;
};

// One byte value's entry in a code page.
struct CharacterEntry {
    uint16_t shape = 0;  ///< with flag 0x10: the index of a DoubleBytePage
    uint8_t overlay = 0; ///< 0 none: a second shape at the same pen (accents)
    uint8_t flags = 0;   ///< 0x30: lead byte of a double-byte character
};
constexpr uint8_t kLeadByteFlags = 0x30;
constexpr uint8_t kLeadBytePage = 0x10;

struct CodePageRecord {
    uint16_t number = 0; ///< the Windows code page number
    uint8_t noFont = 0;  ///< set while the script's font is missing
    int script = 0;      ///< 0..3 for the double-byte scripts
    int charHeight = 0;
    float topOffset = 0, heightFactor = 0;
    CharacterEntry entries[224]; ///< bytes 32..255
    const CharacterEntry& Entry(uint8_t byte) const { return entries[byte - 32]; }
};

struct DoubleBytePage {
    int codePage = -1;       ///< owning CodePageRecord
    uint16_t code[192] = {}; ///< UTF-16 per trail byte 64..255, 0 none
    int16_t slot[192] = {};  ///< glyph cache slot, -1 not cached
    uint8_t width[192] = {}; ///< pixels; 0 not measured, 255 missing
};

struct CharacterSet {
    CharacterShape shapes[kShapeCount];
    std::vector<CodePageRecord> codePages;
    std::vector<DoubleBytePage> doubleBytePages;
};
// Program lifetime: read at start-up.
extern CharacterSet Charset;

struct TaggedStream;
// Reads the file into Charset; false when it cannot be opened, is not version
// 251 or holds an index out of range (Charset is left empty then).
bool LoadCharacterSet(const char* path);
bool ReadCharacterSet(TaggedStream& s, int version);
void FreeCharacterSet();
// Writes the body of a character set file after its header: shapeCount
// shapes with everything they were read with, the code pages and the
// double-byte pages' codes (the data builder makes the file with it).
void WriteCharacterSetBody(TaggedStream& s, const CharacterShape* shapes, int shapeCount,
                           const std::vector<CodePageRecord>& codePages,
                           const std::vector<DoubleBytePage>& doubleBytePages);
// Derives advance, pixel width, segment angles and stroke geometry of a shape.
void DeriveShapeMetrics(int shape);

// The record that character lookup uses; every text call selects its own.
const CodePageRecord& CurrentCodePage();
// Whether the code page of that Windows number (the last record with it)
// has no font on this computer; false for a number the set does not have.
bool CodePageWithoutFont(int number);
// The escape letter ("LETBJCGHSK") of the last record with that Windows number
// when its index is 1..9, else 0.
char CodePageLetterOf(int number);
int CurrentCodePageIndex();
// An index at or beyond the record count selects record 0.
void SelectCodePage(int index);
// With out given only stores the corrected index there, else selects it.
void SelectCodePageOrReport(int index, int* out);
// A code page letter selects it (or reports it through out) and gives 0; a
// file-name letter gives its character; any other letter gives itself.
int ResolveEscapeLetter(uint8_t letter, int* out);
// Whether a byte leads a double-byte character in a code page.
bool IsLeadByte(int codePage, uint8_t byte);

// Looks a double-byte character up in the current code page: -1 when it is
// drawn from a glyph cache (width, advance and slot set), else the shape to
// draw instead (95 or 175). A character is measured once: one the script's
// font lacks gives 175 from then on.
int LookupDoubleByteGlyph(const CharacterEntry& lead, uint8_t trail, int* width, float* advance,
                          int* slot);

// Noun-adjective word order of the translation (tx_noun_adj "na").
// Program lifetime: set with the language.
extern bool NounAdjectiveOrder;
// Keyboard code page index (the active keyboard layout's).
extern int KeyboardCodePage;
// Script font weights chosen on the options screens; reset at start.
void ResetScriptFontWeights();
