// The virtual mirror and the inset view as screen quads of a render texture
// with their frames, and the name tags over the other cars.
#include "screens/race_display_local.h"

#include "core/base/config.h"
#include "net/session.h"
#include "net/session_game.h"
#include "platform/render_states.h"
#include "race/game_session.h"
#include "race/race_record.h"
#include "render/batch.h"
#include "render/frame.h"
#include "render/material.h"
#include "render/state_cache.h"
#include "render/view.h"
#include "ui/text.h"
#include "vehicle/car.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Splits layout from drawing. VirtualMirrorQuads and InsetViewQuads only compute a picture
// rectangle and, through FrameAround, its four border lines; DrawFramedQuad turns such a result
// into 2D batches, and DrawInsetView does both for the inset with the depth test off. For name
// tags, DrawNameTags goes through the race slots, builds the text, tests the view-space anchor for
// distance and visibility, then projects the world position and draws. Screen coordinates start at
// -1 at the left and top, and a pixel argument is one pixel's size in those units.
float SnappedFrameThickness(float pixel, float nominal) {
    if (pixel <= 0) return nominal;
    // Takes the next whole pixel count above the nominal one: 0.006 at a pixel of 0.0025 is 2.4
    // pixels and becomes 3, an exact 3 becomes 4. The maximum below keeps at least one pixel.
    float whole = std::round(nominal / pixel - 0.499999f) + 1;
    return pixel * std::max(1.0f, whole);
}

namespace {

// The nearest pixel edge to a screen coordinate (-1 is an edge).
float SnapToPixel(float v, float pixel) {
    // With a pixel of 2/1024, -0.2 lies 409.6 pixels from the left and moves to edge 410, about
    // -0.1992. A pixel size of zero or less leaves the value alone.
    return pixel > 0 ? std::round((v + 1) / pixel) * pixel - 1 : v;
}

// Four plain quads around the picture, horizontal lines at the top and the
// bottom, vertical ones at the sides.
void FrameAround(FramedQuad& q, uint32_t colour, float aspect, float pixelX, float pixelY) {
    const ScreenQuad& p = q.picture;
    const float tx = SnappedFrameThickness(pixelX, 0.006f);
    // The aspect factor evens out the two directions: at 800 by 600 and aspect 4/3 the nominal
    // 0.008 is 2.4 rows, just as 0.006 is 2.4 columns, so both become 3 pixels.
    const float ty = SnappedFrameThickness(pixelY, 0.006f * aspect);
    ScreenQuad line;
    line.colour = colour;
    // The horizontal lines reach out over the corners while the vertical ones stop at the
    // picture's edges, so no corner is covered twice.
    q.frame[0] = line, q.frame[0].x0 = p.x0 - tx, q.frame[0].x1 = p.x1 + tx;
    q.frame[0].y0 = p.y0 - ty, q.frame[0].y1 = p.y0;
    q.frame[1] = q.frame[0], q.frame[1].y0 = p.y1, q.frame[1].y1 = p.y1 + ty;
    q.frame[2] = line, q.frame[2].x0 = p.x0 - tx, q.frame[2].x1 = p.x0;
    q.frame[2].y0 = p.y0, q.frame[2].y1 = p.y1;
    q.frame[3] = q.frame[2], q.frame[3].x0 = p.x1, q.frame[3].x1 = p.x1 + tx;
}

} // namespace

FramedQuad VirtualMirrorQuads(float viewAngle, bool topStrip, float aspect, float pixelX,
                              float pixelY) {
    float centre, h;
    if (topStrip) {
        centre = -0.65f, h = 0.075f;
    } else {
        // Only negative angles move the mirror: -0.19635 gives k = 0.5 and a centre near -0.8666.
        // At k = 1 the upper edge is about -0.983, still on the screen.
        float k = std::clamp(viewAngle / -0.3926991f, 0.0f, 1.0f);
        centre = -0.8333f - 0.0666f * k, h = 0.08333f;
    }
    // Half the height of the texture band around v = 0.5: h = 0.08333 at aspect 4/3 gives about
    // 0.185, so v runs from 0.315 to 0.685.
    const float e = h * aspect * 1.6666666f;
    FramedQuad q;
    // u runs from high to low, which swaps left and right as a mirror does.
    q.picture = {-0.3f,    centre - h,    0.3f,     centre + h, 0.99902344f,
                 0.5f - e, 0.0009765625f, 0.5f + e, 0xFFFFFFFF};
    FrameAround(q, 0xFF000000, aspect, pixelX, pixelY);
    return q;
}

FramedQuad InsetViewQuads(float aspect, float pixelX, float pixelY) {
    FramedQuad q;
    // All four edges are snapped before the frame is built on them, so the whole-pixel frame lines
    // end on pixel edges too. The picture takes the half of the texture with v from 0 to 0.5.
    q.picture = {SnapToPixel(-0.2f, pixelX),
                 SnapToPixel(0.38f, pixelY),
                 SnapToPixel(0.2f, pixelX),
                 SnapToPixel(0.62f, pixelY),
                 0,
                 0,
                 1,
                 0.5f,
                 0xFFFFFFFF};
    FrameAround(q, 0xFF808080, aspect, pixelX, pixelY);
    return q;
}

void DrawFramedQuad(const FramedQuad& quad, Material* texture) {
    auto add = [](const ScreenQuad& s) {
        uint32_t a = Batch2DVertex(s.x0, s.y0, s.u0, s.v0, s.colour);
        uint32_t b = Batch2DVertex(s.x1, s.y0, s.u1, s.v0, s.colour);
        uint32_t c = Batch2DVertex(s.x1, s.y1, s.u1, s.v1, s.colour);
        uint32_t d = Batch2DVertex(s.x0, s.y1, s.u0, s.v1, s.colour);
        Batch2DQuad(a, b, c, d);
    };
    Batch2DBegin(texture);
    add(quad.picture);
    // The picture is flushed before the batch changes to no texture, since the frame quads carry
    // only a colour.
    Batch2DFlush();
    Batch2DBegin(nullptr);
    for (const ScreenQuad& s : quad.frame) add(s);
    Batch2DFlush();
}

