#pragma once
// Shadow slots: textures projected onto the scene, one per light bit of the
// scene meshes' light masks. The shadow maps fill the slots of a frame; the
// light passes of the scene meshes bind slot n's texture and projection as
// light n.

#include <cstdint>

struct Texture;

constexpr int kMaxShadowSlots = 32;

struct ShadowSlot {
    float textureProjection[16] = {}; ///< world to texture coordinates of the slot texture
    Texture* texture = nullptr;       ///< none until rendered
};

// Frame lifetime: filled by the shadow maps before the scene is drawn.
extern ShadowSlot ShadowSlots[kMaxShadowSlots];
// Frame lifetime: slots 0 .. count-1 hold this frame's shadows (0 when none
// were rendered).
extern int ShadowFrameSlotCount;

// Slot n's texture, none when n is not below the frame's slot count.
Texture* ShadowTexture(int n);
