/*
 * Keeps the registry of textures: a list of records and a case-insensitive index of the named
 * ones. A lookup answers from the index or goes to the file loader, which enters a record first
 * and gives it a device texture afterwards; when loading fails, a shared fallback record is handed
 * out instead. Binding goes through a mirror of the device's stages, so releasing a texture has to
 * clear its stages first. Around a device reset, default-pool textures are dropped while their
 * records stay, and the same records get new textures afterwards.
 */
#include "render/texture.h"

#include "core/base/config.h"
#include "core/base/log.h"
#include "core/base/text.h"
#include "platform/files.h"
#include "render/device.h"
#include "render/image.h"
#include "render/shadow.h"
#include "render/state_cache.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <strings.h>
#include <vector>

float MipLodBias[4] = {-1, -2, -3, -4};
Texture* ShadowTextures[kShadowTextureSlots];
Texture* ShadowAtlasTextures[kShadowAtlasSlots];

namespace {

constexpr uint8_t kNoClass = 0xFF;
constexpr uint8_t kReleasedByReset = 2;

// Names that differ only in case are equal under this order, so "Wall" and "wall" share one
// record.
struct NameLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    }
};

// Every record with a device texture or a name; named ones are also in byName.
std::vector<Texture*> textures;
std::map<std::string, Texture*, NameLess> byName;
// The handle last set on each stage, 0 for none. TexBind skips the device call when the handle
// matches, so a stale entry would leave the wrong texture on the stage.
platform::GpuHandle stageBinding[tss::kStages];
uint8_t lastDetailClass = kNoClass;
Texture fallback;
platform::GpuHandle blockSurfaces[2];
uint16_t lastId = 0;

bool HaveGpu() {
    return RenderDev.gpu != nullptr;
}

void ClearStageBindings() {
    std::fill(std::begin(stageBinding), std::end(stageBinding), 0);
}

bool InSet(Texture* t) {
    return std::find(textures.begin(), textures.end(), t) != textures.end();
}

void AddToSet(Texture* t) {
    if (!InSet(t)) textures.push_back(t);
    if (t->name[0]) byName[t->name] = t;
}

// Resets the fallback in place, so pointers to it that callers already hold stay valid.
void MakeFallback() {
    fallback = Texture{};
    fallback.detailClass = 1;
    fallback.format = platform::gpu_format::kR5G6B5;
    fallback.mipLevels = -1;
}

// The fallback is a static object that TexGet hands out like other records, so it can arrive here
// and must not be deleted.
void FreeRecord(Texture* t) {
    if (t != &fallback) delete t;
}

void ClearShadowSlots(Texture** slots, int count) {
    for (int i = 0; i < count; ++i) {
        if (slots[i]) TexDelete(slots[i]);
        slots[i] = nullptr;
    }
}

} // namespace

// Runs from 1 to 65534 and then starts at 1 again. 0 is never issued, because TexGet reads an id
// of 0 as a texture that takes no part in the use order.
uint16_t TexNextId() {
    lastId = lastId >= 65534 ? 1 : uint16_t(lastId + 1);
    return lastId;
}

void TexInit(Texture* texture, const char* name) {
    *texture = Texture{};
    BoundedCopy(texture->name, name ? name : "", sizeof texture->name);
}

Texture* TexFind(const char* name) {
    if (!name || !name[0]) return nullptr;
    auto it = byName.find(name);
    return it == byName.end() ? nullptr : it->second;
}

void TexForEachNamed(void (*f)(Texture*, void*), void* context) {
    for (auto& [name, texture] : byName) f(texture, context);
}

// A name already in the index reuses its record, so pointers held elsewhere see the new texture;
// an empty name makes a new record at each call. With a width or height of 0 only the record is
// set up, and the caller supplies the device texture later.
int TexCreate(const char* name, uint32_t width, uint32_t height, uint32_t format, Texture** out,
              bool renderTarget, int detailClass, int mipLevels, uint16_t id) {
    Texture* t = TexFind(name);
    bool isNew = t == nullptr;
    if (isNew) {
        t = new Texture;
        TexInit(t, name);
    }
    t->format = format;
    // Direct3D restores managed textures after a reset but not default-pool ones;
    // TexReleaseVolatile relies on this field to tell them apart.
    t->pool = renderTarget ? platform::gpu_flag::kPoolDefault : platform::gpu_flag::kPoolManaged;
    if (width && height) {
        if (t->device) TexReleaseDevice(t);
        t->device =
            HaveGpu()
                ? Gpu().CreateTexture(width, height, uint32_t(std::max(mipLevels, 0)),
                                      renderTarget ? platform::gpu_flag::kUsageRenderTarget : 0,
                                      format, t->pool)
                : 0;
        if (!t->device) {
            TexRemoveFromSet(t);
            FreeRecord(t);
            *out = nullptr;
            return -1;
        }
    }
    t->path[0] = 0;
    t->width = width;
    t->height = height;
    t->renderTarget = renderTarget;
    t->detailClass = uint8_t(detailClass);
    t->mipLevels = mipLevels;
    t->id = id;
    AddToSet(t);
    *out = t;
    return 0;
}

