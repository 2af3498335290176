/*
 * Draws characters of four double-byte code pages into cells of shared alpha textures, so that
 * queued glyphs can be drawn from them. For each script, faces are listed and ranked, one is
 * opened and measured by its letter E, and the result goes to the code page's record. During a
 * frame AddUnknown finds a page and an old slot for a pending glyph, drops the slot's former
 * character and draws the new one. A double-byte page's slot table and the cache slot's own record
 * point at each other, so they must change together. Locked slots are not reassigned until
 * UnlockGlyphCaches.
 */
#include "ui/glyph_cache.h"

#include "core/base/config.h"
#include "core/base/log.h"
#include "platform/script_font.h"
#include "render/material.h"
#include "render/texture.h"
#include "ui/charset.h"
#include "ui/messages.h"
#include "ui/text_local.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

const ScriptInfo Scripts[kScriptCount] = {
    {4, "ja", "SHIFTJIS", "MS PGothic"},
    {7, "zh-tw", "CHINESEBIG5", "Microsoft JhengHei"},
    {8, "zh-cn", "GB2312", "SimHei"},
    {9, "ko", "HANGUL", "Gulim"},
};

FontFaceList FontFaces;
GlyphCacheState GlyphCaches;

namespace {

// Glyphs are drawn into the top-left of a cell and their "E" fills 0.78 of
// the text height.
constexpr float kLetterHeight = 0.78f;
constexpr int kMipLevels = 7; ///< down to cells of one texel

// First and last rows of the letter "E" that hold ink; false when it cannot be
// drawn.
bool MeasureCharacterRows(platform::ScriptFont* font, int& first, int& last) {
    uint8_t cell[kGlyphCell * kGlyphCell];
    // first stays -1 when no row has ink, so a blank letter counts as a failure and CreateFonts
    // never divides by a height of zero.
    first = -1, last = 0;
    if (!platform::DrawScriptFontChar(font, 'E', cell, kGlyphCell)) return false;
    for (int y = 0; y < kGlyphCell; ++y) {
        for (int x = 0; x < kGlyphCell; ++x) {
            if (!cell[y * kGlyphCell + x]) continue;
            if (first < 0) first = y;
            last = y;
            break;
        }
    }
    return first >= 0;
}

// Also marks the code page as having no font; only a full success in CreateFonts clears that mark.
// The range test allows for a character set with fewer code pages than the script table names.
void CloseFont(int script) {
    platform::CloseScriptFont(GlyphCaches.fonts[script]);
    GlyphCaches.fonts[script] = nullptr;
    CodePageRecord* record = nullptr;
    if (size_t(Scripts[script].codePage) < Charset.codePages.size())
        record = &Charset.codePages[size_t(Scripts[script].codePage)];
    if (record) record->noFont = 1;
}

// Draws a character into a cell of its page: rows 1..62 and the columns
// below its width become the alpha of a white image.
bool DrawIntoCell(int slot, const DoubleBytePage& page, int trail) {
    const CodePageRecord& record = Charset.codePages[size_t(page.codePage)];
    platform::ScriptFont* font = record.noFont ? nullptr : GlyphCaches.fonts[record.script];
    uint8_t coverage[kGlyphCell * kGlyphCell];
    if (!platform::DrawScriptFontChar(font, page.code[trail], coverage, kGlyphCell)) {
        MessageAdd("AddUnknown : Could not draw text", ColourError);
        return false;
    }
    ++GlyphCaches.drawnCharacters;
    static uint8_t staging[kGlyphCell * kGlyphCell * 4];
    std::memset(staging, 255, sizeof staging);
    int width = page.width[trail];
    for (int y = 0; y < kGlyphCell; ++y) {
        for (int x = 0; x < kGlyphCell; ++x) {
            uint8_t a = 0;
            // The last two rows and columns stay transparent, leaving a gap between cells. Source
            // rows move up by one: row 0 takes coverage row 1 and row 61 takes row 62. A width of
            // 20 keeps columns 0 to 19.
            if (y < kGlyphCell - 2 && x < kGlyphCell - 2 && x < width)
                a = coverage[(y + 1) * kGlyphCell + x];
            staging[(y * kGlyphCell + x) * 4 + 3] = a;
        }
    }
    const GlyphCachePage& p = GlyphCaches.pages[size_t(slot / kGlyphCacheSlots)];
    // Slot numbers run on across pages: slot 139 is cell 11 of page 2, placed at 3, 1 in the grid.
    int cell = slot % kGlyphCacheSlots;
    TexFillAlphaMips(p.texture, staging, kGlyphCell, cell % 8, cell / 8, kMipLevels);
    return true;
}

// A name-tag placeholder keeps page 255 once its slot is known.
bool IsPending(const GlyphItem& g) {
    // The page alone would count such a glyph twice and take the queue's pending count too low,
    // hence the test of shape.
    return g.page == kPendingPage && g.shape < 0;
}

// A page has no free slot left this frame.
bool PageFull(int page) {
    return GlyphCaches.pages[size_t(page)].locked >= kGlyphCacheSlots;
}

} // namespace

