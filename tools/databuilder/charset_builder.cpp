// Builds the character set file from a TrueType font.
//
// Every character of the ten code pages gets a shape made of triangles: the
// glyph outline is flattened into polygons and tessellated (nonzero winding).
// Shape numbers: 0..94 the printable ASCII characters (0 the space, which only
// advances), 95 a hollow box for what cannot be drawn, 175 a box with a bar
// for double-byte characters the script font lacks, 411 a solid cell, 415 the
// small map's car marker (an arrow pointing to the top of the cell), and the
// other characters of the code pages from 96 on in order of first use.
// After the ten lettered code pages comes the symbol page (index 10): the
// Latin page with the interface's arrow glyphs in place of some of its bytes
// (the g-force readouts' marks at 123..127, the scroll arrows at 0xB9, 0xBA,
// the replay bar's symbols at 0xAD..0xAF, 0xB6 and 0xB7);
// then the instruments' page (index 11) with the dashboards' figures and lamps.
// Design units: the cell is 7 wide and 9 high; the base line lies at y = 2.1,
// an em is 7.2 units, and each glyph starts 0.5 units right of the pen.
#include "charset_builder.h"

#include "core/base/tagged_stream.h"
#include "platform/files.h"
#include "ui/charset.h"

#include <GL/glu.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <map>
#include <vector>

namespace {

constexpr float kEmUnits = 7.2f, kBaseLine = 2.1f, kLeftMargin = 0.5f;
// Text draws a cell from its top down to about 0.47 units, and the bottom
// pixel row of small text seldom reaches that low; a bar thinner than a pixel
// falls between the pixels. So a glyph wholly below the base line (the
// underscore) is raised to lie from kLowestBar up, at least kThinnestBar high.
constexpr float kLowestBar = 0.8f, kThinnestBar = 1.0f;

using Shape = CharacterShape;

struct Flattener {
    std::vector<std::vector<ShapePoint>> contours;
    ShapePoint last{};
    int curveSteps = 3;
};

ShapePoint Pt(const FT_Vector* v) {
    return {float(v->x), float(v->y)};
}

int MoveTo(const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    f->contours.emplace_back();
    f->last = Pt(to);
    f->contours.back().push_back(f->last);
    return 0;
}
int LineTo(const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    f->last = Pt(to);
    f->contours.back().push_back(f->last);
    return 0;
}
int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    ShapePoint a = f->last, c = Pt(control), b = Pt(to);
    for (int i = 1; i <= f->curveSteps; ++i) {
        float t = float(i) / float(f->curveSteps), u = 1 - t;
        f->contours.back().push_back({u * u * a.x + 2 * u * t * c.x + t * t * b.x,
                                      u * u * a.y + 2 * u * t * c.y + t * t * b.y});
    }
    f->last = b;
    return 0;
}
int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    ShapePoint a = f->last, p = Pt(c1), q = Pt(c2), b = Pt(to);
    for (int i = 1; i <= f->curveSteps; ++i) {
        float t = float(i) / float(f->curveSteps), u = 1 - t;
        float k0 = u * u * u, k1 = 3 * u * u * t, k2 = 3 * u * t * t, k3 = t * t * t;
        f->contours.back().push_back(
            {k0 * a.x + k1 * p.x + k2 * q.x + k3 * b.x, k0 * a.y + k1 * p.y + k2 * q.y + k3 * b.y});
    }
    f->last = b;
    return 0;
}

// Tessellation output: indices into the point list, three per triangle.
struct Tessellation {
    std::vector<ShapePoint>* points;
    std::vector<int> indices;
    bool failed = false;
};

void GLAPIENTRY TessVertex(void* vertex, void* user) {
    static_cast<Tessellation*>(user)->indices.push_back(int(reinterpret_cast<intptr_t>(vertex)));
}
void GLAPIENTRY TessCombine(GLdouble coords[3], void* [4], GLfloat[4], void** out, void* user) {
    auto* t = static_cast<Tessellation*>(user);
    t->points->push_back({float(coords[0]), float(coords[1])});
    *out = reinterpret_cast<void*>(intptr_t(t->points->size() - 1));
}
void GLAPIENTRY TessEdgeFlag(GLboolean, void*) {}
void GLAPIENTRY TessError(GLenum, void* user) {
    static_cast<Tessellation*>(user)->failed = true;
}