Texture* TexCreateRenderTarget(uint32_t width, uint32_t height, uint32_t format) {
    Texture* t = nullptr;
    TexCreate("", width, height, format, &t, true, 0, 1, 0);
    return t;
}

// Does not return null: a name that is empty, refused or fails to load gives the fallback.
Texture* TexGet(const char* name, int detailClass) {
    if (Texture* t = TexFind(name)) {
        if (t->detailClass < detailClass) t->detailClass = uint8_t(detailClass);
        // A skin looked up again counts as used now: the purge keeps it longest.
        if (t->id) t->id = TexNextId();
        // A record kept from a failed load has no device texture: the fallback
        // stands in for it at every lookup, as at the first.
        if (!t->device && !t->renderTarget) return &fallback;
        return t;
    }
    Texture* t = nullptr;
    TexLoadByKind(name, &t, detailClass);
    return t;
}

int TexLoadByKind(const char* name, Texture** out, int detailClass) {
    char path[128] = "";
    uint16_t id = 0;
    if (name && name[0] && TexNameIsSafe(name)) {
        switch (TexLoad.kind) {
        case 1:
            snprintf(path, sizeof path, "data\\skins\\%s.jpg", name);
            if (TexLoad.compression || !platform::FileExists(path))
                snprintf(path, sizeof path, "data\\skins_dds\\%s.dds", name);
            id = TexNextId();
            break;
        case 2:
            snprintf(path, sizeof path, "data\\skins_x\\%s.dds", name);
            id = TexNextId();
            break;
        case 3:
            snprintf(path, sizeof path, "data\\skins_y\\%s.dds", name);
            id = TexNextId();
            break;
        case 4:
            snprintf(path, sizeof path, "data\\training\\%s.jpg", name);
            break;
        default:
            // A name with a dot keeps its own extension: "wood.jpg" gives data\pic\wood.jpg, while
            // "wood" gives data\pic\wood.raw.
            snprintf(path, sizeof path, strchr(name, '.') ? "data\\pic\\%s" : "data\\pic\\%s.raw",
                     name);
            break;
        }
    }
    int result = TexLoadFile(name, path, out, detailClass, id);
    if (result != 0) *out = &fallback;
    return result;
}

void TexBind(uint32_t stage, Texture* texture) {
    platform::GpuHandle device = texture ? texture->device : 0;
    if (device == stageBinding[stage]) return;
    Gpu().SetTexture(stage, device);
    stageBinding[stage] = device;
    uint8_t detail = texture ? texture->detailClass : 0;
    if (detail != lastDetailClass) {
        lastDetailClass = detail;
        // The mask keeps the index inside the four biases: class 5 uses entry 5 & 3 = 1. The state
        // value is an integer, so the float is passed as its bits.
        SetStageStateCached(stage, tss::kMipMapLodBias, FloatBits(MipLodBias[detail & 3]));
    }
}

void TexApply(Texture* texture, uint32_t stage) {
    TexBind(stage, texture);
    // Alpha testing follows the texture on stage 0 alone, so binds to other stages leave it as it
    // is.
    if (stage != 0) return;
    if (texture && texture->alphaRef) {
        SetRenderStateCached(rs::kAlphaTestEnable, 1);
        SetRenderStateCached(rs::kAlphaRef, texture->alphaRef);
    } else {
        SetRenderStateCached(rs::kAlphaTestEnable, 0);
    }
}

void TexUnbind(Texture* texture) {
    if (!texture) {
        TexUnbindAll();
        return;
    }
    if (!texture->device) return;
    for (uint32_t s = 0; s < tss::kStages; ++s) {
        if (stageBinding[s] != texture->device) continue;
        Gpu().SetTexture(s, 0);
        stageBinding[s] = 0;
    }
}

void TexUnbindAll() {
    for (uint32_t s = 0; s < tss::kStages; ++s) {
        if (stageBinding[s] && HaveGpu()) Gpu().SetTexture(s, 0);
    }
    ClearStageBindings();
}

void TexForgetDetailClass() {
    lastDetailClass = kNoClass;
}

Texture* FallbackTexture() {
    return &fallback;
}

// Only the lowest bit counts, so a running index alternates between the two surfaces: 4 gives the
// first, 5 the second.
platform::GpuHandle BlockSurface(int index) {
    return blockSurfaces[index & 1];
}

void TexReleaseDevice(Texture* texture) {
    if (!texture->device) return;
    if (HaveGpu()) {
        // Must come before the handle is released and zeroed, since stages are matched by handle.
        // A handle left in the mirror could equal that of a later texture, and TexBind would then
        // skip binding it.
        TexUnbind(texture);
        Gpu().ReleaseTexture(texture->device);
    }
    texture->device = 0;
}

