/*
 * Loads or generates the textures and materials the game always needs, and turns texture names
 * into materials for models, the interface and screen backgrounds. CreateBuiltinTextures fills
 * Builtins in a fixed order, because later materials find earlier textures by name or fall back on
 * them. Lookups try the special and sky names before they go to MaterialGet. Load options travel
 * through the shared TexLoad and Config settings, so code that changes one for a load saves it
 * first and restores it afterwards. Without a render device most lookups return null and creation
 * still succeeds.
 */
#include "render/game_textures.h"

#include "core/base/config.h"
#include "core/base/game_state.h"
#include "core/base/log.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "platform/files.h"
#include "render/device.h"
#include "render/frame.h"
#include "render/material.h"
#include "render/model/object3d.h"
#include "render/number_plates.h"
#include "render/render_services.h"
#include "render/texture.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

BuiltinMaterials Builtins;
Material* BackgroundPicture = nullptr;
int TextureRefreshRequest = 0;
uint32_t RenderTargetFormat = platform::gpu_format::kX8R8G8B8;
MaterialRefList MaterialRefs;
bool TextureLookupOnly = false;
// Set by GetTexturePurging and not reset there, so a caller clears it before the lookups it wants
// to judge.
bool TextureMissing = false;

namespace {

constexpr int kClassInterface = 0, kClassObjects = 1, kClassRoad = 3;

// Holds up to 15 characters. It outlives the picture itself, which lets CreateBuiltinTextures load
// the same background again on a new device.
char backgroundName[16] = "";

// The texture names whose failure has been reported, lower case: a texture
// that fails is said once, however often it is asked for. Device lifetime:
// cleared with the device's textures, when every texture loads afresh.
std::set<std::string> reportedFailures;
// Once the set is full, new failing names are no longer remembered and are reported each time they
// fail.
constexpr size_t kReportedFailuresLimit = 512;

// The fallback texture counts as not loaded, so GetPicture returns null instead of a material
// showing it.
bool Loaded(const Material* m) {
    return m && m->texture && m->texture != FallbackTexture() && m->texture->device;
}

bool HaveDevice() {
    return RenderDev.state == DeviceState::Created;
}

uint8_t Doubled() {
    return Config.allow2xBlend ? 1 : 0;
}

// One built-in loaded through MaterialGet, with the load settings around it.
struct BuiltinLoad {
    const char* name;
    // A pointer to member, so that one loop in LoadBuiltinMaterials can fill a different field of
    // Builtins for each row.
    Material* BuiltinMaterials::*holder;
    int detailClass;
    int maxRawSide;
    bool uncompressed;
};

const BuiltinLoad BuiltinLoads[] = {
    {"RACELINEALPHA", &BuiltinMaterials::raceLine, kClassRoad, 0, false},
    {"DISCSOLIDALP24", &BuiltinMaterials::discSolid, kClassObjects, 256, false},
    {"DISCDRILLALP24", &BuiltinMaterials::discDrilled, kClassObjects, 256, false},
    {"TYRE", &BuiltinMaterials::tyre, kClassObjects, 512, false},
    {"LOGOALPHA", &BuiltinMaterials::logoAlpha, kClassObjects, 512, false},
    {"DUSTALPHA", &BuiltinMaterials::dust, kClassObjects, 0, false},
    {"NDLCTRALPHA", &BuiltinMaterials::needleCentre, kClassInterface, 0, false},
    {"LIGHTALPHA", &BuiltinMaterials::light, kClassInterface, 0, false},
    {"STARTALPHA", &BuiltinMaterials::start, kClassInterface, 0, false},
    {"TVNFLAGSALPHA", &BuiltinMaterials::flags, kClassInterface, 0, true},
    {"BUTTALPHA", &BuiltinMaterials::button, kClassInterface, 0, false},
    {"SMLBALPHA", &BuiltinMaterials::smallButton, kClassInterface, 0, false},
};

// MaterialGet of a pre-lit material with compression off for the load.
Material* GetUncompressed(const char* name, int detailClass) {
    // The setting is shared by other texture loads, so it must go back to its old value whether or
    // not this load succeeds.
    bool saved = TexLoad.compression;
    TexLoad.compression = false;
    Material* m = MaterialGet(name, 0, 0, 1, 0, detailClass, nullptr);
    TexLoad.compression = saved;
    return m;
}

// Hands images in memory to the texture loader through TexLoad.preloaded. The resulting pointers
// are not kept: MakePlainMaterials finds the textures by name, so it has to run later.
void LoadPlainTextures() {
    static const struct {
        const char* name;
        uint8_t grey;
    } plains[] = {{"PLAIN~B", 0}, {"PLAIN~G", 128}, {"PLAIN~W", 255}};
    std::vector<uint8_t> image(16 * 16 * 4);
    int savedLimit = Config.textureSizeLimit;
    Config.textureSizeLimit = 16;
    for (const auto& p : plains) {
        // All four bytes of a pixel get the same value, alpha included, so the order of the
        // channels does not matter.
        std::fill(image.begin(), image.end(), p.grey);
        TexLoad.preloaded = image.data();
        TexLoad.preloadedSide = 16;
        char path[24];
        snprintf(path, sizeof path, "%s.raw", p.name);
        Texture* t = nullptr;
        if (TexLoadFile(p.name, path, &t, kClassObjects, 0) != 0)
            LogPrintf("Failed to create : %s", path);
    }
    // The pointer must be cleared before returning, because image is a local buffer that is freed
    // at the end of the function.
    TexLoad.preloaded = nullptr;
    TexLoad.preloadedSide = 0;
    Config.textureSizeLimit = savedLimit;
}

// The patch under a tyre: black, opaque in the middle and fading out towards
// the edges, made here rather than read from a file.
void MakeTyreShadowMaterial() {
    constexpr int Side = 32;
    std::vector<uint8_t> image(Side * Side * 4, 0);
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x) {
            // Pixel centres map to -1..1 around the middle: x = 0 gives 0.5 / 32 * 2 - 1 =
            // -0.96875 and x = 31 gives 0.96875.
            const float dx = (float(x) + 0.5f) / Side * 2 - 1,
                        dy = (float(y) + 0.5f) / Side * 2 - 1;
            const float d = std::sqrt(dx * dx + dy * dy);
            // a is 1 up to a distance of 0.4 from the middle and falls to 0 at 1, so the corners
            // stay clear.
            const float a = std::clamp((1 - d) / 0.6f, 0.0f, 1.0f);
            // Only the alpha byte is written; the colour bytes stay 0, which is black. The
            // polynomial smooths both ends of the fade: at d = 0.55, a is 0.75, the curve gives
            // 0.84375 and the alpha is 215.
            image[size_t(y * Side + x) * 4 + 3] = uint8_t(std::lround(255 * a * a * (3 - 2 * a)));
        }
    TexLoad.preloaded = image.data();
    TexLoad.preloadedSide = Side;
    Texture* t = nullptr;
    if (TexLoadFile("TYRESHADOWALPHA", "TYRESHADOWALPHA.raw", &t, kClassObjects, 0) != 0)
        LogPrintf("Failed to create : %s", "TYRESHADOWALPHA.raw");
    TexLoad.preloaded = nullptr;
    TexLoad.preloadedSide = 0;
    Builtins.tyreShadow = MaterialCreate(TexFind("TYRESHADOWALPHA"), 0, 0, 1, 0, nullptr);
}