int EnumerateFonts(int script) {
    FreeFontList();
    const ScriptInfo& info = Scripts[script];
    for (const platform::FontFaceInfo& face : platform::ListFontFaces(info.language)) {
        // Vertical variants of faces begin with "@".
        if (uint8_t(face.name[0]) <= 64) continue;
        FontFaceEntry entry;
        std::snprintf(entry.name, sizeof entry.name, "%s", face.name);
        entry.rank = strcasecmp(face.name, info.preferred) == 0 ? 3 : face.monospace ? 1 : 2;
        // Inserting before the first entry of lower rank keeps the list sorted, with equal ranks
        // in the order they were listed: ranks 2, 1 and then another 2 give 2, 2, 1, the new face
        // second.
        auto at = std::find_if(FontFaces.faces.begin(), FontFaces.faces.end(),
                               [&](const FontFaceEntry& e) { return e.rank < entry.rank; });
        FontFaces.faces.insert(at, entry);
    }
    // Cutting after the sort drops the lowest ranked faces.
    if (FontFaces.faces.size() > size_t(kMaxFontFaces)) FontFaces.faces.resize(kMaxFontFaces);
    if (FontFaces.faces.empty()) return 0;
    FontFaces.chosen = 0;
    for (size_t i = 0; i < FontFaces.faces.size(); ++i) {
        if (strcasecmp(FontFaces.faces[i].name, Config.fontNames[script]) == 0)
            FontFaces.chosen = int(i);
    }
    return 1;
}

void FreeFontList() {
    FontFaces.faces.clear();
    FontFaces.chosen = 0;
}

// EnumerateFonts must have run for the same script, and its list must stay until this returns
// because face points into it. The old font is closed first, so a failure further down leaves the
// script without a font.
void CreateFonts(int script) {
    const ScriptInfo& info = Scripts[script];
    CloseFont(script);
    if (FontFaces.chosen < 0 || size_t(FontFaces.chosen) >= FontFaces.faces.size())
        FontFaces.chosen = 0;
    if (FontFaces.faces.empty()) return;
    const char* face = FontFaces.faces[size_t(FontFaces.chosen)].name;
    platform::ScriptFont* font =
        platform::OpenScriptFont(face, info.language, kGlyphCell, Config.fontWeights[script]);
    if (!font) {
        LogPrintf("could not create font : %s", info.name);
        return;
    }
    int first = -1, last = 0;
    if (!MeasureCharacterRows(font, first, last)) {
        LogPrintf("could not measure font : %s", info.name);
        platform::CloseScriptFont(font);
        return;
    }
    if (size_t(info.codePage) >= Charset.codePages.size()) {
        platform::CloseScriptFont(font);
        return;
    }
    // The cache state owns the font from here on; the earlier exits have to close it themselves.
    GlyphCaches.fonts[script] = font;
    int height = last - first + 1;
    GlyphCaches.charHeight[script] = height;
    CodePageRecord& record = Charset.codePages[size_t(info.codePage)];
    record.charHeight = height;
    // With the E on rows 13 to 52 the height is 40, so topOffset is 10 * 0.78 / 40 = 0.195 and
    // heightFactor is 0.78 * 52 / 40 = 1.014.
    record.topOffset = float(first - 3) * kLetterHeight / float(height);
    record.heightFactor = kLetterHeight * float(kGlyphCell - 2 - (first - 3)) / float(height);
    record.noFont = 0;
    record.script = script;
    std::snprintf(Config.fontNames[script], sizeof Config.fontNames[script], "%s", face);
}

