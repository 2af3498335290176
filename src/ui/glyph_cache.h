#pragma once
// Script fonts and glyph caches: characters of the Japanese, Traditional
// Chinese, Simplified Chinese and Korean code pages have no shapes in the
// character set. Each is drawn once through its script's font into a 64 x 64
// cell of a glyph cache page (an alpha texture of 8 x 8 cells, 512 x 512) and
// then drawn like any glyph. Slots are reused least recently used first.
//
// Call order: CreateScriptFonts at the end of LoadCharacterSet, FreeScriptFonts
// in FreeCharacterSet; AddUnknown in the first glyph pass of a frame while the
// queue has pending glyphs, UnlockGlyphCaches after the second pass; a device
// reset releases the page textures and clears the caches.

#include <cstdint>
#include <vector>

namespace platform {
struct ScriptFont;
}

constexpr int kScriptCount = 4;
constexpr int kGlyphCachePages = 64;
constexpr int kGlyphCacheSlots = 64; ///< per page, 8 x 8 cells
constexpr int kGlyphCell = 64;       ///< pixels
constexpr int kGlyphCachePageSide = 512;
constexpr int kMaxFontFaces = 76;

struct ScriptInfo {
    int codePage;          ///< code page index
    const char* language;  ///< the language the font must cover
    const char* name;      ///< in messages
    const char* preferred; ///< ranked first among the faces
};
extern const ScriptInfo Scripts[kScriptCount];

struct FontFaceEntry {
    int rank = 0; ///< 3 the preferred face, 2 proportional, 1 fixed pitch
    char name[64] = {};
};
// The faces of one script, best ranked first; rebuilt by EnumerateFonts.
// Program lifetime: freed after each font is made and by FreeFontList.
struct FontFaceList {
    std::vector<FontFaceEntry> faces;
    int chosen = 0;
};
extern FontFaceList FontFaces;

struct GlyphCacheSlot {
    uint16_t dbPage = 0; ///< double-byte page of the character
    uint8_t trail = 0;   ///< trail byte of the character
    uint8_t age = 0;     ///< 0 never used, 255 this frame, 254 the last, lower older
};
constexpr uint8_t kSlotLocked = 255;

struct Texture;
struct Material;
struct GlyphCachePage {
    int locked = 0; ///< slots locked this frame
    Texture* texture = nullptr;
    Material* material = nullptr;
    GlyphCacheSlot slots[kGlyphCacheSlots];
};

struct GlyphCacheState {
    std::vector<GlyphCachePage> pages;              ///< at most kGlyphCachePages
    platform::ScriptFont* fonts[kScriptCount] = {}; ///< null while a script has none
    int charHeight[kScriptCount] = {};              ///< rows of the letter "E"
    int drawnCharacters = 0;                        ///< characters drawn into cells, ever
};
// Fonts: from LoadCharacterSet to FreeCharacterSet. Pages: created on demand,
// dropped by ClearGlyphCaches (a device reset, a new font, FreeCharacterSet).
extern GlyphCacheState GlyphCaches;

// Rebuilds FontFaces for the script; 1 when a face was found (the chosen one is
// the configured face, else the best ranked), 0 otherwise (list freed).
int EnumerateFonts(int script);
// (Re)makes the script's font from the chosen face and measures it; the face
// is written to the configuration.
void CreateFonts(int script);
void FreeFontList();
void CreateScriptFonts();
void FreeScriptFonts();

// Among the pages, the first with the fewest locked slots when below 64, else a
// new one; -1 when none can be had (a message line tells why).
int GetGlyphCachePage();
// The first slot with the smallest age below 255, -1 when every one is locked.
int FindOldCacheSlot(int page);
void AgeCacheSlots(int page);
// Gives the pending glyphs of the current text queue their cache slots,
// drawing each new character once.
void AddUnknown();
// The end of a frame: no slot locked, this frame's slots become last frame's.
void UnlockGlyphCaches();
void ReleaseGlyphCacheTextures();
// Drops every page and marks every double-byte character unmeasured and not
// cached; the text queues lose their glyphs.
void ClearGlyphCaches();
int CountGlyphCachePages();
// The material of cache page n; null when there is none.
Material* GlyphCacheMaterial(int page);
// Locks a slot for this frame (a queued glyph uses it).
void LockCacheSlot(int slot);
