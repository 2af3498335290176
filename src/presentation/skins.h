#pragma once
// The conversion of painted skins into their compressed copies
// (render/skin_files.h), one skin a frame, by the screens that need the
// copies before they draw: the intro (silently), and later the skin pickers.
//
// Program lifetime: the list of one pass, from ScanSkinsToConvert until
// ConvertNextSkin has done the last (or ResetSkinConversion).

#include <cstdint>

// Lists the painted skins that need converting; their count. With show, the
// first one's name becomes a message line (grey).
int ScanSkinsToConvert(bool show);
// Converts the next skin of the pass; 1 while more remain (the next shown as
// above), 0 when the pass is over.
int ConvertNextSkin(bool show);
// The skins the pass converted so far.
int ConvertedSkinCount();
// The skin the pass converts next: its number in the pass from 1, its name
// into *name; 0 (and null) when none is waiting.
int NextSkinToConvert(const char** name);
void ResetSkinConversion();

// Skins in use: the skin textures in memory, least needed first, for the
// texture store's purge of skins.
struct SkinInUse;
// A texture of the store as the list sees it: only loaded textures with a
// use stamp (skins have one, never 0) count.
struct SkinTexture {
    const char* name;
    bool loaded; ///< has its device texture
    uint16_t stamp;
};
// The skins of the textures (in the store's order) into list, at most
// kMaxSkinsInUse and max: ascending priority, which is 0xFFFF for a skin that
// needed says is in use, else its stamp; equal priorities keep their order.
// One more skin than fit stops the list with the error line "Too many skins
// in use". Returns the count.
int BuildSkinsInUse(const SkinTexture* textures, int count, bool (*needed)(const char* fullName),
                    SkinInUse* list, int max);
// Whether a skin (full name) is in use or about to be: set by the program for
// the race's players; null: only "HEL_DEFAULT".
// Program lifetime: set once at start-up.
extern bool (*SkinNeededHook)(const char* fullName);
