#pragma once
// A skin's file time, which a driver's car information carries so that the
// other peers can tell that their downloaded copy of it is older.

#include <cstdint>

// The skin's file time in minutes (GetFileMinutes): the painted JPEG unless
// only DDS copies are read ("Local Skins DDS"), else its DDS copy; 0 for
// "DEFAULT", a name that could not name a file, or no painted skin.
uint32_t SkinFileStamp(const char* carCode, const char* skin);