void MakePlainMaterials() {
    BuiltinMaterials& b = Builtins;
    // The black material comes first because CurrentReflectionTexture, used below for
    // reflectivePlain, falls back on its texture when the track supplies none.
    b.blackPlain = MaterialCreate(TexFind("PLAIN~B"), Doubled(), 0, 1, 0, nullptr);
    b.greyPlain = MaterialCreate(TexFind("PLAIN~G"), Doubled(), 0, 1, 0, nullptr);
    b.whitePlain = MaterialCreate(TexFind("PLAIN~W"), Doubled(), 0, 1, 0, nullptr);
    b.reflectivePlain = MaterialCreate(nullptr, Doubled(), 1, 0, 0, CurrentReflectionTexture());
    b.reflectiveWhite = MaterialCreate(TexFind("PLAIN~W"), Doubled(), 1, 0, 0, nullptr);
}

void LoadBuiltinMaterials() {
    for (int i = 0; i < 4; ++i) {
        char name[16];
        snprintf(name, sizeof name, "LEAF%dATEST", i);
        Builtins.leaf[i] = MaterialGet(name, Doubled(), 0, 1, 0, kClassObjects, nullptr);
        ReportTextureError(Builtins.leaf[i], name);
    }
    int savedSide = TexLoad.maxRawSide;
    for (const BuiltinLoad& load : BuiltinLoads) {
        // Set for every row, since the value left by the previous row would otherwise apply to
        // this load as well.
        TexLoad.maxRawSide = load.maxRawSide;
        Material* m = load.uncompressed
                          ? GetUncompressed(load.name, load.detailClass)
                          : MaterialGet(load.name, 0, 0, 1, 0, load.detailClass, nullptr);
        // Reported before the next load, because the reason is read from the state that TexLoad
        // holds at that moment. A material that failed is still stored in its field.
        ReportTextureError(m, load.name);
        Builtins.*load.holder = m;
    }
    TexLoad.maxRawSide = savedSide;
}

