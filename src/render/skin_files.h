#pragma once
// Painted skins and their compressed copies: a car or helmet skin painted as
// "data\skins\<full name>.jpg" is drawn from its DXT1 copy with the full chain
// of mipmaps, "data\skins_dds\<full name>.dds", while "Local Skins DDS" is set.
// The full name is the car code and the skin joined by "_".

#include "core/base/file_helpers.h"

#include <cstddef>
#include <cstdint>

// 1 when the copy was written. 0 after the error line "Could not load file :
// <path>" (a JPEG that does not open or decode) or "Could not save file :
// <path>". Writes "convert : <full name>" to the debug log first.
int ConvertSkin(const char* fullName);
// Whether the painted JPEG of the full name exists without a copy written in
// the same minute or later.
bool SkinNeedsConverting(const char* fullName);

// Whether the skin of the car code is on disk: its compressed copy, or, while
// "Local Skins DDS" is off, also its painted JPEG. False for "DEFAULT" (the
// built-in paint, always there) and for names SkinNameValid refuses.
bool CarSkinExists(const char* carCode, const char* skin);

// Where a car or helmet (car code "HEL") skin's texture comes from: the
// local skin when it is on disk (texture kind 1), else the download folder of
// the kind's setting ("Helmet Skins" for helmets, else "Auto Get Skins": 2 the
// high resolution folder, kind 3, else the low one, kind 2) when the skin is
// there, else "DEFAULT" (kind 1).
struct SkinSource {
    int kind = 1;
    char skin[16] = "DEFAULT";
};
SkinSource ChooseSkinSource(const char* carCode, const char* skin);
// Makes the skin's texture available as ChooseSkinSource says. A texture that
// cannot be had is reported as the error line "Could not load file : <skin>";
// false then. Without a render device nothing is loaded and the answer is true.
bool LoadSkinTexture(const char* carCode, const char* skin);
// A downloaded skin's JPEG becomes its DXT1 copy with the full chain of
// mipmaps in the download folder ("data\\skins_y" for high resolution, else
// "data\\skins_x"), written whole or not at all; a texture kept under the
// full name is dropped so the next lookup reads the new copy. Data that is no
// JPEG of a usable size removes the copy instead: false.
bool InstallDownloadedSkinImage(const char* carCode, const char* skin, bool highRes,
                                const uint8_t* jpeg, size_t size);
