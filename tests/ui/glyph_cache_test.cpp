// Glyph caches over the generated character set, the Japanese script font and
// the recording device. Without an installed Japanese outline font the tests
// skip.
#include "core/base/config.h"
#include "platform/script_font.h"
#include "render/recording_fixture.h"
#include "render/texture.h"
#include "ui/charset.h"
#include "ui/glyph_cache.h"
#include "ui/name_tags.h"
#include "ui/text.h"
#include "ui/text_local.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

std::vector<platform::FakeAdapter>* RecordingFixture::nextAdapters = nullptr;

namespace {

constexpr int kJapanese = 4;

class GlyphCacheTest : public RecordingFixture {
protected:
    void SetUp() override {
        RecordingFixture::SetUp();
        Config.fontNames[0][0] = 0;
        ASSERT_TRUE(LoadCharacterSet(TVN_RUNTIME_DIR "/data/abc/tvn.abc"));
        if (Charset.codePages.size() <= size_t(kJapanese) || Charset.codePages[kJapanese].noFont) {
            FreeCharacterSet();
            GTEST_SKIP() << "no Japanese outline font installed";
        }
    }
    void TearDown() override {
        ClearGlyphCaches();
        FreeCharacterSet();
        RecordingFixture::TearDown();
    }

    // Queues a Shift-JIS text like a frame would, then runs the first pass.
    static void DrawFrame(const std::string& sjis) {
        DrawText(sjis.c_str(), -0.9f, 0.0f, 0.05f, 0.1f, 0, 0xFFFFFFFF, 0xFFFFFFFF, kCursorNone,
                 kJapanese);
        MarkTextQueue();
        FlushGlyphsFirstPass();
    }
    static void EndFrame() { FlushGlyphsSecondPass(); }

    static std::string Kanji(int count) {
        std::string s;
        for (int i = 0; i < count; ++i) {
            int trail = 0x40 + i;
            if (trail >= 0x7F) ++trail; // 0x7F is no trail byte
            s += '\x89';
            s += char(trail);
        }
        return s;
    }

    static const GlyphItem& Glyph(int i) { return TextQueues[0].glyphs[size_t(i)]; }
};

TEST_F(GlyphCacheTest, TenIdenticalNewCharactersAreDrawnOnceIntoOneSlot) {
    std::string ten;
    for (int i = 0; i < 10; ++i) ten += "\x93\xFA"; // one kanji
    int drawn = GlyphCaches.drawnCharacters;
    DrawFrame(ten);
    EXPECT_EQ(GlyphCaches.drawnCharacters, drawn + 1);
    ASSERT_EQ(TextQueues[0].count, 10);
    EXPECT_EQ(TextQueues[0].pending, 0);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(Glyph(i).page, kFirstCachePage);
        EXPECT_EQ(Glyph(i).shape, Glyph(0).shape);
    }
    EXPECT_EQ(CountGlyphCachePages(), 1);
    EXPECT_EQ(GlyphCaches.pages[0].locked, 1);
    EXPECT_EQ(GlyphCaches.pages[0].texture->format, platform::gpu_format::kA8); // alpha only
    EndFrame();
    // The next frame finds it cached: no drawing, nothing pending.
    DrawFrame(ten);
    EXPECT_EQ(GlyphCaches.drawnCharacters, drawn + 1);
    EXPECT_EQ(TextQueues[0].glyphs[0].page, kFirstCachePage);
    EndFrame();
}

TEST_F(GlyphCacheTest, SixtyFiveNewCharactersOpenASecondPage) {
    DrawFrame(Kanji(65));
    EXPECT_EQ(CountGlyphCachePages(), 2);
    EXPECT_EQ(GlyphCaches.pages[0].locked, 64);
    EXPECT_EQ(GlyphCaches.pages[1].locked, 1);
    EXPECT_EQ(Glyph(64).page, kFirstCachePage + 1);
    EXPECT_EQ(Glyph(64).shape, kGlyphCacheSlots);
    EndFrame();
    for (const GlyphCachePage& page : GlyphCaches.pages) EXPECT_EQ(page.locked, 0);
    EXPECT_EQ(GlyphCaches.pages[0].slots[0].age, kSlotLocked - 1);
}

TEST_F(GlyphCacheTest, TheOldestSlotIsReusedAndItsCharacterForgetsIt) {
    std::string first = Kanji(64);
    DrawFrame(first);
    EndFrame();
    const DoubleBytePage& page =
        Charset.doubleBytePages[Charset.codePages[kJapanese].Entry(0x89).shape];
    EXPECT_EQ(page.slot[0x40 - 64], 0);
    DrawFrame("\x93\xFA");
    EXPECT_EQ(CountGlyphCachePages(), 1);
    EXPECT_EQ(Glyph(0).shape, 0);
    EXPECT_EQ(page.slot[0x40 - 64], -1);
    EndFrame();
}

