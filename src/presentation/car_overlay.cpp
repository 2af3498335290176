/*
 * Turns temperatures and link states into opaque ARGB colours, and suspension kinds into names.
 * The functions are independent; the one thing remembered between calls is the caller's seen byte.
 */
#include "presentation/car_overlay.h"

#include <cmath>

namespace {

uint32_t Argb(float r, float g, float b) {
    auto channel = [](float v) { return uint32_t(std::lround(v)); };
    return 0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(b);
}

} // namespace

uint32_t TemperatureColour(float temperature, float optimum) {
    const float d = temperature - optimum;
    // Written as a negated test so that not-a-number also gives black.
    if (!(d > -50)) return 0xFF000000u;
    if (d < -25) return Argb(0, 0, 255 * (d + 50) * 0.04f);
    if (d < 0) {
        // The factor 0.04 is 1/25: 10 below the optimum gives t = 0.6, green 153 and blue 102.
        const float t = (d + 25) * 0.04f;
        return Argb(0, 255 * t, 255 * (1 - t));
    }
    if (d < 25) {
        const float t = d * 0.04f;
        return Argb(255 * t, 255 * (1 - t), 0);
    }
    return 0xFFFF0000u;
}

LinkBarLook LinkBarColours(uint8_t state, uint8_t& seen) {
    LinkBarLook look;
    look.base = state == 2 && seen != 2 ? 0xFFFFFF00u : 0xFF808080u;
    look.lit = state == 3 ? 0xFFFF0000u : 0xFFFF8000u;
    // Stored only after the base colour has compared the old value.
    seen = state;
    return look;
}

const char* SuspensionKindName(int kind) {
    static const char* const names[] = {"Rigid",           "Trailing Arm",
                                        "Front Fork",      "MacPherson Strut",
                                        "Double Wishbone", "Trailing Arm"};
    return kind >= 0 && kind < 6 ? names[kind] : "";
}
