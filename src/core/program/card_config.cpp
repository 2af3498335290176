// "card_cfg.txt" (graphics adapter and depth buffer) and "update_cfg.txt"
// (program-update setting). Both are key-matched text files:
//   card_cfg.txt:   "Adapter Select %d", "Adapter Name %s", "ZBD Select %d",
//                   "Simple Track %d", one per line;
//   update_cfg.txt: "Version %s", "Update %d".
#include "core/base/config.h"
#include "core/base/log.h"
#include "core/base/text_config.h"
#include "core/program/settings_files.h"
#include "platform/files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
// Loads and stores two small text settings files through the shared Config. Both readers set
// defaults before they open their file, so a missing file leaves known values, and then
// ScanTextConfig calls a lambda with the index of the key it matched. The order of each key array
// must therefore agree with the numbers tested in its lambda.
const char* const kCardKeys[] = {"Adapter Select ", "Adapter Name ", "ZBD Select ",
                                 "Simple Track "};
const char* const kUpdateKeys[] = {"Version ", "Update "};
} // namespace

void CardConfigRead() {
    Config.adapterSelect = 0;
    Config.zbdSelect = -1;
    Config.simpleTrack = 0;
    TextConfigFile file;
    if (!file.Open("card_cfg.txt")) return;
    ScanTextConfig(file, kCardKeys, 4, [&](int key) {
        char adapterName[512];
        switch (key) {
        case 0:
            ReadClampedInt(file, Config.adapterSelect, 0, 7);
            break;
        case 1:
            // The name only has to be taken off the line; the choice itself is kept by number in
            // adapterSelect.
            ReadTextLine(file, adapterName, sizeof adapterName);
            break;
        case 2:
            ReadClampedInt(file, Config.zbdSelect, -1, 3);
            break;
        case 3:
            ReadClampedInt(file, Config.simpleTrack, 0, 2);
            break;
        }
    });
}

void CardConfigWrite(const char* adapterName) {
    char buf[700];
    int n = snprintf(buf, sizeof buf,
                     "Adapter Select %d\nAdapter Name %s\nZBD Select %d\nSimple Track %d\n",
                     Config.adapterSelect, adapterName, Config.zbdSelect, Config.simpleTrack);
    // snprintf returns the length the whole text would have had, which a long adapter name can
    // push past the buffer. The minimum keeps the write to the 699 characters buf can hold.
    platform::WriteWholeFile("card_cfg.txt", buf, std::min<size_t>(n, sizeof buf - 1));
}

void ReadUpdateConfig() {
    Config.updateSetting = 1;
    char version[8] = {};
    TextConfigFile file;
    if (file.Open("update_cfg.txt")) {
        ScanTextConfig(file, kUpdateKeys, 2, [&](int key) {
            if (key == 0)
                ReadTextLine(file, version, sizeof version);
            else
                ReadClampedInt(file, Config.updateSetting, 0, 255);
        });
    }
    // The stored setting counts only under the same version text; otherwise it falls back to 1.
    // The comparison waits until the scan is over because the two keys may come in either order.
    if (strcmp(version, VersionText) != 0) Config.updateSetting = 1;
}
