// libFuzzer target for the player profile reader. The input is a whole file.
// A file that reads must write back to a file that reads to the same profile.

#include "core/base/config.h"
#include "core/base/player_profile.h"

#include <cstdlib>
#include <cstring>
#include <memory>

ConfigSettings Config;
PlayerIdentity Player;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    std::unique_ptr<uint8_t[]> data(new uint8_t[size ? size : 1]);
    if (size) memcpy(data.get(), input, size);
    PlayerProfileData first{};
    char plate[8] = {};
    if (!ReadPlayerProfile(data.get(), size, first, plate)) return 0;
    for (const PlayerCarEntry& car : first.cars)
        if (car.colourName[15] || car.engineSound[31] || car.colourIndex < -1) abort();
    if (first.helmetSkin[15] || first.gearShiftMode > GearShiftFfStick) abort();
    std::vector<uint8_t> file;
    WritePlayerProfile(first, plate, file);
    PlayerProfileData second{};
    char plate2[8] = {};
    if (!ReadPlayerProfile(file.data(), file.size(), second, plate2)) abort();
    if (memcmp(&first, &second, sizeof first) != 0 || memcmp(plate, plate2, 8) != 0) abort();
    return 0;
}
