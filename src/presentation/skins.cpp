#include "presentation/skins.h"

#include "core/base/ui_hooks.h"
#include "platform/files.h"
#include "render/skin_files.h"

#include <string>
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
        std::string name = file.substr(0, file.size() - 4);
        if (SkinNeedsConverting(name.c_str())) conversion.pending.push_back(name);
    }
    Show(show);
    return int(conversion.pending.size());
}

int ConvertNextSkin(bool show) {
    if (conversion.next >= conversion.pending.size()) return 0;
    conversion.converted += ConvertSkin(conversion.pending[conversion.next].c_str());
    ++conversion.next;
    if (conversion.next >= conversion.pending.size()) {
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

int NextSkinToConvert(const char** name) {
    const bool waiting = conversion.next < conversion.pending.size();
    *name = waiting ? conversion.pending[conversion.next].c_str() : nullptr;
    return waiting ? int(conversion.next) + 1 : 0;
}

void ResetSkinConversion() {
    conversion = SkinConversion{};
}
