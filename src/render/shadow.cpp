#include "render/shadow.h"

ShadowSlot ShadowSlots[kMaxShadowSlots];
int ShadowFrameSlotCount = 0;

Texture* ShadowTexture(int n) {
    if (n < 0 || n >= ShadowFrameSlotCount || n >= kMaxShadowSlots) return nullptr;
    return ShadowSlots[n].texture;
}
