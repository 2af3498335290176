// The downloader's hand-over to the drawing side: a finished skin becomes
// its copy in the download folder and the cars that wear it are rebuilt.

#include "core/program/services.h"

#include "core/base/start_mode.h"
#include "core/base/text.h"
#include "net/downloads.h"
#include "presentation/helmet_skin.h"
#include "race/race_record.h"
#include "render/skin_files.h"
#include "vehicle/car.h"

#include <strings.h>

namespace {

bool CarWears(const Car& car, const char* carCode, const char* skin) {
    if (strcasecmp(carCode, "HEL") == 0) return strcasecmp(car.helmetSkin, skin) == 0;
    char name[16];
    BoundedCopy(name, car.colour.name, sizeof name);
    return strncasecmp(car.carCode, carCode, 3) == 0 && strcasecmp(name, skin) == 0;
}

bool InstallSkin(const char* carCode, const char* skin, bool highRes, const uint8_t* jpeg,
                 size_t size) {
    if (!InstallDownloadedSkinImage(carCode, skin, highRes, jpeg, size)) return false;
    if (!CurrentRace) return true;
    // Their graphics are built again, with the new skin, at their next drawing.
    for (int i = 0; i < CurrentRace->playerCount; ++i) {
        Car* car = CurrentRace->slots[i].car;
        if (!car || !car->graphics || !CarWears(*car, carCode, skin)) continue;
        if (CarHooks.freeGraphics) CarHooks.freeGraphics(car->graphics);
        car->graphics = nullptr;
    }
    return true;
}

} // namespace

void InstallDownloadServices() {
    DownloadLink.installSkin = InstallSkin;
    DownloadLink.graphics = StartMode.graphics && StartMode.dedicated == kDedicatedNo;
    // The helmet's choice asks only when the copy is missing or out of date.
    HelmetSkinDownload = [](const char* skin, bool highRes) {
        return QueueSkinDownload("HEL", skin, true, highRes, false, true);
    };
}