void CreateScriptFonts() {
    for (int script = 0; script < kScriptCount; ++script) {
        // Closed here as well, because CreateFonts is skipped when the script has no faces.
        CloseFont(script);
        if (EnumerateFonts(script)) {
            CreateFonts(script);
            FreeFontList();
        } else {
            LogPrintf("%s %s", "no fonts available :", Scripts[script].name);
        }
    }
    LogLine("-----");
}

void FreeScriptFonts() {
    // Textures go before the pages, since clearing the list drops the pointers needed to delete
    // them.
    ReleaseGlyphCacheTextures();
    GlyphCaches.pages.clear();
    for (int script = 0; script < kScriptCount; ++script) CloseFont(script);
    FreeFontList();
}

int GetGlyphCachePage() {
    int best = -1;
    for (size_t i = 0; i < GlyphCaches.pages.size(); ++i) {
        // A tie goes to the lower index: locked counts of 64, 10 and 10 give page 1. If the best
        // page is full, all are, and a new one is needed.
        if (best < 0 || GlyphCaches.pages[i].locked < GlyphCaches.pages[size_t(best)].locked)
            best = int(i);
    }
    if (best >= 0 && !PageFull(best)) return best;
    if (GlyphCaches.pages.size() >= size_t(kGlyphCachePages)) {
        MessageAdd("All character caches are full", ColourError);
        return -1;
    }
    char name[32];
    int index = int(GlyphCaches.pages.size());
    std::snprintf(name, sizeof name, "CACHE%dAONLY", index);
    Texture* texture = nullptr;
    if (TexCreate(name, kGlyphCachePageSide, kGlyphCachePageSide, platform::gpu_format::kA8,
                  &texture, false, 0, kMipLevels, 0) < 0 ||
        !texture) {
        char line[64];
        std::snprintf(line, sizeof line, "Can't create : %s", name);
        MessageAdd(line, ColourError);
        return -1;
    }
    // The page owns its texture: kept out of the set, released by
    // ReleaseGlyphCacheTextures (which a device reset calls).
    TexRemoveFromSet(texture);
    GlyphCachePage page;
    page.texture = texture;
    page.material = new Material;
    page.material->texture = texture;
    page.material->temporary = 1;
    // This may move the pages in memory, so a page reference must not be held across a call.
    // AddUnknown keeps the index and looks the page up again.
    GlyphCaches.pages.push_back(page);
    return index;
}

int FindOldCacheSlot(int page) {
    const GlyphCachePage& p = GlyphCaches.pages[size_t(page)];
    int best = -1;
    for (int i = 0; i < kGlyphCacheSlots; ++i) {
        uint8_t age = p.slots[i].age;
        // Never used slots have age 0 and so win over cached characters: ages 255, 254, 0, 0 give
        // index 2.
        if (age != kSlotLocked && (best < 0 || age < p.slots[best].age)) best = i;
    }
    if (best < 0) MessageAdd("Could not find an old slot", ColourError);
    return best;
}

void AgeCacheSlots(int page) {
    for (GlyphCacheSlot& s : GlyphCaches.pages[size_t(page)].slots) {
        // Ageing stops at 1 because 0 means that the slot holds no character; AddUnknown would
        // then reuse it without clearing the former owner's entry.
        if (s.age > 1 && s.age != kSlotLocked) --s.age;
    }
}

void LockCacheSlot(int slot) {
    size_t page = size_t(slot / kGlyphCacheSlots);
    // Slots -63 to -1 divide to page 0, so the sign needs its own test.
    if (slot < 0 || page >= GlyphCaches.pages.size()) return;
    GlyphCachePage& p = GlyphCaches.pages[page];
    GlyphCacheSlot& s = p.slots[slot % kGlyphCacheSlots];
    // Several glyphs can use one slot in a frame, but it counts once: PageFull relies on locked
    // being the number of slots with age 255.
    if (s.age != kSlotLocked) ++p.locked;
    s.age = kSlotLocked;
}

