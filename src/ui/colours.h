#pragma once
// Colours of the interface: the RGB record that buttons and message lines
// point to, the message palette, and the interface colours and opacities of
// "interface_cfg.txt".

#include "render/colour.h"

#include <cstdint>

// Buttons and message lines point to RGB records of the colour services.
using UiColour = RgbColour4;

inline bool operator==(const UiColour& a, const UiColour& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// Entry 0..23 of the message palette (clamped into the table).
inline const UiColour* PaletteColour(int index) {
    return &MessagePalette[index < 0                      ? 0
                           : index >= kMessagePaletteSize ? kMessagePaletteSize - 1
                                                          : index];
}

// The interface colours, in the order of "interface_cfg.txt".
struct InterfaceColourSet {
    float bigOpacity = 0.30f;    ///< alpha of big panels, 0..1
    UiColour bigCol{5, 0, 0, 0}; ///< background of big panels
    float buttonOpacity = 0.40f; ///< alpha of ordinary panels, 0..1
    UiColour buttonCol{200, 200, 200, 0};
    UiColour titleGrey{218, 255, 87,
                       0}; ///< screen titles; such labels keep their colour over a scene
    UiColour bigText{186, 200, 204, 0}; ///< text of big buttons, slider knobs
    UiColour textUnselected{0, 0, 0, 0};
    UiColour textSelected{255, 255, 255, 0};
    UiColour textUnavailable{114, 114, 111, 0};
    UiColour textString{48, 166, 236, 0};  ///< text fields
    UiColour buttonGreen{117, 179, 77, 0}; ///< confirming buttons
    UiColour buttonRed{210, 98, 32, 0};    ///< back, cancel and no
    UiColour buttonAlt{180, 180, 30, 0};
    UiColour smallMapLight{208, 208, 208, 0};
    UiColour smallMapDark{48, 48, 48, 0};
    UiColour carLapAhead{255, 255, 192, 0};
    UiColour carAhead{224, 224, 32, 0};
    UiColour aiAhead{32, 176, 240, 0};
    UiColour ownCar{32, 224, 32, 0};
    UiColour aiBehind{48, 48, 240, 0};
    UiColour carBehind{255, 160, 0, 0};
    UiColour carLapBehind{208, 96, 0, 0};
};
// Program lifetime: read at start-up, written at shut-down.
extern InterfaceColourSet InterfaceColours;

// Derived from the opacities by ApplyInterfaceColours: 0..255 in the top byte.
// Program lifetime: from the interface colours.
extern uint32_t ButtonAlpha, BigAlpha;
// The small map and car marker colours packed as 0xFFRRGGBB for their users,
// in the order of InterfaceColourSet from smallMapLight on.
constexpr int kMapColourCount = 9;
// Program lifetime: from the interface colours.
extern uint32_t MapColours[kMapColourCount];

// Defaults, then "interface_cfg.txt" when it opens, then ApplyInterfaceColours.
void LoadInterfaceConfig();
// Writes the file whole or not at all; a failure is logged and shown as the
// error line "Could not save file : interface_cfg.txt".
bool SaveInterfaceConfig();
void ApplyInterfaceColours();
