#pragma once
// Number plate textures: the four slots of a group (render/model/plate_slots.h)
// share one plate texture (the four texts in four horizontal bands) and one
// alpha-test texture of the same texts. The texture lookups hand out a
// group's materials for "s_plate" and "s_plate_atest"; RenderNumberPlates
// (ui/plate_drawing.h) draws the texts of changed groups before a scene that
// shows plates.

#include "render/model/plate_slots.h"

#include <cstdint>

struct Material;
struct Texture;

constexpr int kPlateGroups = kPlateSlots / 4;

struct PlateGroup {
    Material* plate = nullptr;
    Material* plateAlphaTest = nullptr;
    bool dirty = false; ///< the texts must be drawn again
};
struct NumberPlateSet {
    PlateGroup groups[kPlateGroups]; ///< slot s is in group s / 4, band s % 4
};
// Program lifetime: the group materials go with the device's materials
// (ForgetNumberPlateMaterials).
extern NumberPlateSet NumberPlates;

// A slot was taken (PlateSlotHooks.taken): the group's textures exist (with a
// device), and a new text marks the group to be drawn again.
void PlateSlotTaken(int slot, bool newText);
// The group's two materials with 16 x 16 stand-in textures, unless they exist.
void CreatePlateTextures(int group);
// The material of a group for "s_plate" (alphaTest false) or "s_plate_atest";
// null when the group has none.
Material* PlateMaterial(int group, bool alphaTest);
// Forgets the group materials when the device's materials are freed; groups
// with texts are drawn again once recreated.
void ForgetNumberPlateMaterials();
// Frees the material's texture (material may be null), then loads a 32-bit
// image (red, green, blue, alpha) of side x side pixels as the texture of the
// name, at most maxSide pixels wide, and gives it to the material. Null (and
// "Failed to create : <path>" logged; the material keeps no texture) when it
// cannot be made.
Texture* LoadPlateTexture(Material* material, const char* name, const uint8_t* image, int side,
                          int maxSide);

// The span filler's target pointed at a new side x side 16-bit buffer, which
// is returned; EndTextureCanvas puts the previous target back and frees it.
uint16_t* BeginTextureCanvas(int side);
void EndTextureCanvas();
