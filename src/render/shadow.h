#pragma once
// Shadow slots: textures projected onto the scene, one per light bit of the
// scene meshes' light masks. A slot is a cast shadow (the silhouettes of up to
// 8 mesh objects seen from a light point and laid onto a ground plane) or a
// texture projected by its owner. RenderShadowMaps draws the cast shadows of
// all slots into cells of one render-target atlas, shrinks the atlas by
// halving passes (soft edges without a blur) and copies each cell into a
// small texture of its own; the light passes of the scene meshes then bind
// slot n's texture and projection as light n.
//
// Per frame, before the world is drawn: the owner (car drawing) fills the
// slots directly (kind, size class, all-points flag, light position, ground
// height, colour, direction, caster count 0; for a projected texture the
// light matrix, texture and cone angle), adds casters with ShadowAddCaster and
// marks the scene objects near each slot with the slot's light bit; then the
// race scene calls RenderShadowMaps once with the slot count. Rendering ends
// on the back buffer with a scene open and the caller's viewport restored.

#include "platform/render_device.h"

#include <cstdint>

struct Mesh;
struct Texture;

constexpr int kMaxShadowSlots = 32;
constexpr int kMaxShadowCasters = 8;

struct ShadowCaster {
    Mesh* mesh = nullptr; ///< its matrix holds the caster's world matrix
    uint32_t object = 0;  ///< the object of the mesh that casts
};

struct ShadowSlot {
    uint8_t kind = 0;            ///< 0 a cast shadow; any other value a projected texture
    uint8_t sizeClass = 0;       ///< 0 a main shadow (large cells first), 1 a secondary one
    uint8_t casterCount = 0;     ///< 0..8
    uint8_t allPoints = 0;       ///< fit to every vertex of the casters instead of their box
    float light[3] = {};         ///< the light point, world
    float groundHeight = 0;      ///< z of the plane that receives the shadow
    uint8_t colour[3] = {};      ///< red, green, blue the casters are drawn with
    float direction[2] = {0, 1}; ///< orientation of the shadow frame on the ground
    ShadowCaster casters[kMaxShadowCasters];
    // A projected texture: the owner's light matrix, texture and cone angle.
    float lightMatrix[16] = {};
    Texture* ownerTexture = nullptr;
    float coneAngle = 0;              ///< radians
    float casterProjection[16] = {};  ///< world to cell clip space
    float textureProjection[16] = {}; ///< world to texture coordinates of the slot texture
    Texture* texture = nullptr;       ///< none until rendered
};

// Frame lifetime: filled by the owner and the shadow maps before the scene is
// drawn.
extern ShadowSlot ShadowSlots[kMaxShadowSlots];
// Frame lifetime: slots 0 .. count-1 hold this frame's shadows (0 when none
// were rendered, and after the shadow textures are freed).
extern int ShadowFrameSlotCount;
// Why shadows stopped: 0 ok; 1 atlas texture not made; 2 atlas not usable as
// render target; 3 downsample target not made; 4 downsample target not
// usable; 5 cell texture not made. While not 0 no shadows are rendered.
// Device lifetime: cleared when the engine frees or resets its textures.
extern int ShadowFailureCode;

// Appends a caster; a slot that already has 8 ignores further ones.
void ShadowAddCaster(ShadowSlot& slot, Mesh* mesh, uint32_t object);
// Renders the cast shadows of slots 0 .. count-1 (at most 32) with base size
// 32 (a 512 atlas) or 64 (1024, "big" mode). Needs an open scene on the back
// buffer; leaves one open there. A failure sets ShadowFailureCode.
void RenderShadowMaps(int count, int base);
// Slot n's texture, none when n is not below the frame's slot count.
Texture* ShadowTexture(int n);
// Drops the frame's slots and their textures (the shadow textures are being
// freed).
void ShadowForgetTextures();

// Cell choice. The counters of large, medium and small cells restart at every
// pass over the slots.
struct ShadowCellCounters {
    int large = 0, medium = 0, small = 0;
};
struct ShadowCell {
    int index = 0, perRow = 4, size = 0;
    int column = 0, row = 0;
    int entry = 0; ///< the cell texture table entry of a cell of size 64, 32 or 16, else -1
};
// The next cell of a slot of the size class; s is the large cell size.
ShadowCell ShadowAtlasCell(ShadowCellCounters& counters, int sizeClass, int s, bool big);
// Fits the slot's projections to its casters for a cell whose margin base is
// a (cell size / 4): the casters span -1 + 2/a to 1 - 2/a of the cell.
void ShadowFitProjection(ShadowSlot& slot, float a);
// The projections of a slot that projects its owner's texture.
void ShadowProjectTexture(ShadowSlot& slot);

// Where a projected light can change an object: the viewport's pixels that
// hold the part of the object's box (object space: low x, y, z, high x, y, z)
// whose light texture coordinates fall on the texture or within `margin` of
// its edge, from either side of the light. toTexture takes object points to
// the four texture coordinates (divided by the last), toClip to clip space;
// both row-major for row vectors. False when no such part lies in front of
// the camera. The rectangle errs on the large side.
bool LightReachRect(const float box[6], const float toTexture[16], float margin,
                    const float toClip[16], const platform::Viewport& viewport,
                    platform::Rect& rect);
