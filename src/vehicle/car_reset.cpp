// Whether a car may be put back on the track at a requested place: kept on
// the road, clear of the other cars and of the places other cars were
// recently reset to, and not where it would bring out a yellow flag.
#include "vehicle/car_place.h"

#include "core/base/message_colours.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

Vec3 GroundOffset(const FixedVector& from, const FixedVector& to) {
    return {FixedToFloat(int64_t(to.x) - from.x), FixedToFloat(int64_t(to.y) - from.y), 0};
}

} // namespace

int CheckResetPosition(const Car& car, CarResetRequest& request, const Car* const* others,
                       int count, bool yellowFlags) {
    const TrackPath* path = CurrentWorld ? CurrentWorld->pathWithNodes : nullptr;
    int nodes = path ? int(path->nodes.size()) : 0;
    if (request.node < 0 || request.node >= nodes) return 4;

    // The node halfway to the next one.
    const PathNode& a = path->nodes[size_t(request.node)];
    const PathNode& b = path->nodes[size_t((request.node + 1) % nodes)];
    const PathNode half = PathNodeInterpolateConstruct(a, b, 0.5f, false);
    const FixedVector mid = half.position;
    float dx = half.direction[0], dy = half.direction[1];
    float dl = std::sqrt(dx * dx + dy * dy);
    if (dl > 0) dx /= dl, dy /= dl;
    const float outerLeft = half.drivableLeft, outerRight = half.drivableRight;
    const float roadLeft = half.roadLeft, roadRight = half.roadRight;
    float w = car.bodyHalfWidth;
    float L = request.lateral;
    bool inside = std::isfinite(L) && L >= outerLeft + w && L <= outerRight - w;
    if (request.offRoad || !inside) {
        float low = roadLeft + w, high = roadRight - w;
        if (!std::isfinite(L)) L = 0;
        L = high < low ? (low + high) * 0.5f : std::clamp(L, low, high);
        request.lateral = L;
        request.adjusted = 1;
        // Right of the direction of travel is (dy, -dx).
        request.position = {WrapAdd(mid.x, ToFixed(dy * L)), WrapAdd(mid.y, ToFixed(-dx * L)),
                            mid.z};
    }

    int result = 0;
    for (int i = 0; i < count; ++i) {
        const Car* other = others[i];
        if (!other || other == &car) continue;
        Vec3 d = GroundOffset(other->position, request.position);
        float distance = std::sqrt(Dot(d, d));
        float closing = 0;
        if (distance > 0.1f)
            closing =
                std::max(0.0f, (other->velocity.x * d.x + other->velocity.y * d.y) / distance);
        if (distance < car.radius + other->radius + 4 * closing) {
            result = 1;
        } else if (other->recentlyReset) {
            Vec3 r = GroundOffset(other->resetPosition, request.position);
            if (std::sqrt(Dot(r, r)) < car.radius + other->radius + 1) result = 2;
        }
        if (yellowFlags && other->speed > other->progress.movingThreshold &&
            other->follower.path == path && other->follower.node >= 0) {
            int ahead = ((request.node - other->follower.node) % nodes + nodes) % nodes;
            if (ahead >= 1 && ahead <= 30) result = 3;
        }
    }
    return result;
}

void ShowResetRefusal(int reason) {
    const char* why = reason == 1   ? UiTexts[TX_3g_could_ha]
                      : reason == 2 ? UiTexts[TX_3g_could_hr]
                      : reason == 3 ? UiTexts[TX_3g_would_ye]
                                    : UiTexts[TX_3g_too_dang];
    // The line's text may come from a translation file: its "%s" is replaced
    // here rather than handing the text to a formatter.
    const char* format = UiTexts[TX_3g_cant_res];
    const char* mark = std::strstr(format, "%s");
    char line[160];
    if (mark)
        std::snprintf(line, sizeof line, "%.*s%s%s", int(mark - format), format, why, mark + 2);
    else
        std::snprintf(line, sizeof line, "%s %s", format, why);
    UiMessage(line, ColourWarning);
}
