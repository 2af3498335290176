#pragma once
// Number plates: up to 32 plate texts kept in slots; four slots share a plate
// group with one plate texture (the four texts in four horizontal bands) and
// one alpha-test texture of the same texts. Cars take a slot when they are
// built and give it back; the texture lookups hand out a group's materials
// for "s_plate" and "s_plate_atest"; RenderNumberPlates (ui/plate_drawing.h)
// draws the texts of changed groups before a scene that shows plates.

#include <cstdint>

struct Material;
struct Texture;

constexpr int kPlateSlots = 32, kPlateGroups = 8, kPlateTextBytes = 8;

struct PlateSlot {
    uint32_t useCount = 0;
    char text[kPlateTextBytes] = {}; ///< not terminated
};
struct PlateGroup {
    Material* plate = nullptr;
    Material* plateAlphaTest = nullptr;
    bool dirty = false; ///< the texts must be drawn again
};
struct NumberPlateSet {
    PlateSlot slots[kPlateSlots];
    PlateGroup groups[kPlateGroups]; ///< slot s is in group s / 4, band s % 4
};
// Program lifetime: slots follow the cars; the group materials go with the
// device's materials (ForgetNumberPlateMaterials).
extern NumberPlateSet NumberPlates;

// The first slot whose 8 bytes equal the text's first 8, else -1.
int FindPlateSlot(const char* text);
// A slot holding the text (shared when it already exists); with every slot in
// use the message line "Could not get number plate" and slot 0.
int GetNumberPlate(const char* text);
void ReleasePlate(int slot);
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
