// The choice of the full-screen display mode at start-up.
#include "core/config.h"
#include "core/pending.h"
#include "core/startup.h"

namespace {

// The refresh rate is an upper limit while the other fields must be equal: a wanted 85 Hz accepts
// 60, 75 or 85 but not 100.
bool Matches(const DisplayModeEntry& e, const ModeSetting& m) {
    return int(e.bits16) == m.is16Bit && e.refresh <= m.refreshRate && e.width == m.width &&
           e.height == m.height;
}

void TakeMode(ModeSetting& m, const DisplayModeEntry& e) {
    m.is16Bit = e.bits16;
    m.refreshRate = e.refresh;
    m.width = e.width;
    m.height = e.height;
}

} // namespace

void ChooseDisplayMode() {
    ModeSetting& wanted = Config.screenInfo;
    // Zero width and height mean no mode has been set, so the desktop mode is taken and also
    // stored as the last preset.
    if (wanted.width == 0 && wanted.height == 0) {
        DisplayModeEntry desktop;
        if (AdapterDesktopMode(desktop) && desktop.width && desktop.height) {
            TakeMode(wanted, desktop);
            Config.presetModes[3] = wanted;
        } else {
            wanted = {1, 0, 1024, 768};
        }
    }

    // The last matching entry wins.
    int count = AdapterModeCount();
    int chosen = -1;
    for (int i = 0; i < count; ++i) {
        DisplayModeEntry e = AdapterMode(i);
        if (e.excluded) continue;
        for (int p = 0; p < 4; ++p)
            if (Matches(e, Config.presetModes[p])) Config.presetModeIndex[p] = i;
        // Later matches overwrite earlier ones, so the adapter's list order decides between
        // refresh rates.
        if (Matches(e, wanted)) chosen = i;
    }

    // With no match, entry 0 is the starting choice, and a listed 16-bit 1024x768 mode up to 100
    // Hz replaces it. With an empty list the index stays -1.
    if (chosen < 0 && count > 0) {
        chosen = 0;
        TakeMode(wanted, AdapterMode(0));
        for (int i = 0; i < count; ++i) {
            DisplayModeEntry e = AdapterMode(i);
            if (!e.excluded && e.bits16 && e.refresh <= 100 && e.width == 1024 && e.height == 768) {
                chosen = i;
                TakeMode(wanted, e);
            }
        }
    }
    Config.fullScreenModeIndex = chosen;
}