float Area(const ShapePoint& a, const ShapePoint& b, const ShapePoint& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Triangles from the contours, each wound counter-clockwise (y up), as the
// filler wants them.
bool Tessellate(Shape& shape, const Flattener& f) {
    shape.points.clear();
    std::vector<std::vector<GLdouble>> coords;
    for (const auto& contour : f.contours) {
        for (const ShapePoint& p : contour) shape.points.push_back(p);
    }
    Tessellation t{&shape.points, {}, false};
    GLUtesselator* tess = gluNewTess();
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(TessVertex));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(TessCombine));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(TessEdgeFlag));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<_GLUfuncptr>(TessError));
    std::vector<GLdouble> xyz(shape.points.size() * 3);
    gluTessBeginPolygon(tess, &t);
    size_t index = 0;
    for (const auto& contour : f.contours) {
        gluTessBeginContour(tess);
        for (size_t i = 0; i < contour.size(); ++i, ++index) {
            GLdouble* v = &xyz[index * 3];
            v[0] = contour[i].x, v[1] = contour[i].y, v[2] = 0;
            gluTessVertex(tess, v, reinterpret_cast<void*>(intptr_t(index)));
        }
        gluTessEndContour(tess);
    }
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);
    if (t.failed || shape.points.size() > 256) return false;
    shape.triangles.clear();
    for (size_t i = 0; i + 2 < t.indices.size(); i += 3) {
        int a = t.indices[i], b = t.indices[i + 1], c = t.indices[i + 2];
        float area =
            Area(shape.points[size_t(a)], shape.points[size_t(b)], shape.points[size_t(c)]);
        if (std::fabs(area) < 1e-6f) continue;
        if (area < 0) std::swap(b, c);
        shape.triangles.push_back({{uint8_t(a), uint8_t(b), uint8_t(c)}, 0});
    }
    return shape.triangles.size() <= 255;
}

class FontShapes {
public:
    bool Open(const char* path) {
        if (!platform::ReadWholeFile(path, fontData)) return false;
        if (FT_Init_FreeType(&library)) return false;
        return FT_New_Memory_Face(library, fontData.data(), FT_Long(fontData.size()), 0, &face) ==
               0;
    }
    ~FontShapes() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
    bool Has(char32_t c) const { return FT_Get_Char_Index(face, c) != 0; }