void DrawInsetView(Material* texture) {
    if (!texture || Frame.pixelX <= 0 || Frame.pixelY <= 0) return;
    // The depth test is off so that scene depth cannot hide the quads; the wanted state is put
    // back at the end.
    const uint32_t saved = WantedRenderState(rs::kZEnable);
    SetRenderStateCached(rs::kZEnable, 0);
    DrawFramedQuad(InsetViewQuads(Frame.aspect, Frame.pixelX, Frame.pixelY), texture);
    ForgetCurrentMaterial();
    SetRenderStateCached(rs::kZEnable, saved);
}

bool NameTagFor(int32_t depth, float zoom, bool side, float textWidth, NameTagLook& out) {
    // Depth is 16.16, so anything up to 0.25 in front of the camera, and everything behind it,
    // gets no tag. On false, out is left unwritten.
    if (depth < 16385) return false;
    const float d = float(depth) / 65536.0f * zoom;
    const float limit = side ? 30.0f : 60.0f;
    if (d >= limit) return false;
    int alpha = 255;
    // Fades over the last fifth of the range: with limit 60 the fade starts at 48, and at 57 the
    // alpha is 255 - 191 = 64.
    if (d > 0.8f * limit)
        alpha = 255 - int(std::lround((0.2f * limit + d - limit) * 255.0f / (0.2f * limit)));
    alpha = std::clamp(alpha, 0, 255);
    out.distance = d;
    out.colour = uint32_t(alpha) << 24 | 160u << 16 | 240u << 8 | 80u;
    out.offsetX = side ? textWidth / 2 : -textWidth / 2;
    return true;
}

// The first case that applies wins: a lagging car shows its lag in place of the name, extra text
// comes before the lag figure, and the plain name is last. Text that is too long is cut to size.
void NameTagText(const NameTagSource& s, char* out, size_t size) {
    if (!out || size == 0) return;
    const char* name = s.name ? s.name : "";
    if (s.lagging)
        snprintf(out, size, "LAG (%.2f)", double(s.lag));
    else if (s.extra && s.extra[0])
        snprintf(out, size, "%s^8 (%s%s)", name, s.extraEscape ? s.extraEscape : "", s.extra);
    else if (s.showLag)
        snprintf(out, size, "%s^8 (%.2f)", name, double(s.lag));
    else
        snprintf(out, size, "%s", name);
}

namespace {

// The anchor above the car in view space (16.16): its position raised by a
// roof of 1.2 m and 1.5 m more, relative to the camera, turned by the view.
FixedVector TagAnchor(const CarViewState& v) {
    const FixedVector& cam = CurrentCamera->position;
    const double p[3] = {double(v.position.x - cam.x), double(v.position.y - cam.y),
                         double(v.position.z - cam.z) + 2.7 * 65536};
    int32_t out[3];
    for (int r = 0; r < 3; ++r) {
        double s = 0;
        for (int c = 0; c < 3; ++c) s += double(ViewTransform.m.m[r][c]) / 65536 * p[c];
        // Clamped because converting a double outside the int32 range is undefined.
        out[r] = int32_t(std::clamp(s, -2.0e9, 2.0e9));
    }
    return FixedVector{out[0], out[1], out[2]};
}

} // namespace

void DrawNameTags(const GameSession& game) {
    const RaceRecord* race = CurrentRace;
    if (!race || Config.showNames != 2 || !CurrentCamera) return;
    for (const RaceEntry& e : race->slots) {
        if (!e.car || e.car == game.ownCar || e.car == game.viewedCar) continue;
        // One byte more than the name field, so a name that fills all 24 bytes still ends in a
        // null.
        char player[25];
        std::memcpy(player, e.info.name, 24);
        player[24] = 0;
        // A car driven elsewhere carries the age of its newest position; no
        // extra tag text is kept per car yet.
        NameTagSource source;
        source.name = player;
        if (Session.online && !Session.replayPlayback && e.car->driverless) {
            const int age = RemotePositionAge(e.info.id, race->step);
            // An age of 35 steps becomes 0.35.
            source.lag = float(age) * 0.01f;
            source.lagging = age > kLaggingSteps;
            source.showLag = RaceDisplayOpts.connectionQuality;
        }
        char name[64];
        NameTagText(source, name, sizeof name);
        // Measured at the same 0.03 size the text is drawn with below; a different size would put
        // the tag off centre.
        const float width = MeasureText(name, 0.3f / 10, 0);
        NameTagLook look;
        FixedVector anchor = TagAnchor(e.view);
        if (!NameTagFor(anchor.z, 1.0f, false, width, look)) continue;
        // The radius is half the text width plus 0.225 in 16.16: a width of 0.4 gives about 0.425.
        if (SphereInView(anchor, int32_t(width / 2 * 65536 + 14745.6f)) == kOutsideView) continue;
        FixedVector world = e.view.position;
        // Must stay the same raise as in TagAnchor, or the tests above would judge another point
        // than the one drawn.
        world.z += int32_t(2.7 * 65536);
        float x, y;
        if (!ProjectToScreen(world, x, y)) continue;
        // A lagging car's tag is drawn in red at the same fade.
        const uint32_t colour =
            source.lagging ? (look.colour & 0xFF000000u) | 0x00FF4040u : look.colour;
        DrawTextPlain(name, x - width / 2, y, 0.03f, 0.05f, colour, kCursorNone, 0);
    }
}