bool IsSkyName(const char* name) {
    return strcasecmp(name, "s_sky") == 0 || strcasecmp(name, "s_env") == 0;
}

// The loaded track's sky or environment material, the default material when
// there is none.
Material* SkyMaterial(const char* name) {
    Material* m = nullptr;
    if (RenderCallbacks.trackMaterial)
        m = RenderCallbacks.trackMaterial(strcasecmp(name, "s_sky") == 0 ? TrackSky
                                                                         : TrackEnvironment);
    return m ? m : DefaultMaterial();
}

// True for a special name; material is its material (possibly none; the
// plates' of the group).
bool SpecialMaterial(const char* name, bool withPlates, Material*& material, int plateGroup = 0) {
    // Cleared first, so an ordinary name leaves null. The return value, not the pointer, tells
    // whether the name was special.
    material = nullptr;
    SpecialTexture kind = SpecialTextureOf(name);
    switch (kind) {
    case SpecialTexture::Mirror:
        material = Builtins.mirror;
        return true;
    case SpecialTexture::Clock:
        material = Builtins.clocks;
        return true;
    case SpecialTexture::Plate:
    case SpecialTexture::PlateAlphaTest:
        // A caller that does not want plates sees the plate names as ordinary ones.
        if (!withPlates) return false;
        material = PlateMaterial(plateGroup, kind == SpecialTexture::PlateAlphaTest);
        return true;
    case SpecialTexture::None:
        break;
    }
    return false;
}

// Makes room for one more skin, so it runs before the new skin is loaded. Candidates are taken
// from the front of the callback's list, whose order therefore decides which skins go.
void PurgeSkins() {
    int players = RenderCallbacks.racePlayerCount ? RenderCallbacks.racePlayerCount() : 0;
    int budget = SkinBudget(players);
    SkinInUse list[kMaxSkinsInUse];
    int count =
        RenderCallbacks.listSkinsInUse ? RenderCallbacks.listSkinsInUse(list, kMaxSkinsInUse) : 0;
    if (count < budget) return;
    // The extra 1 is the place for the skin about to be loaded: with a budget of 12 and 14 skins
    // listed, 3 are tried, which leaves 11 if all of them go.
    int n = count - budget + 1;
    LogPrintf("Must purge %d skin%s", n, n == 1 ? "" : "s");
    char line[96];
    for (int i = 0; i < n; ++i) {
        const char* name = list[i].name;
        // This priority marks a skin that must stay. It still uses up one of the n tries, so fewer
        // skins than planned may be removed.
        if (list[i].priority == 0xFFFF) {
            snprintf(line, sizeof line, "Texture is still in use : %.31s", name);
            UiMessage(line, ColourError);
            continue;
        }
        Texture* t = TexFind(name);
        if (!t) {
            snprintf(line, sizeof line, "Could not find listed texture : %.31s", name);
            UiMessage(line, ColourError);
            continue;
        }
        // Materials refer to the texture, so they are all deleted before the texture is.
        int deleted = 0;
        while (MaterialDelete(t)) ++deleted;
        LogPrintf("Deleted %d material%s for %s", deleted, deleted == 1 ? "" : "s", name);
        TexDelete(t);
    }
}

// Passes the material through so that lookups can note and return it in one expression. When the
// list is full the note is dropped, but the material is still returned.
Material* NoteRef(Material* m, bool withReflection) {
    if (withReflection && m) RegisterMaterialRef(m);
    return m;
}

} // namespace

