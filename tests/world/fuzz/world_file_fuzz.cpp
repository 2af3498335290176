// Loads the input as a world file through every loader stage.
#include "core/base/tagged_stream.h"
#include "core/base/text.h"
#include "core/base/ui_text.h"
#include "world/track_world.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A static local is initialised once per process, so the comma expression calls ResetUiTexts
    // before the first input only.
    static bool once = (ResetUiTexts(), true);
    (void)once;
    TrackWorld* w = NewWorld();
    int version = 0;
    if (OpenTaggedMemory(w->worldStream, data, size, version) && version >= 250 && version <= 251) {
        BoundedCopy(w->siteCode, "UO", sizeof w->siteCode);
        BoundedCopy(w->longName, "Dunmere", sizeof w->longName);
        w->version = version;
        WorldLoadBudgetMs = 0;
        // An input of 6 bytes passes 2 and 1 here: the size's low two bits, then the bit above
        // them.
        BeginWorldLoad(w, 0, 0, int(size & 3), int(size >> 2 & 1), 1);
        // The cap ends the loop even if loading never reports itself done.
        for (int step = 0; step < 1000000 && !LoadTrackWorldStep(w); ++step) {
        }
        if (!w->failed && w->configs.size() > 1) SelectTrackConfig(w, 2, 1);
        if (w->objectCount > 2) RemoveWorldObject(w, 1, 0);
    }
    DeleteWorld(w);
    return 0;
}