    // The shape of a character; false when it does not fit the file's limits.
    bool Make(char32_t c, Shape& shape) {
        if (FT_Load_Char(face, c, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING)) return false;
        FT_Outline& outline = face->glyph->outline;
        FT_BBox box;
        FT_Outline_Get_CBox(&outline, &box);
        float scale = kEmUnits / float(face->units_per_EM);
        if (box.yMax < 0) {
            FT_Outline_Translate(&outline, 0, -box.yMin);
            float high = float(box.yMax - box.yMin) * scale;
            if (high > 0 && high < kThinnestBar) {
                FT_Matrix m{1 << 16, 0, 0, FT_Fixed(kThinnestBar / high * 65536.0f)};
                FT_Outline_Transform(&outline, &m);
            }
            FT_Outline_Translate(&outline, 0,
                                 FT_Pos(std::lround((kLowestBar - kBaseLine) / scale)));
            FT_Outline_Get_CBox(&outline, &box);
        }
        for (int steps = 3; steps >= 1; --steps) {
            Flattener f;
            f.curveSteps = steps;
            FT_Outline_Funcs funcs{MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
            FT_Outline_Decompose(&outline, &funcs, &f);
            for (auto& contour : f.contours) {
                for (ShapePoint& p : contour)
                    p = {(p.x - float(box.xMin)) * scale + kLeftMargin, p.y * scale + kBaseLine};
                if (contour.size() > 1 && contour.front().x == contour.back().x &&
                    contour.front().y == contour.back().y)
                    contour.pop_back();
            }
            if (Tessellate(shape, f)) {
                RenderPixels(shape, box, scale);
                return true;
            }
        }
        return false;
    }

private:
    // The 11-row pixel image at 9 / 7 pixels per unit across, 11 / 9 down.
    void RenderPixels(Shape& shape, const FT_BBox& box, float scale) {
        float advance = 1.0f;
        for (const ShapePoint& p : shape.points) advance = std::max(advance, p.x);
        int width = std::min(9, int(std::lround(9.0f * advance / 7.0f)));
        std::vector<unsigned char> buffer(size_t(width) * 11);
        FT_Bitmap bitmap{};
        bitmap.rows = 11;
        bitmap.width = unsigned(width);
        bitmap.pitch = width;
        bitmap.buffer = buffer.data();
        bitmap.num_grays = 256;
        bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
        FT_Outline copy;
        FT_Outline_New(library, face->glyph->outline.n_points, face->glyph->outline.n_contours,
                       &copy);
        FT_Outline_Copy(&face->glyph->outline, &copy);
        FT_Outline_Translate(&copy, -box.xMin, 0);
        float sx = scale * 9.0f / 7.0f * 64.0f, sy = scale * 11.0f / 9.0f * 64.0f;
        FT_Matrix m{FT_Fixed(sx * 65536.0f), 0, 0, FT_Fixed(sy * 65536.0f)};
        FT_Outline_Transform(&copy, &m);
        FT_Outline_Translate(&copy, FT_Pos(kLeftMargin * 9.0f / 7.0f * 64.0f),
                             FT_Pos(kBaseLine * 11.0f / 9.0f * 64.0f));
        FT_Outline_Get_Bitmap(library, &copy, &bitmap);
        FT_Outline_Done(library, &copy);
        std::memcpy(shape.pixels, buffer.data(), buffer.size());
    }

    std::vector<uint8_t> fontData;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

// A rectangle of two triangles, counter-clockwise.
void AddRect(Shape& s, float x0, float y0, float x1, float y1) {
    uint8_t base = uint8_t(s.points.size());
    s.points.insert(s.points.end(), {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
    s.triangles.push_back({{base, uint8_t(base + 1), uint8_t(base + 2)}, 0});
    s.triangles.push_back({{base, uint8_t(base + 2), uint8_t(base + 3)}, 0});
}

void HollowBox(Shape& s) {
    AddRect(s, 0.8f, 2.1f, 4.8f, 2.6f);
    AddRect(s, 0.8f, 6.8f, 4.8f, 7.3f);
    AddRect(s, 0.8f, 2.6f, 1.3f, 6.8f);
    AddRect(s, 4.3f, 2.6f, 4.8f, 6.8f);
}

// A triangle, wound counter-clockwise whatever the order given.
void AddTriangle(Shape& s, ShapePoint a, ShapePoint b, ShapePoint c) {
    const uint8_t base = uint8_t(s.points.size());
    s.points.insert(s.points.end(), {a, b, c});
    const bool ccw = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) > 0;
    s.triangles.push_back(
        {{base, uint8_t(base + (ccw ? 1 : 2)), uint8_t(base + (ccw ? 2 : 1))}, 0});
}

// A ring (inner radius 0: a disc) of n sides about (x, y).
void AddRing(Shape& s, float x, float y, float inner, float outer, int n = 16) {
    for (int i = 0; i < n; ++i) {
        const float a0 = 6.2831853f * float(i) / float(n),
                    a1 = 6.2831853f * float(i + 1) / float(n);
        const ShapePoint o0{x + outer * std::cos(a0), y + outer * std::sin(a0)};
        const ShapePoint o1{x + outer * std::cos(a1), y + outer * std::sin(a1)};
        if (inner <= 0) {
            AddTriangle(s, {x, y}, o0, o1);
            continue;
        }
        const ShapePoint i0{x + inner * std::cos(a0), y + inner * std::sin(a0)};
        const ShapePoint i1{x + inner * std::cos(a1), y + inner * std::sin(a1)};
        AddTriangle(s, i0, o0, o1);
        AddTriangle(s, i0, o1, i1);
    }
}

// Seven-segment figures: bit 0 the top bar, then clockwise (1 upper right,
// 2 lower right, 3 bottom, 4 lower left, 5 upper left) and 6 the middle;
// thick segments for the dials and LEDs, thin slanted ones for the LCDs.
constexpr uint8_t SegmentFigures[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
constexpr uint8_t SegmentReverse = 0x50, SegmentNeutral = 0x54; // "r" and "n"

void AddSegments(Shape& s, uint8_t on, float thick, float slant) {
    const float x0 = 0.9f, x1 = 4.9f, y0 = kBaseLine, y1 = 8.3f, ym = (y0 + y1) / 2;
    const float t = thick, gap = 0.12f;
    const float rects[7][4] = {
        {x0 + t / 2 + gap, y1 - t, x1 - t / 2 - gap, y1},
        {x1 - t, ym + gap, x1, y1 - t / 2 - gap},
        {x1 - t, y0 + t / 2 + gap, x1, ym - gap},
        {x0 + t / 2 + gap, y0, x1 - t / 2 - gap, y0 + t},
        {x0, y0 + t / 2 + gap, x0 + t, ym - gap},
        {x0, ym + gap, x0 + t, y1 - t / 2 - gap},
        {x0 + t / 2 + gap, ym - t / 2, x1 - t / 2 - gap, ym + t / 2},
    };
    for (int k = 0; k < 7; ++k)
        if (on >> k & 1) AddRect(s, rects[k][0], rects[k][1], rects[k][2], rects[k][3]);
    for (ShapePoint& p : s.points) p.x += (p.y - y0) * slant;
}

// The point and the colon of the segment figures.
void AddSegmentPoint(Shape& s, float thick, float slant, bool colon) {
    const float y = kBaseLine;
    AddRect(s, 0.9f, y, 0.9f + thick, y + thick);
    if (colon) {
        AddRect(s, 0.9f, y + 1.6f, 0.9f + thick, y + 1.6f + thick);
        AddRect(s, 0.9f, y + 4.0f, 0.9f + thick, y + 4.0f + thick);
    }
    for (ShapePoint& p : s.points) p.x += (p.y - y) * slant;
}

// An arrow along x pointing to the left (right: mirrored), with or without
// its stem.
void AddArrow(Shape& s, bool right, bool stem) {
    const auto X = [right](float x) { return right ? 7.0f - x : x; };
    if (stem) {
        AddTriangle(s, {X(0.8f), 5.2f}, {X(3.6f), 7.9f}, {X(3.6f), 2.5f});
        AddRect(s, std::min(X(3.6f), X(6.2f)), 4.4f, std::max(X(3.6f), X(6.2f)), 6.0f);
    } else {
        AddTriangle(s, {X(1.2f), 5.2f}, {X(5.6f), 8.3f}, {X(5.6f), 2.1f});
    }
}

// The small map's car marker: an arrowhead with its tip at the top of the
// cell and a notch at its base, symmetric about the cell's middle (a sprite
// is drawn mirrored left to right).
void AddMapMarker(Shape& s) {
    const ShapePoint tip{3.5f, 8.8f}, left{0.4f, 0.3f}, right{6.6f, 0.3f}, notch{3.5f, 2.6f};
    AddTriangle(s, tip, left, notch);
    AddTriangle(s, tip, notch, right);
}

// Shapes that characters never take.
bool Reserved(int shape) {
    return shape == kShapeMissingChar || shape == kShapeSolid || shape == kShapeMapMarker;
}

// The dashboard lamp symbols, byte by byte.
void AddLampSymbol(Shape& s, int byte) {
    switch (byte) {
    case 0xBD: // temperature: a thermometer over waves
        AddRect(s, 3.2f, 4.0f, 3.8f, 8.2f);
        AddRing(s, 3.5f, 3.3f, 0, 1.0f, 12);
        AddRect(s, 0.8f, 4.6f, 2.5f, 5.0f);
        AddRect(s, 4.5f, 4.6f, 6.2f, 5.0f);
        break;
    case 0xC0: // headlights: the lamp's dome and three beams
        AddRect(s, 3.8f, 3.6f, 4.6f, 6.8f);
        for (int i = 0; i < 8; ++i) {
            const float a0 = -1.5707963f + 3.1415926f * float(i) / 8;
            const float a1 = -1.5707963f + 3.1415926f * float(i + 1) / 8;
            AddTriangle(s, {4.6f, 5.2f}, {4.6f + 1.6f * std::cos(a0), 5.2f + 1.6f * std::sin(a0)},
                        {4.6f + 1.6f * std::cos(a1), 5.2f + 1.6f * std::sin(a1)});
        }
        for (float y : {3.7f, 5.0f, 6.3f}) AddRect(s, 0.8f, y, 3.3f, y + 0.45f);
        break;
    case 0xC1: // handbrake: a P in a ring
        AddRing(s, 3.5f, 5.2f, 2.4f, 3.0f);
        AddRect(s, 2.7f, 3.6f, 3.3f, 6.8f);
        AddRect(s, 3.3f, 6.2f, 4.3f, 6.8f);
        AddRect(s, 3.3f, 5.0f, 4.3f, 5.6f);
        AddRect(s, 4.0f, 5.0f, 4.6f, 6.8f);
        break;
    case 0xC2: // anti-lock brakes: a drum in its brackets
        AddRing(s, 3.5f, 5.2f, 1.7f, 2.3f);
        AddRect(s, 0.6f, 3.6f, 1.0f, 6.8f);
        AddRect(s, 6.0f, 3.6f, 6.4f, 6.8f);
        break;
    case 0xC4: // traction control: a car over skid lines
        AddRect(s, 1.2f, 4.2f, 5.8f, 5.6f);
        AddRect(s, 2.2f, 5.6f, 4.8f, 6.6f);
        AddRect(s, 1.6f, 3.4f, 2.6f, 4.2f);
        AddRect(s, 4.4f, 3.4f, 5.4f, 4.2f);
        AddRect(s, 1.0f, 2.3f, 2.8f, 2.8f);
        AddRect(s, 4.2f, 2.3f, 6.0f, 2.8f);
        break;
    case 0xC5: // engine
        AddRect(s, 1.6f, 3.2f, 5.4f, 6.4f);
        AddRect(s, 2.6f, 6.4f, 4.4f, 7.2f);
        AddRect(s, 0.8f, 4.2f, 1.6f, 5.4f);
        AddRect(s, 5.4f, 4.4f, 6.2f, 5.2f);
        break;
    case 0xC6: // battery
        AddRect(s, 1.0f, 3.2f, 6.0f, 3.7f);
        AddRect(s, 1.0f, 6.1f, 6.0f, 6.6f);
        AddRect(s, 1.0f, 3.7f, 1.5f, 6.1f);
        AddRect(s, 5.5f, 3.7f, 6.0f, 6.1f);
        AddRect(s, 1.6f, 6.6f, 2.6f, 7.3f);
        AddRect(s, 4.4f, 6.6f, 5.4f, 7.3f);
        AddRect(s, 2.0f, 4.7f, 3.0f, 5.1f);
        AddRect(s, 4.0f, 4.7f, 5.0f, 5.1f);
        AddRect(s, 4.3f, 4.4f, 4.7f, 5.4f);
        break;
    case 0xC8: // shift up
        AddTriangle(s, {0.9f, 5.2f}, {6.1f, 5.2f}, {3.5f, 8.3f});
        AddRect(s, 2.6f, 2.1f, 4.4f, 5.2f);
        break;
    case 0xC9: // pit lane speed limiter: a barred ring
        AddRing(s, 3.5f, 5.2f, 2.4f, 3.0f);
        AddRect(s, 1.0f, 4.9f, 6.0f, 5.5f);
        break;
    case 0xCA: // both indicators
    case 0xCB:
        for (bool right : {false, true}) {
            const auto X = [right](float x) { return right ? 7.0f - x : x; };
            AddTriangle(s, {X(0.6f), 5.2f}, {X(2.8f), 7.6f}, {X(2.8f), 2.8f});
        }
        if (byte == 0xCA) AddRect(s, 2.8f, 4.6f, 4.2f, 5.8f);
        break;
    case 0xCC: // left indicator, then its second form
    case 0xCE:
    case 0xCD: // right indicator
    case 0xCF:
        AddArrow(s, byte == 0xCD || byte == 0xCF, byte <= 0xCD);
        break;
    default:
        break;
    }
}

// The bytes of the lamp symbols, in the order their shapes are made.
constexpr int kLampBytes[] = {0xBD, 0xC0, 0xC1, 0xC2, 0xC4, 0xC5, 0xC6, 0xC8,
                              0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF};

// The instrument page: the Latin page with the dashboards' glyphs in place of
// some of its upper characters: dial and LED figures at the ASCII codes + 96
// (',' + 96 the reverse gear's "r", '+' + 96 neutral's "n"), LCD figures at
// + 112, the lamp symbols 0xBD..0xCF and 0xB5, the eighth gear.
CodePageRecord InstrumentPage(const CodePageRecord& latin, const std::vector<int>& shapes) {
    CodePageRecord page = latin;
    page.number = 0;
    int next = 0;
    auto set = [&](int byte) {
        page.entries[byte - 32] = {uint16_t(shapes[size_t(next++)]), 0, 0};
    };
    for (int raise : {96, 112}) {
        for (int c = '0'; c <= '9'; ++c) set(c + raise);
        set('.' + raise);
        set(':' + raise);
    }
    set(',' + 96);
    set('+' + 96);
    set(0xB5);
    for (int byte : kLampBytes) set(byte);
    return page;
}

struct CodePageSource {
    int number;
    const char* iconvName;
};
const CodePageSource kCodePages[kLetteredCodePages] = {
    {1252, "CP1252"}, {1250, "CP1250"}, {1254, "CP1254"}, {1257, "CP1257"}, {932, "CP932"},
    {1251, "CP1251"}, {1253, "CP1253"}, {950, "CP950"},   {936, "CP936"},   {949, "CP949"},
};

// Converts bytes to one character: 0 when they are not exactly one character
// of the code page, -1 when they are the start of a longer sequence.
long Decode(iconv_t cd, const uint8_t* bytes, size_t n) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char32_t out[4];
    char* in = reinterpret_cast<char*>(const_cast<uint8_t*>(bytes));
    char* o = reinterpret_cast<char*>(out);
    size_t inLeft = n, outLeft = sizeof out;
    size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    if (r == size_t(-1)) return errno == EINVAL ? -1 : 0;
    if (sizeof out - outLeft != 4) return 0;
    return long(out[0]);
}

class CharsetBuilder {
public:
    bool Build(const char* fontPath) {
        if (!font.Open(fontPath)) {
            fprintf(stderr, "tvn_databuilder: cannot read the font %s\n", fontPath);
            return false;
        }
        shapes.resize(kShapeCount);
        for (char32_t c = 33; c < 127; ++c) {
            if (!font.Make(c, shapes[c - 32])) return Fail(c);
            shapeOf[c] = int(c - 32);
        }
        shapes[0].points.push_back({2.3f, kBaseLine}); // the space only advances
        shapeOf[U' '] = 0;
        HollowBox(shapes[kShapeLeadByte]);
        HollowBox(shapes[kShapeMissingChar]);
        AddRect(shapes[kShapeMissingChar], 1.3f, 4.45f, 4.3f, 4.95f);
        AddRect(shapes[kShapeSolid], 0.0f, 0.0f, 7.0f, 9.0f);
        AddMapMarker(shapes[kShapeMapMarker]);
        for (int i = 0; i < kLetteredCodePages; ++i) {
            if (!BuildCodePage(kCodePages[i])) return false;
        }
        if (!BuildSymbolPage() || !BuildInstrumentShapes()) return false;
        return Write();
    }

private:
    bool Fail(char32_t c) {
        fprintf(stderr, "tvn_databuilder: character U+%04X does not fit a shape\n", unsigned(c));
        return false;
    }

    // The shape of a character, made on first use; 95 when the font lacks it.
    int ShapeFor(char32_t c, bool& ok) {
        auto it = shapeOf.find(c);
        if (it != shapeOf.end()) return it->second;
        if (!font.Has(c)) return shapeOf[c] = kShapeLeadByte;
        while (Reserved(next)) ++next;
        if (next >= kShapeCount) {
            fprintf(stderr, "tvn_databuilder: more characters than shapes\n");
            ok = false;
            return kShapeLeadByte;
        }
        if (!font.Make(c, shapes[size_t(next)])) ok = Fail(c);
        return shapeOf[c] = next++;
    }

    bool BuildCodePage(const CodePageSource& source) {
        iconv_t cd = iconv_open("UTF-32LE", source.iconvName);
        if (cd == iconv_t(-1)) {
            fprintf(stderr, "tvn_databuilder: no converter for %s\n", source.iconvName);
            return false;
        }
        CodePageRecord page;
        page.number = uint16_t(source.number);
        bool ok = true;
        for (int b = 32; b < 256 && ok; ++b) {
            CharacterEntry& e = page.entries[b - 32];
            uint8_t byte = uint8_t(b);
            long c = b < 127 ? b : Decode(cd, &byte, 1);
            if (c > 0) {
                e.shape = uint16_t(ShapeFor(char32_t(c), ok));
            } else if (c < 0) {
                e.shape = uint16_t(doubleBytePages.size());
                e.flags = kLeadBytePage;
                doubleBytePages.push_back(TrailCodes(cd, byte));
            } else {
                e.shape = kShapeLeadByte;
            }
        }
        iconv_close(cd);
        codePages.push_back(page);
        return ok;
    }

    // The shapes of the instrument page in the order InstrumentPage takes
    // them, then the page itself (index 11).
    bool BuildInstrumentShapes() {
        std::vector<int> made;
        auto make = [&](auto build) {
            while (Reserved(next)) ++next;
            if (next >= kShapeCount) return false;
            build(shapes[size_t(next)]);
            made.push_back(next++);
            return true;
        };
        bool ok = true;
        for (int lcd = 0; lcd < 2; ++lcd) {
            const float thick = lcd ? 0.5f : 0.8f, slant = lcd ? 0.1f : 0;
            for (uint8_t figure : SegmentFigures)
                ok = ok && make([&](Shape& s) { AddSegments(s, figure, thick, slant); });
            ok = ok && make([&](Shape& s) { AddSegmentPoint(s, thick, slant, false); });
            ok = ok && make([&](Shape& s) { AddSegmentPoint(s, thick, slant, true); });
        }
        ok = ok && make([](Shape& s) { AddSegments(s, SegmentReverse, 0.8f, 0); });
        ok = ok && make([](Shape& s) { AddSegments(s, SegmentNeutral, 0.8f, 0); });
        ok = ok && make([](Shape& s) { AddSegments(s, SegmentFigures[8], 0.5f, 0.1f); });
        for (int byte : kLampBytes) ok = ok && make([byte](Shape& s) { AddLampSymbol(s, byte); });
        if (!ok) {
            fprintf(stderr, "tvn_databuilder: more characters than shapes\n");
            return false;
        }
        codePages.push_back(InstrumentPage(codePages[0], made));
        return true;
    }

    // A copy of the Latin page whose symbol bytes draw their own characters.
    bool BuildSymbolPage() {
        CodePageRecord page = codePages[0];
        bool ok = true;
        for (int b = 32; b < 256 && ok; ++b) {
            char32_t c = SymbolPageCharacter(uint8_t(b));
            if (c) page.entries[b - 32] = CharacterEntry{uint16_t(ShapeFor(c, ok)), 0, 0};
        }
        codePages.push_back(page);
        return ok;
    }

    DoubleBytePage TrailCodes(iconv_t cd, uint8_t lead) {
        DoubleBytePage page;
        for (int t = 64; t < 256; ++t) {
            uint8_t pair[2] = {lead, uint8_t(t)};
            long c = Decode(cd, pair, 2);
            page.code[t - 64] = c > 0 && c < 0x10000 ? uint16_t(c) : 0;
        }
        return page;
    }

    bool Write() {
        TaggedStream s;
        CreateTaggedFile(s, nullptr, "data\\abc\\tvn.abc", "KQCHAR", kCharacterSetVersion);
        if (!s.HasFile()) return false;
        WriteCharacterSetBody(s, shapes.data(), kShapeCount, codePages, doubleBytePages);
        printf("character set: %d shapes, %zu double-byte pages\n", next, doubleBytePages.size());
        return CloseTagged(s);
    }

    FontShapes font;
    std::vector<Shape> shapes;
    std::map<char32_t, int> shapeOf;
    int next = kShapeLeadByte + 1;
    std::vector<CodePageRecord> codePages;
    std::vector<DoubleBytePage> doubleBytePages;
};

} // namespace

char32_t SymbolPageCharacter(uint8_t byte) {
    switch (byte) {
    case 123:
        return U'\u25C6'; // a diamond: no acceleration
    case 124:
        return U'\u25C0'; // left
    case 125:
        return U'\u25B6'; // right
    case 126:
        return U'\u25B2'; // ahead
    case 127:
        return U'\u25BC'; // back
    case 0xB9:
        return U'\u25B2'; // up arrow: scroll up, previous page, hide the table
    case 0xBA:
        return U'\u25BC'; // down arrow: scroll down, next page, show the table
    case 0xAD:
        return U'\u25C9'; // a camera's eye: the replay bar's next view
    case 0xAE:
        return U'\u21C4'; // two arrows: the replay bar's next car
    case 0xAF:
        return U'\u275A'; // a bar: pause (two), to the start and to the end
    case 0xB6:
        return U'\u25C0'; // back: to the start
    case 0xB7:
        return U'\u25B6'; // play, and to the end
    default:
        return 0;
    }
}

bool WriteCharacterSet(const char* fontPath) {
    CharsetBuilder builder;
    return builder.Build(fontPath);
}