bool CreateBuiltinTextures() {
    // Running without graphics is not a failure: stale pointers are dropped and true is returned,
    // so start-up goes on.
    if (!HaveDevice()) {
        DevForgetListenerResources();
        ForgetGameTextures();
        return true;
    }
    DevCreateListenerResources();
    // The plain textures must exist before MakePlainMaterials looks them up by name.
    LoadPlainTextures();
    MakePlainMaterials();
    LoadBuiltinMaterials();
    MakeTyreShadowMaterial();
    // The logo may already have been loaded by a separate call to LoadLogoTexture, and is then
    // kept.
    if (!Builtins.logo) LoadLogoTexture();
    LoadBackgroundPicture();
    // Each render target is cleared to opaque black as soon as it is made, before anything has
    // been drawn into it.
    Builtins.mirror = MakeMirrorTarget("MIRROR~T");
    ClearMirrorTexture();
    Builtins.clocks = MakeClocksTarget("CLOCKS~T");
    ClearClocksTexture();
    TextureRefreshRequest = 0;
    ResetRenderAheadIndex();
    return true;
}

// Only forgets pointers and frees nothing, so it belongs with the freeing of the device's
// resources. Emptying reportedFailures lets a name that fails again on the next device be reported
// again.
void ForgetGameTextures() {
    Builtins = BuiltinMaterials{};
    BackgroundPicture = nullptr;
    reportedFailures.clear();
    MaterialRefs = MaterialRefList{};
    ForgetNumberPlateMaterials();
}

// Two players give 8 + 2 * 2 = 12, if the cap allows it. The cap is also the size of the array
// PurgeSkins fills, so a full list always reaches the budget.
int SkinBudget(int playerCount) {
    return std::min(8 + 2 * playerCount, kMaxSkinsInUse);
}

// Null can mean an ordinary name or a special one whose material does not exist; this function
// does not tell them apart.
Material* FindSpecialTexture(const char* name, bool withPlates) {
    Material* m = nullptr;
    SpecialMaterial(name, withPlates, m);
    return m;
}

Material* GetTexture(const char* name) {
    Material* special = nullptr;
    // A special name returns here even when its material is null, so no file of that name is
    // looked for.
    if (SpecialMaterial(name, true, special)) return special;
    if (IsSkyName(name)) return SkyMaterial(name);
    Material* m = GetUncompressed(name, kClassInterface);
    ReportTextureError(m, name);
    return m;
}

Material* GetTextureByName(const char* name) {
    if (!HaveDevice()) return nullptr;
    if (!name || !name[0]) return DefaultMaterial();
    Material* m = MaterialGet(name, Doubled(), 0, 1, 0, 1, nullptr);
    ReportTextureError(m, name);
    return m;
}

// Only the reflective plain material is noted in MaterialRefs; the white ones are returned without
// a note, whatever withReflection says.
Material* PlainMaterial(int kind, bool withReflection) {
    if (kind != 2) return Builtins.whitePlain;
    if (withReflection) return NoteRef(Builtins.reflectivePlain, true);
    return Builtins.reflectiveWhite;
}

Texture* CurrentReflectionTexture() {
    if (!HaveDevice()) return nullptr;
    if (RenderCallbacks.trackMaterial) {
        Material* m = RenderCallbacks.trackMaterial(TrackReflection);
        if (m && m->texture) return m->texture;
    }
    // Black adds nothing in an additive pass, so a surface shows no reflection when the track has
    // no reflection texture.
    return Builtins.blackPlain ? Builtins.blackPlain->texture : nullptr;
}

// Materials keep a pointer to their second texture, so a change of the track's reflection does not
// reach them by itself. This updates the plain reflective material and lets the callback renew the
// helmets.
void RefreshReflectionTextures() {
    if (Builtins.reflectivePlain)
        MaterialSetSecondTexture(Builtins.reflectivePlain, CurrentReflectionTexture());
    if (RenderCallbacks.reapplyHelmetTextures) RenderCallbacks.reapplyHelmetTextures();
}

int RegisterMaterialRef(Material* m) {
    for (int i = 0; i < MaterialRefs.count; ++i) {
        if (MaterialRefs.list[i] == m) return i;
    }
    if (MaterialRefs.count >= kMaxMaterialRefs) return -1;
    MaterialRefs.list[MaterialRefs.count] = m;
    return MaterialRefs.count++;
}

