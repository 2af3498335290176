#pragma once
// Which painted helmet the driver wears: the driver's own skin when it is on
// disk and fresh enough, else a download request and the default paint.

#include <cstdint>

// What the choice reads about the skin and the program.
struct HelmetSkinFacts {
    bool painted = false;          ///< the painted skin is in the local skins
    uint32_t downloaded = 0;       ///< write time (minutes) of its downloaded copy, 0 none
    uint32_t skinMinutes = 0;      ///< the skin's time stamp from the player's information
    uint32_t referenceMinutes = 0; ///< write time of data\file.fl
    bool serviceFlag = true;       ///< the skin service flag of the downloads
    int helmetSkins = 1;           ///< the "Helmet Skins" setting 0..2
    bool downloadBlocked = false;  ///< bit 0 of the download block flag
    bool dedicated = false;
};

struct HelmetSkinChoice {
    bool useSkin = false;         ///< false: "DEFAULT"
    int sourceState = 1;          ///< 1 local, 2 data\skins_x, 3 data\skins_y
    bool requestDownload = false; ///< ask for the skin (then "DEFAULT" for now)
};

// The rules for a skin other than "DEFAULT".
HelmetSkinChoice ChooseHelmetSkin(const char* skin, const HelmetSkinFacts& facts);

// The helmet texture a driver wears: "HEL_<skin>" when the rules above take
// the skin (skinMinutes: its stamp from the player's information), else
// "HEL_DEFAULT"; *sourceState the texture set it loads from (1 the local
// skins, 2 and 3 the two download folders).
void ChooseHelmetTexture(const char* skin, uint32_t skinMinutes, char* name, int size,
                         int* sourceState);

// Asks the downloader for a helmet skin (only while online on a host that
// offers downloads; highRes: the large size): 1 when it will come, 0 when
// refused. Program lifetime: filled at start-up; null: no skins are fetched.
extern int (*HelmetSkinDownload)(const char* skin, bool highRes);
