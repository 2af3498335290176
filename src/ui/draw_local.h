#pragma once
// Shared by the toolkit's drawing files.

#include "ui/colours.h"

#include <cstdint>

// The texture of the open screen-space batch.
enum BatchTexture : int {
    BatchClosed = -1,
    BatchButton = 0, ///< "BUTTALPHA"
    BatchSmall = 1,  ///< "SMLBALPHA"
    BatchFlat = 2,   ///< untextured
    BatchIcons = 3,  ///< "TVNFLAGSALPHA"
};

// Flushes and begins a new batch when the texture changes.
void UseBatchTexture(int texture);
// Flushes a batch that holds 5120 vertices or more; after every shape.
void LimitBatch();

inline uint32_t Argb(const UiColour& c, uint32_t alpha = 0xFF) {
    return alpha << 24 | uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
}

// The four layers of DrawButtonsAndMessages; scene is set when a 3D scene lies
// behind the interface.
void DrawButtonBackgrounds(bool scene);
void DrawButtonTexts(bool scene);
void DrawMessageBackgrounds();
void DrawMessageTexts();