// Pre-lit lookups (kind 0) are settled first and know only the sky names and ordinary files. Lit
// lookups also handle the special names, may be limited to what is already loaded, and keep the
// number of skins within the budget.
Material* GetTexturePurging(const char* name, int kind, bool withReflection, int plateIndex,
                            bool* isSky) {
    if (!HaveDevice()) return nullptr;
    if (kind == 0) {
        if (!name[0]) return Builtins.whitePlain;
        if (IsSkyName(name)) {
            // isSky is only ever set to true, and only for kind 0, so the caller must start it at
            // false.
            if (isSky) *isSky = true;
            return SkyMaterial(name);
        }
        Material* m = MaterialGet(name, Doubled(), 0, 1, 0, kClassObjects, nullptr);
        ReportTextureError(m, name);
        return m;
    }
    if (!name[0]) return PlainMaterial(kind, withReflection);
    Material* special = nullptr;
    if (SpecialMaterial(name, true, special, plateIndex)) return NoteRef(special, withReflection);
    if (IsSkyName(name)) return SkyMaterial(name);
    Texture* second = withReflection ? CurrentReflectionTexture() : nullptr;
    uint8_t additive = kind == 2 ? 1 : 0;
    // Nothing may be loaded here. The search asks for the same blend settings and second texture
    // as the load below, and a miss returns a plain material and raises the flag.
    if (TextureLookupOnly) {
        Material* found = MaterialFindByName(name, Doubled(), additive, 0, 0, second);
        if (found) return NoteRef(found, withReflection);
        TextureMissing = true;
        return PlainMaterial(kind, withReflection);
    }
    bool savedCompression = TexLoad.compression;
    // TexLoad.kind, which the caller sets, decides this, not the kind parameter. Values 1 to 3
    // count against the skin budget.
    bool skin = TexLoad.kind >= 1 && TexLoad.kind <= 3;
    if (TexLoad.kind == 1) TexLoad.compression = Config.localSkinsDds != 0;
    if (skin) {
        if (Texture* existing = TexFind(name)) {
            // A skin that is already loaded gets a fresh id, which marks it as recently used, and
            // nothing needs to be purged for it.
            existing->id = TexNextId();
        } else {
            PurgeSkins();
        }
    }
    Material* m = MaterialGet(name, Doubled(), additive, 0, 0, kClassObjects, second);
    NoteRef(m, withReflection);
    // Only this kind changed the compression setting, so only it restores it. Its failures are not
    // reported here.
    if (TexLoad.kind == 1) {
        TexLoad.compression = savedCompression;
    } else {
        ReportTextureError(m, name);
    }
    return m;
}

Material* MakeMirrorTarget(const char* name) {
    Texture* t = TexFind(name);
    // A target that already exists under this name is reused. Failure gives null, which
    // ClearTargetTexture accepts.
    if (!t && TexCreate(name, 512, 512, RenderTargetFormat, &t, true, kClassObjects, 1, 0) != 0)
        return nullptr;
    return MaterialCreate(t, 0, 0, 1, 0, nullptr);
}

Material* MakeClocksTarget(const char* name) {
    Texture* t = TexFind(name);
    if (!t && TexCreate(name, 256, 256, platform::gpu_format::kR5G6B5, &t, true, kClassObjects, 1,
                        0) != 0) {
        return nullptr;
    }
    return MaterialCreate(t, Doubled(), 0, 1, 0, nullptr);
}

void ClearTargetTexture(Material* m, uint32_t colour) {
    // If the texture cannot be made the render target, the function leaves before the clear, which
    // would otherwise hit whatever target is current.
    if (!m || !m->texture || !DevSetRenderTexture(m->texture, false)) return;
    DevClear(colour, platform::gpu_flag::kClearTarget);
    DevRestoreBackBuffer();
}

void ClearMirrorTexture() {
    if (HaveDevice()) ClearTargetTexture(Builtins.mirror, 0xFF000000);
}

void ClearClocksTexture() {
    if (HaveDevice()) ClearTargetTexture(Builtins.clocks, 0xFF000000);
}