void AddUnknown() {
    TextQueue& q = CurrentTextQueue();
    int page = GetGlyphCachePage();
    if (page < 0) return;
    // Returns with glyphs still pending when no page or slot can be had.
    for (int i = 0; i < q.count && q.pending > 0; ++i) {
        GlyphItem& g = q.glyphs[size_t(i)];
        if (!IsPending(g)) continue;
        int local = FindOldCacheSlot(page);
        if (local < 0) return;
        GlyphCachePage& p = GlyphCaches.pages[size_t(page)];
        GlyphCacheSlot& s = p.slots[local];
        int slot = page * kGlyphCacheSlots + local;
        if (s.age != 0) {
            DoubleBytePage& old = Charset.doubleBytePages[s.dbPage];
            // The record holds the trail byte and the tables an index 64 lower: index 97 is stored
            // as 161 and read back as 97. The entry is cleared so that the former character no
            // longer points to a cell about to be redrawn.
            if (old.slot[s.trail - 64] == slot)
                old.slot[s.trail - 64] = -1;
            else
                MessageAdd("Extra page character does not refer to this slot", ColourError);
        }
        uint16_t dbPage = g.dbPage;
        uint8_t trail = g.trail;
        DoubleBytePage& db = Charset.doubleBytePages[dbPage];
        s = GlyphCacheSlot{dbPage, uint8_t(trail + 64), kSlotLocked};
        // FindOldCacheSlot never returns a locked slot, so this counts it exactly once.
        ++p.locked;
        db.slot[trail] = int16_t(slot);
        DrawIntoCell(slot, db, trail);
        // Every pending glyph of this character, this one included, takes it.
        for (int j = i; j < q.count; ++j) {
            GlyphItem& h = q.glyphs[size_t(j)];
            if (!IsPending(h) || h.dbPage != dbPage || h.trail != trail) continue;
            if (h.clip != kNameTagPlaceholder) h.page = uint8_t(kFirstCachePage + page);
            h.shape = int16_t(slot);
            --q.pending;
        }
        if (q.pending <= 0) break;
        if (PageFull(page)) {
            // A full page is aged before it is left; the page in use at the end is aged after the
            // loop.
            AgeCacheSlots(page);
            page = GetGlyphCachePage();
            if (page < 0) return;
        }
    }
    AgeCacheSlots(page);
}

void UnlockGlyphCaches() {
    for (GlyphCachePage& p : GlyphCaches.pages) {
        p.locked = 0;
        for (GlyphCacheSlot& s : p.slots) {
            // At 254 these slots are the youngest unlocked ones, so they are the last to be
            // reused.
            if (s.age == kSlotLocked) s.age = kSlotLocked - 1;
        }
    }
}

void ReleaseGlyphCacheTextures() {
    // The pages stay in the list with null pointers, so a second call deletes nothing; both
    // callers here clear the list next.
    for (GlyphCachePage& p : GlyphCaches.pages) {
        if (p.texture) TexDelete(p.texture);
        p.texture = nullptr;
        delete p.material;
        p.material = nullptr;
    }
}

void ClearGlyphCaches() {
    ReleaseGlyphCacheTextures();
    GlyphCaches.pages.clear();
    for (DoubleBytePage& page : Charset.doubleBytePages) {
        std::fill(std::begin(page.slot), std::end(page.slot), int16_t(-1));
        std::fill(std::begin(page.width), std::end(page.width), uint8_t(0));
    }
    // Queued glyphs may hold slot numbers of the dropped pages, so the queues are emptied too.
    for (TextQueue& q : TextQueues) q.count = q.pending = 0;
}

int CountGlyphCachePages() {
    return int(GlyphCaches.pages.size());
}

Material* GlyphCacheMaterial(int page) {
    if (page < 0 || size_t(page) >= GlyphCaches.pages.size()) return nullptr;
    return GlyphCaches.pages[size_t(page)].material;
}
