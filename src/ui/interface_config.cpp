// "interface_cfg.txt": the interface colours and opacities.
//
// Layout: key-matched text, one line per setting in this order, each key with
// its trailing blank:
//   "Big Opacity 0.30"            opacities as "%.2f", clamped to 0..1 on reading
//   "Big Col 5 0 0"               colours as red, green and blue, "%d %d %d",
//                                 each byte taken modulo 256 on reading
// Keys may come in any order, be missing (the default stays) or repeat (the
// last wins); other text is skipped.
#include "core/base/log.h"
#include "core/base/text_config.h"
#include "core/base/ui_text.h"
#include "platform/files.h"
#include "ui/colours.h"
#include "ui/messages.h"

#include <cmath>
#include <cstdio>
#include <string>

InterfaceColourSet InterfaceColours;
uint32_t ButtonAlpha = 0, BigAlpha = 0;
uint32_t MapColours[kMapColourCount];

namespace {

constexpr const char* kInterfaceFile = "interface_cfg.txt";

struct Setting {
    const char* key;
    float* opacity;   ///< or null
    UiColour* colour; ///< or null
};

constexpr int kSettingCount = 22;

// The settings of the current colour set, in file order.
void Settings(Setting out[kSettingCount]) {
    InterfaceColourSet& c = InterfaceColours;
    const Setting table[kSettingCount] = {
        {"Big Opacity ", &c.bigOpacity, nullptr},
        {"Big Col ", nullptr, &c.bigCol},
        {"Button Opacity ", &c.buttonOpacity, nullptr},
        {"Button Col ", nullptr, &c.buttonCol},
        {"Title Grey ", nullptr, &c.titleGrey},
        {"Big Text ", nullptr, &c.bigText},
        {"Text Unselected ", nullptr, &c.textUnselected},
        {"Text Selected ", nullptr, &c.textSelected},
        {"Text Unavailable ", nullptr, &c.textUnavailable},
        {"Text String ", nullptr, &c.textString},
        {"Button Green ", nullptr, &c.buttonGreen},
        {"Button Red ", nullptr, &c.buttonRed},
        {"Button Alt ", nullptr, &c.buttonAlt},
        {"Small Map Light ", nullptr, &c.smallMapLight},
        {"Small Map Dark ", nullptr, &c.smallMapDark},
        {"Car Lap Ahead ", nullptr, &c.carLapAhead},
        {"Car Ahead ", nullptr, &c.carAhead},
        {"AI Ahead ", nullptr, &c.aiAhead},
        {"Own Car ", nullptr, &c.ownCar},
        {"AI Behind ", nullptr, &c.aiBehind},
        {"Car Behind ", nullptr, &c.carBehind},
        {"Car Lap Behind ", nullptr, &c.carLapBehind},
    };
    for (int i = 0; i < kSettingCount; ++i) out[i] = table[i];
}

void ReadColour(TextConfigFile& file, UiColour& colour) {
    uint8_t* bytes[3] = {&colour.red, &colour.green, &colour.blue};
    for (uint8_t* b : bytes) {
        int v;
        if (!ReadDecimalInt(file, v)) return;
        *b = uint8_t(v & 0xFF);
    }
}

uint32_t AlphaByte(float opacity) {
    return uint32_t(std::lround(opacity * 255)) << 24;
}

} // namespace

void ApplyInterfaceColours() {
    ButtonAlpha = AlphaByte(InterfaceColours.buttonOpacity);
    BigAlpha = AlphaByte(InterfaceColours.bigOpacity);
    const UiColour* first = &InterfaceColours.smallMapLight;
    for (int i = 0; i < kMapColourCount; ++i) {
        const UiColour& c = first[i];
        MapColours[i] = 0xFF000000u | uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
    }
}

void LoadInterfaceConfig() {
    InterfaceColours = InterfaceColourSet{};
    TextConfigFile file;
    if (file.Open(kInterfaceFile)) {
        Setting settings[kSettingCount];
        Settings(settings);
        const char* keys[kSettingCount];
        for (int i = 0; i < kSettingCount; ++i) keys[i] = settings[i].key;
        ScanTextConfig(file, keys, kSettingCount, [&](int k) {
            if (settings[k].opacity)
                ScanFloatClamped(file, *settings[k].opacity, 0, 1);
            else
                ReadColour(file, *settings[k].colour);
        });
    }
    ApplyInterfaceColours();
}

bool SaveInterfaceConfig() {
    Setting settings[kSettingCount];
    Settings(settings);
    std::string text;
    char line[64];
    for (const Setting& s : settings) {
        if (s.opacity)
            std::snprintf(line, sizeof line, "%s%.2f\n", s.key, double(*s.opacity));
        else
            std::snprintf(line, sizeof line, "%s%d %d %d\n", s.key, s.colour->red, s.colour->green,
                          s.colour->blue);
        text += line;
    }
    if (platform::WriteWholeFile(kInterfaceFile, text.data(), text.size())) return true;
    LogPrintf("%s : %s", UiText(54), kInterfaceFile);
    MessageAddPrefixed2(kInterfaceFile);
    return false;
}