void AfterModeChange() {
    // The request stays set when it is too early to act on it, so a later call carries it out.
    if (Frame.skip || RenderDev.inScene) return;
    if (HaveDevice()) {
        ClearMirrorTexture();
        ClearClocksTexture();
        if (TextureRefreshRequest == 2) TexFreeShadowTextures();
    }
    TextureRefreshRequest = 0;
}

void LoadLogoTexture() {
    Builtins.logo = GetUncompressed("OrvelleALP24", kClassInterface);
    ReportTextureError(Builtins.logo, "OrvelleALP24");
}

void SetScreenBackground(const char* name) {
    if (CurrentGame || !HaveDevice()) return;
    // A different name drops the old picture first. The same name returns early only while its
    // picture is loaded, so one that failed is tried again. Testing for null first keeps
    // strcasecmp from receiving it.
    if (!name || strcasecmp(name, backgroundName) != 0) {
        FreeMaterialAndTexture(&BackgroundPicture);
        backgroundName[0] = 0;
        if (!name) return;
    } else if (BackgroundPicture) {
        return;
    }
    BoundedCopy(backgroundName, name, sizeof backgroundName);
    LoadBackgroundPicture();
}

const char* ScreenBackgroundName() {
    return backgroundName;
}

void LoadBackgroundPicture() {
    if (!backgroundName[0] || !HaveDevice() || !TexNameIsSafe(backgroundName)) return;
    char texture[32];
    // The longest result is 4 + 15 + 4 = 23 characters, which fits the buffer with its terminator.
    snprintf(texture, sizeof texture, "bkg_%s.jpg", backgroundName);
    int savedLevels = TexLoad.mipLevels;
    // One level only, restored after the load so that other textures keep their mip levels.
    TexLoad.mipLevels = 1;
    BackgroundPicture = GetPicture(texture);
    TexLoad.mipLevels = savedLevels;
}

Material* GetPicture(const char* name) {
    if (!HaveDevice() || !TexNameIsSafe(name)) return nullptr;
    // A grey ".jbw" picture is made from the ".jpg" of the same name.
    char path[48];
    snprintf(path, sizeof path, "data\\pic\\%s", name);
    // Both endings are four characters long, so the name changes in place. Only the path for the
    // existence check changes; the loader still receives the ".jbw" name.
    if (char* grey = strcasestr(path, ".jbw")) memcpy(grey, ".jpg", 4);
    // A missing file returns quietly here, while one that exists but does not load is reported
    // below.
    if (!platform::FileExists(path)) return nullptr;
    Material* m = GetUncompressed(name, kClassInterface);
    if (Loaded(m)) return m;
    ReportTextureError(m, name);
    FreeMaterialAndTexture(&m);
    return nullptr;
}

// Must follow the load directly, since the reason comes from TexLoad.errorState, which another
// load may change.
void ReportTextureError(Material* m, const char* name) {
    if (m && m->texture && m->texture->device) return;
    std::string key = name ? name : "";
    // The cast matters because tolower is undefined for negative values, which a plain char above
    // 127 can have.
    for (char& c : key) c = char(tolower((unsigned char)c));
    if (reportedFailures.count(key)) return;
    if (reportedFailures.size() < kReportedFailuresLimit) reportedFailures.insert(key);
    const char* reason = TexLoad.errorState == 1   ? "Invalid"
                         : TexLoad.errorState == 2 ? "Too big"
                                                   : "Can't open";
    char line[96];
    snprintf(line, sizeof line, "%s : %s", reason, name);
    UiMessage(line, ColourError);
}

// The holder is emptied in every case, even when the material itself is left alone. The texture is
// deleted along with the material, so no other material may still be using it.
void FreeMaterialAndTexture(Material** holder) {
    Material* m = *holder;
    *holder = nullptr;
    // A material of the fallback texture may be shared by other failed loads.
    if (!m || m->texture == FallbackTexture()) return;
    if (m->texture) TexDelete(m->texture);
    MaterialRelease(m);
    delete m;
}

// With the list {5, 9}, the value 9 returns 1; the value 7 is written to list[2], returns 2 and
// raises count to 3.
int FindOrAppendId(int* list, int& count, int value) {
    for (int i = 0; i < count; ++i) {
        if (list[i] == value) return i;
    }
    list[count] = value;
    return count++;
}