void TexRemoveFromSet(Texture* texture) {
    auto it = std::find(textures.begin(), textures.end(), texture);
    if (it != textures.end()) textures.erase(it);
    auto named = byName.find(texture->name);
    // Erases the entry only when it points to this record, so another record under the same name
    // keeps its place.
    if (named != byName.end() && named->second == texture) byName.erase(named);
}

void TexRelease(Texture* texture) {
    if (!texture || !texture->device) return;
    TexRemoveFromSet(texture);
    TexReleaseDevice(texture);
}

void TexDelete(Texture* texture) {
    if (!texture) return;
    TexRelease(texture);
    // TexRelease returns early for a record without device texture, such as one from a failed
    // load; without this second removal the list would keep a pointer to freed memory.
    TexRemoveFromSet(texture);
    FreeRecord(texture);
}

// Overwrites both handles without releasing them, so earlier surfaces must go through
// ReleaseBlockSurfaces first. A failure is logged and leaves 0, which the release skips.
void CreateBlockSurfaces() {
    for (int i = 0; i < 2; ++i) {
        blockSurfaces[i] = Gpu().CreateRenderTarget(2, 2, platform::gpu_format::kR5G6B5);
        if (!blockSurfaces[i]) LogPrintf("Could not create BlockSurf[%d]", i);
    }
}

void ReleaseBlockSurfaces() {
    for (platform::GpuHandle& s : blockSurfaces) {
        if (s && HaveGpu()) Gpu().ReleaseSurface(s);
        s = 0;
    }
}

void TexRestoreDefaults() {
    std::copy(std::begin(Config.mip), std::end(Config.mip), std::begin(MipLodBias));
    ClearStageBindings();
    MakeFallback();
    CreateBlockSurfaces();
}

void TexFreeShadowTextures() {
    ShadowFailureCode = 0;
    ShadowForgetTextures();
    ClearShadowSlots(ShadowAtlasTextures, kShadowAtlasSlots);
    ClearShadowSlots(ShadowTextures, kShadowTextureSlots);
}

void TexReleaseVolatile() {
    TexUnbindAll();
    // Shadow textures are deleted with their records rather than marked, so TexRecreateVolatile
    // does not bring them back.
    TexFreeShadowTextures();
    for (Texture* t : textures) {
        if (t->pool == platform::gpu_flag::kPoolManaged || !t->device) continue;
        Gpu().ReleaseTexture(t->device);
        t->device = 0;
        t->flags |= kReleasedByReset;
    }
    ReleaseBlockSurfaces();
}

// Each marked record gets its device texture back in place: the mirror, the
// clocks and the shadow maps keep pointing at their records. A record whose
// texture cannot be made stays marked, without device texture, for the next
// reset, and so do the records after it.
int TexRecreateVolatile() {
    ClearStageBindings();
    int result = 0;
    for (Texture* t : textures) {
        if (!(t->flags & kReleasedByReset) || result != 0) continue;
        uint32_t usage = t->renderTarget ? platform::gpu_flag::kUsageRenderTarget : 0;
        t->device = Gpu().CreateTexture(t->width, t->height, uint32_t(std::max(t->mipLevels, 0)),
                                        usage, t->format, t->pool);
        if (t->device)
            t->flags &= ~kReleasedByReset;
        else
            result = -1;
    }
    CreateBlockSurfaces();
    return result;
}

void TexFreeAll(bool recreateFallback) {
    lastId = 0;
    ShadowFailureCode = 0;
    ShadowForgetTextures();
    TexUnbindAll();
    std::vector<Texture*> all;
    all.swap(textures);
    byName.clear();
    for (Texture* t : all) {
        if (t->device && HaveGpu()) Gpu().ReleaseTexture(t->device);
        t->device = 0;
        FreeRecord(t);
    }
    // Records in these slots that came from TexCreate were deleted with the list above, so
    // TexDelete would free them twice.
    std::fill(std::begin(ShadowTextures), std::end(ShadowTextures), nullptr);
    std::fill(std::begin(ShadowAtlasTextures), std::end(ShadowAtlasTextures), nullptr);
    MakeFallback();
    ReleaseBlockSurfaces();
}

void TexFreeAllFinal() {
    TexFreeAll(false);
}

uint64_t TexMemorySize(const Texture* texture) {
    if (!texture || !texture->device || !HaveGpu()) return 0;
    uint64_t total = 0;
    for (uint32_t level = 0; level < 16; ++level) {
        platform::GpuHandle s = Gpu().GetSurfaceLevel(texture->device, level);
        if (!s) break;
        platform::SurfaceDesc d = Gpu().DescribeSurface(s);
        Gpu().ReleaseSurface(s);
        total += LevelBytes(d.format, d.width, d.height);
        // Stops at the 1 x 1 level. A full 4 x 4 chain at 4 bytes a pixel adds 64 + 16 + 4 = 84
        // bytes.
        if (d.width <= 1 && d.height <= 1) break;
    }
    return total;
}

uint64_t TexMemoryTotal() {
    uint64_t total = 0;
    for (const Texture* t : textures) total += TexMemorySize(t);
    return total;
}
