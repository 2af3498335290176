// libFuzzer target for texts from outside (chat lines and names from other
// players, language files) drawn through the double-byte lookup, the glyph
// caches and the name tags, on the recording device with the installed
// script fonts. After each frame every cache slot and the character that
// names it must agree.
//
// Input layout: byte 0 the code page (low nibble) and the mirrored flag (bit
// 4), the rest the text.

#include "platform/record/recording_device.h"
#include "render/device.h"
#include "ui/charset.h"
#include "ui/glyph_cache.h"
#include "ui/name_tags.h"
#include "ui/text.h"
#include "ui/text_local.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr int kJapanese = 4;

// A character set of ten code pages whose Japanese page leads double-byte
// characters with 0x81..0x9F: real ideographs, some empty entries and some
// characters no font has.
void MakeCharacterSet() {
    Charset.codePages.assign(kLetteredCodePages, CodePageRecord{});
    for (CodePageRecord& record : Charset.codePages) {
        for (int b = 32; b < 256; ++b)
            record.entries[b - 32].shape = uint16_t(b < 127 ? b - 32 : 95);
        record.noFont = 1;
    }
    CodePageRecord& japanese = Charset.codePages[kJapanese];
    for (int lead = 0x81; lead <= 0x9F; ++lead) {
        DoubleBytePage page;
        page.codePage = kJapanese;
        for (int t = 0; t < 192; ++t) {
            page.code[t] = uint16_t(t % 17 == 0   ? 0
                                    : t % 23 == 0 ? 0xE000 + t
                                                  : 0x4E00 + (lead - 0x81) * 192 + t);
            page.slot[t] = -1;
        }
        japanese.entries[lead - 32] =
            CharacterEntry{uint16_t(Charset.doubleBytePages.size()), 0, kLeadBytePage};
        Charset.doubleBytePages.push_back(page);
    }
    for (int i = 0; i < kShapeCount; ++i) DeriveShapeMetrics(i);
    CreateTextQueues();
    CreateScriptFonts();
}

bool SetUp() {
    DevSetFactory([]() -> std::unique_ptr<platform::GraphicsDevice> {
        return std::make_unique<platform::RecordingDevice>();
    });
    if (DevInit(true, -1, 0) != 0 || DevCreate(nullptr, false, -1) != 0) return false;
    MakeCharacterSet();
    return true;
}

void CheckSlots() {
    for (size_t p = 0; p < GlyphCaches.pages.size(); ++p) {
        for (int i = 0; i < kGlyphCacheSlots; ++i) {
            const GlyphCacheSlot& s = GlyphCaches.pages[p].slots[i];
            if (s.age == 0) continue;
            int slot = int(p) * kGlyphCacheSlots + i;
            if (s.dbPage >= Charset.doubleBytePages.size() || s.trail < 64 ||
                Charset.doubleBytePages[s.dbPage].slot[s.trail - 64] != slot)
                __builtin_trap();
        }
    }
    for (const TextQueue& q : TextQueues)
        if (q.count > q.capacity || q.count != 0 || q.pending != 0) __builtin_trap();
}

bool ready = false;

} // namespace

// The device, the character set and the fonts are made once, before the
// first input, and freed at exit as the program frees them at shut-down, so
// that the leak check at exit sees only what a run really lost.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ready = SetUp();
    std::atexit([] { FreeCharacterSet(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!ready || size < 1) return 0;
    int codePage = data[0] & 15;
    bool mirrored = (data[0] & 16) != 0;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    MeasureText(text.c_str(), 0.05f, codePage);
    DrawText(text.c_str(), -1.0f, 0.0f, 0.05f, 0.1f, 0, 0xFFFFFFFF, 0xFFFFFFFF, 3, codePage);
    DrawNameTagText(text.c_str(), 0.0f, 1.0f, 5.0f, 0.5f, 1.0f, 0xFFFFFFFF, mirrored, codePage);
    MarkTextQueue();
    FlushGlyphsFirstPass();
    FlushGlyphsSecondPass();
    CheckSlots();
    return 0;
}
