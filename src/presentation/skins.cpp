/*
 * Keeps a queue of skins whose pictures need converting and works it off one skin per call, so the
 * caller can do other work between conversions. ScanSkinsToConvert fills the queue, then
 * ConvertNextSkin is called until it returns 0. Separately, it lists the loaded named textures in
 * rising priority, and that part shares no state with the queue.
 */
#include "presentation/skins.h"

#include "core/base/ui_hooks.h"
#include "platform/files.h"
#include "presentation/presentation.h"
#include "render/render_services.h"
#include "render/skin_files.h"
#include "render/texture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

struct SkinConversion {
    std::vector<std::string> pending; ///< full names, in list order
    size_t next = 0;
    int converted = 0;
};
SkinConversion conversion;

void Show(bool show) {
    if (show && conversion.next < conversion.pending.size())
        UiMessage(conversion.pending[conversion.next].c_str(), ColourSystem);
}

} // namespace

int ScanSkinsToConvert(bool show) {
    ResetSkinConversion();
    for (const std::string& file : platform::ListFiles("data\\skins\\*.jpg")) {
        // Cuts the four characters of ".jpg", which the search pattern ensures are there.
        std::string name = file.substr(0, file.size() - 4);
        if (SkinNeedsConverting(name.c_str())) conversion.pending.push_back(name);
    }
    Show(show);
    return int(conversion.pending.size());
}

int ConvertNextSkin(bool show) {
    if (conversion.next >= conversion.pending.size()) return 0;
    // The queue moves on whatever ConvertSkin returns, so a skin that fails is not tried again
    // before the next scan.
    conversion.converted += ConvertSkin(conversion.pending[conversion.next].c_str());
    ++conversion.next;
    if (conversion.next >= conversion.pending.size()) {
        // Only the queue is emptied; the converted count stays readable until the next scan or
        // reset.
        conversion.pending.clear();
        conversion.next = 0;
        return 0;
    }
    Show(show);
    return 1;
}

int ConvertedSkinCount() {
    return conversion.converted;
}

// The number is 1-based so that 0 can mean none. The name points into the queue and is invalid
// once the queue is cleared.
int NextSkinToConvert(const char** name) {
    const bool waiting = conversion.next < conversion.pending.size();
    *name = waiting ? conversion.pending[conversion.next].c_str() : nullptr;
    return waiting ? int(conversion.next) + 1 : 0;
}

void ResetSkinConversion() {
    conversion = SkinConversion{};
}

bool (*SkinNeededHook)(const char* fullName) = nullptr;

int BuildSkinsInUse(const SkinTexture* textures, int count, bool (*needed)(const char*),
                    SkinInUse* list, int max) {
    const int room = std::min(max, kMaxSkinsInUse);
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const SkinTexture& t = textures[i];
        if (!t.loaded || t.stamp == 0) continue;
        if (n == room) {
            UiMessage("Too many skins in use", ColourError);
            break;
        }
        SkinInUse entry{};
        snprintf(entry.name, sizeof entry.name, "%s", t.name);
        // Needed skins get the highest value and so sort to the end of the list.
        entry.priority = needed && needed(t.name) ? uint16_t(0xFFFF) : t.stamp;
        // After every entry of the same priority.
        int at = n;
        // Insertion from the back: a new 7 in 5, 7, 9 moves only the 9 and lands after the old 7.
        while (at > 0 && list[at - 1].priority > entry.priority) {
            list[at] = list[at - 1];
            --at;
        }
        list[at] = entry;
        ++n;
    }
    return n;
}

namespace {

bool Needed(const char* fullName) {
    if (strcasecmp(fullName, "HEL_DEFAULT") == 0) return true;
    return SkinNeededHook && SkinNeededHook(fullName);
}

} // namespace

int ListSkinsInUse(SkinInUse* list, int max) {
    std::vector<SkinTexture> textures;
    // The callback captures nothing, so the vector travels through the context pointer. The
    // texture's id serves as the stamp.
    TexForEachNamed(
        [](Texture* t, void* context) {
            static_cast<std::vector<SkinTexture>*>(context)->push_back(
                {t->name, t->device != 0, t->id});
        },
        &textures);
    return BuildSkinsInUse(textures.data(), int(textures.size()), Needed, list, max);
}