TEST_F(GlyphCacheTest, LookupGivesShapesForWhatCannotBeDrawn) {
    SelectCodePage(kJapanese);
    const CodePageRecord& record = Charset.codePages[kJapanese];
    const CharacterEntry& lead = record.Entry(0x93);
    DoubleBytePage& page = Charset.doubleBytePages[lead.shape];
    page.code[0xFB - 64] = 0xE000; // a private-use character no font has
    page.code[0xFC - 64] = 0;
    struct Case {
        uint8_t trail;
        int shape;
    } cases[] = {
        {63, kShapeLeadByte}, {0xFC, kShapeMissingChar}, {0xFB, kShapeMissingChar}, {0xFA, -1}};
    for (const Case& c : cases) {
        int width = 0, slot = 7;
        float advance = 0;
        EXPECT_EQ(LookupDoubleByteGlyph(lead, c.trail, &width, &advance, &slot), c.shape)
            << int(c.trail);
        if (c.shape < 0) {
            EXPECT_GT(width, 0);
            EXPECT_LE(width, 62);
            EXPECT_FLOAT_EQ(advance, float(width) * 7.0f / float(record.charHeight));
            EXPECT_EQ(slot, -1);
        }
    }
    // The missing character is remembered as missing: never measured again.
    EXPECT_EQ(page.width[0xFB - 64], 255);
    // A lead byte that is no double-byte page draws the lead-byte shape.
    CharacterEntry notAPage = lead;
    notAPage.flags = 0x20;
    int width = 0, slot = 0;
    float advance = 0;
    EXPECT_EQ(LookupDoubleByteGlyph(notAPage, 0xFA, &width, &advance, &slot), kShapeLeadByte);
}

TEST_F(GlyphCacheTest, AConfiguredFaceNotInstalledFallsBackAndIsWrittenBack) {
    std::strcpy(Config.fontNames[0], "No Such Face At All");
    CreateScriptFonts();
    EXPECT_EQ(Charset.codePages[kJapanese].noFont, 0);
    EXPECT_STRNE(Config.fontNames[0], "No Such Face At All");
    EXPECT_NE(Config.fontNames[0][0], 0);
    // The fallback is the best-ranked face, and asking for it by name again
    // chooses it.
    ASSERT_EQ(EnumerateFonts(0), 1);
    EXPECT_STREQ(FontFaces.faces[size_t(FontFaces.chosen)].name, Config.fontNames[0]);
    EXPECT_EQ(FontFaces.chosen, 0);
    FreeFontList();
}

// A face of one width for every character ranks below one whose Latin
// letters have their own widths, whatever order the system lists them in
// (the test set-up installs both faces of WenQuanYi Micro Hei).
TEST_F(GlyphCacheTest, AProportionalFaceIsChosenBeforeAFixedPitchOne) {
    int found = 0;
    for (const platform::FontFaceInfo& f : platform::ListFontFaces(Scripts[0].language)) {
        bool mono = std::strcmp(f.name, "WenQuanYi Micro Hei Mono") == 0;
        if (!mono && std::strcmp(f.name, "WenQuanYi Micro Hei") != 0) continue;
        found |= mono ? 1 : 2;
        EXPECT_EQ(f.monospace, mono) << f.name;
    }
    if (found != 3) GTEST_SKIP() << "WenQuanYi Micro Hei is not installed";
    for (int script = 0; script < kScriptCount; ++script) {
        Config.fontNames[script][0] = 0;
        ASSERT_EQ(EnumerateFonts(script), 1);
        EXPECT_STRNE(FontFaces.faces[size_t(FontFaces.chosen)].name, "WenQuanYi Micro Hei Mono");
        FreeFontList();
    }
}

TEST_F(GlyphCacheTest, ClearingTheCachesDrawsEveryCharacterAgain) {
    DrawFrame("\x93\xFA");
    EndFrame();
    ClearGlyphCaches();
    EXPECT_EQ(CountGlyphCachePages(), 0);
    int drawn = GlyphCaches.drawnCharacters;
    DrawFrame("\x93\xFA");
    EXPECT_EQ(GlyphCaches.drawnCharacters, drawn + 1);
    EndFrame();
}

} // namespace

namespace {

class NameTagTest : public GlyphCacheTest {};

TEST_F(NameTagTest, AMirroredNameTagEndsLeftOfItsStart) {
    EXPECT_GT(DrawNameTagText("^1Name", 1.0f, 2.0f, 5.0f, 0.5f, 1.0f, 0xFFFFFFFF, false, 0), 1.0f);
    EXPECT_LT(DrawNameTagText("^1Name", 1.0f, 2.0f, 5.0f, 0.5f, 1.0f, 0xFFFFFFFF, true, 0), 1.0f);
    EXPECT_EQ(TextQueues[kNameTagQueue].count, 0);
    EXPECT_EQ(TextQueues[0].count, 0); // Latin names need no placeholders
}

TEST_F(NameTagTest, AScriptCharacterShowsFromTheFrameAfterItWasFirstAskedFor) {
    const char* name = "\x93\xFA";
    float end = DrawNameTagText(name, 0.0f, 0.0f, 5.0f, 0.5f, 1.0f, 0xFFFFFFFF, false, kJapanese);
    EXPECT_GT(end, 0.0f);
    ASSERT_EQ(TextQueues[0].count, 1);
    EXPECT_EQ(TextQueues[0].pending, 1);
    MarkTextQueue();
    FlushGlyphsFirstPass();
    // The placeholder has its slot but stays undrawn on the screen.
    EXPECT_EQ(Glyph(0).page, kPendingPage);
    EXPECT_EQ(Glyph(0).shape, 0);
    EndFrame();
    rec->calls.clear();
    DrawNameTagText(name, 0.0f, 0.0f, 5.0f, 0.5f, 1.0f, 0xFFFFFFFF, false, kJapanese);
    EXPECT_EQ(TextQueues[0].pending, 0);
    EXPECT_EQ(GlyphCaches.pages[0].locked, 1);
    EXPECT_EQ(TextQueues[kNameTagQueue].count, 0);
    EXPECT_FALSE(rec->calls.empty());
    MarkTextQueue();
    FlushGlyphsFirstPass();
    EndFrame();
}

} // namespace
