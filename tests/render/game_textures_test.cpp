/*
 * Exercises the lookup layer that turns names into materials, textures and pictures, along with
 * screenshot naming and a few small helpers. Most tests write image files into a temporary folder,
 * ask for them by name, then inspect the returned pointers, the texture fields and the captured
 * log lines. The results live in globals such as Builtins, BackgroundPicture, MaterialRefs and
 * Config, so the order of steps inside a test matters. The recording device stands in for a real
 * one and can be told to refuse textures.
 */
#include "texture_fixture.h"

#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "core/base/log.h"
#include "platform/files.h"
#include "render/game_textures.h"
#include "render/material.h"
#include "render/screenshot.h"
#include "render/texture.h"

namespace fmt = platform::gpu_format;

namespace {

class GameTexturesTest : public TextureFixture {
protected:
    void TearDown() override {
        // The background picture is held in a global, so it is dropped before the base fixture
        // takes down what it set up.
        SetScreenBackground(nullptr);
        TextureFixture::TearDown();
    }
};

TEST_F(GameTexturesTest, BuiltinTexturesExistAfterCreation) {
    // One byte for each of 16 x 16 texels. Of the leaf images only this one gets a file, so
    // LEAF0ATEST must load quietly while LEAF1ATEST is logged as unopenable.
    dir.Write("data\\pic\\LEAF0ATEST.raw", std::string(16 * 16, '\xFF'));
    ASSERT_TRUE(CreateBuiltinTextures());
    for (const char* name : {"PLAIN~B", "PLAIN~G", "PLAIN~W"}) {
        Texture* t = TexFind(name);
        ASSERT_NE(t, nullptr) << name;
        EXPECT_NE(t->device, 0u) << name;
        EXPECT_EQ(t->width, 16u) << name;
    }
    ASSERT_NE(Builtins.whitePlain, nullptr);
    // Found by its lower-case name: texture lookup ignores case, as the special names below do.
    EXPECT_EQ(Builtins.whitePlain->texture, TexFind("plain~w"));
    EXPECT_EQ(Builtins.reflectivePlain->texture2, TexFind("PLAIN~B"));
    EXPECT_EQ(Builtins.mirror->texture->width, 512u);
    EXPECT_TRUE(Builtins.mirror->texture->renderTarget);
    EXPECT_EQ(Builtins.clocks->texture->format, fmt::kR5G6B5);
    EXPECT_NE(Builtins.leaf[0]->texture->device, 0u);
    EXPECT_EQ(Builtins.leaf[0]->texture->alphaRef, 128);
    EXPECT_FALSE(Logged("Can't open : LEAF0ATEST"));
    EXPECT_TRUE(Logged("Can't open : LEAF1ATEST"));
    EXPECT_TRUE(Logged("Can't open : SMLBALPHA"));
    EXPECT_EQ(FindSpecialTexture("S_MIRR", false), Builtins.mirror);
    EXPECT_EQ(FindSpecialTexture("s_clock_f3", false), Builtins.clocks);
    EXPECT_EQ(FindSpecialTexture("s_other", true), nullptr);
    EXPECT_EQ(GetTexture("s_sky"), DefaultMaterial());
}

TEST_F(GameTexturesTest, ScreenBackgroundIsKeptForTheSameNameInAnyCase) {
    dir.Write("data\\pic\\bkg_entry.jpg", Bytes(GradientJpeg(32, 16)));
    SetScreenBackground("entry");
    ASSERT_NE(BackgroundPicture, nullptr);
    Material* picture = BackgroundPicture;
    EXPECT_EQ(picture->texture->mipLevels, 1);
    SetScreenBackground("ENTRY");
    // Comparing pointers shows that the existing material was kept, not replaced by an equal one.
    EXPECT_EQ(BackgroundPicture, picture);
    SetScreenBackground("options");
    EXPECT_EQ(BackgroundPicture, nullptr) << "no file, no picture";
    EXPECT_STREQ(ScreenBackgroundName(), "options");
    EXPECT_FALSE(Logged("options"));
    EXPECT_EQ(TexFind("bkg_entry.jpg"), nullptr) << "the old picture's texture is freed";
}

// A picture whose file is damaged is left out as a missing one is (a black
// background, an empty picture slot, not a white quad), and its failure is
// said once however often it is asked for; a missing picture is not said.
TEST_F(GameTexturesTest, ADamagedPictureIsLeftOutAsAMissingOneAndSaidOnce) {
    // Starts with the JPEG signature, so the file opens and looks like a picture but cannot be
    // decoded.
    const std::string damaged = "\xFF\xD8\xFF\xE0 not a picture";
    dir.Write("data\\pic\\bkg_entry.jpg", damaged);
    dir.Write("data\\pic\\x_KPN.jpg", damaged);
    dir.Write("data\\pic\\x_DH4.jpg", Bytes(GradientJpeg(32, 16)));
    SetScreenBackground("entry");
    EXPECT_EQ(BackgroundPicture, nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(GetPicture("x_KPN.jpg"), nullptr);
        EXPECT_EQ(GetPicture("x_ABC.jpg"), nullptr);
        LoadBackgroundPicture();
        EXPECT_EQ(BackgroundPicture, nullptr);
    }
    // The background is tried four times, once on being set and three times in the loop, and
    // x_KPN.jpg three times; each may leave one log line.
    int entry = 0, kpn = 0;
    for (const std::string& line : messages.lines) {
        entry += line.find("bkg_entry.jpg") != std::string::npos;
        kpn += line.find("x_KPN.jpg") != std::string::npos;
    }
    EXPECT_EQ(entry, 1);
    EXPECT_EQ(kpn, 1);
    EXPECT_FALSE(Logged("x_ABC"));
    Material* colour = GetPicture("x_DH4.jpg");
    // No .jbw file was written: the grey form is made from x_DH4.jpg and must get a texture of its
    // own.
    Material* grey = GetPicture("x_DH4.jbw");
    ASSERT_NE(colour, nullptr);
    ASSERT_NE(grey, nullptr);
    EXPECT_NE(colour->texture, grey->texture);
    EXPECT_NE(grey->texture->device, 0u);
}

TEST_F(GameTexturesTest, ReportNamesTheReason) {
    // Five bytes are not a whole number of three-byte texels.
    dir.Write("data\\pic\\Odd.raw", std::string(5, 'x'));
    // A limit of 1 lets a tiny image count as too big.
    TexLoad.maxRawSide = 1;
    dir.Write("data\\pic\\Large.raw", RawColour(4, 0, 0, 0));
    GetTexture("Odd");
    GetTexture("Large");
    GetTexture("Absent");
    EXPECT_TRUE(Logged("Invalid : Odd"));
    EXPECT_TRUE(Logged("Too big : Large"));
    EXPECT_TRUE(Logged("Can't open : Absent"));
}

TEST_F(GameTexturesTest, MaterialRefsAndSkinBudget) {
    Material m[kMaxMaterialRefs + 1];
    EXPECT_EQ(RegisterMaterialRef(&m[0]), 0);
    EXPECT_EQ(RegisterMaterialRef(&m[1]), 1);
    // Registering a material again returns its existing index and uses no new slot; this still
    // works below when the list is full.
    EXPECT_EQ(RegisterMaterialRef(&m[0]), 0);
    for (int i = 2; i < kMaxMaterialRefs; ++i) EXPECT_EQ(RegisterMaterialRef(&m[i]), i);
    EXPECT_EQ(RegisterMaterialRef(&m[kMaxMaterialRefs]), -1) << "a full list: no index";
    EXPECT_EQ(MaterialRefs.count, kMaxMaterialRefs);
    EXPECT_EQ(RegisterMaterialRef(&m[kMaxMaterialRefs - 1]), kMaxMaterialRefs - 1);
    // The list holds pointers into the local array, so it is emptied before the array goes away.
    MaterialRefs = MaterialRefList{};
    // Both values fit 2n + 8: 2 x 4 + 8 = 16 and 2 x 30 + 8 = 68.
    EXPECT_EQ(SkinBudget(4), 16);
    EXPECT_EQ(SkinBudget(30), 68);
}

TEST_F(GameTexturesTest, ScreenshotGetsTheNextAutomaticName) {
    Config.nextShot = 7;
    Timing.screenshotRequest = true;
    SaveScreenshot();
    EXPECT_FALSE(Timing.screenshotRequest);
    EXPECT_EQ(Config.nextShot, 8);
    std::vector<uint8_t> bmp;
    ASSERT_TRUE(platform::ReadWholeFile("data\\shots\\tvn_00000007.bmp", bmp));
    // 54 bytes are the two BMP headers, 14 + 40.
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    uint32_t width = rec->params.width, height = rec->params.height;
    // BMP rows are padded to a multiple of four bytes: a width of 5 gives 15 bytes, stored as 16.
    EXPECT_EQ(bmp.size(), 54 + ((width * 3 + 3) & ~3u) * height);

    TelvexScreenshot.client = 2;
    // Taken from data\shots, this name would lead to data\cfg.bmp, the path checked below. A
    // supplied name uses up no number, so the counter stays at 8.
    strcpy(TelvexScreenshot.name, "..\\cfg");
    SaveScreenshot();
    EXPECT_FALSE(platform::FileExists("data\\cfg.bmp")) << "an outside name stays in its folder";
    EXPECT_EQ(Config.nextShot, 8);

    TelvexScreenshot.client = 2;
    // With no name supplied, the automatic one is used and written back into the request, and the
    // counter moves on.
    TelvexScreenshot.name[0] = 0;
    SaveScreenshot();
    EXPECT_STREQ(TelvexScreenshot.name, "tvn_00000008");
    EXPECT_EQ(Config.nextShot, 9);
    EXPECT_TRUE(platform::FileExists("data\\shots\\tvn_00000008.bmp"));
}

TEST(ListScale, RowsAboveThirtyEightShrink) {
    EXPECT_FLOAT_EQ(ListScaleFactor(38), 1.0f);
    // 38 / 76 = 0.5.
    EXPECT_FLOAT_EQ(ListScaleFactor(76), 0.5f);
}

// The mirror and clocks materials keep their render-target textures when
// re-creating them after a reset fails; a later reset tries again.
TEST_F(GameTexturesTest, AFailedReCreationKeepsTheRenderTargetsForTheNextReset) {
    ASSERT_TRUE(CreateBuiltinTextures());
    Texture* mirror = Builtins.mirror->texture;
    Texture* clocks = Builtins.clocks->texture;
    TexReleaseVolatile();
    rec->failTextures = true;
    EXPECT_NE(TexRecreateVolatile(), 0);
    rec->failTextures = false;
    // The materials hold plain pointers to these entries, so a failed re-creation must leave the
    // same objects registered, with device 0 marking that there is nothing to draw with yet.
    EXPECT_EQ(TexFind("MIRROR~T"), mirror);
    EXPECT_EQ(TexFind("CLOCKS~T"), clocks);
    EXPECT_EQ(Builtins.mirror->texture->width, 512u);
    EXPECT_EQ(mirror->device, 0u);
    EXPECT_EQ(TexRecreateVolatile(), 0);
    EXPECT_NE(mirror->device, 0u);
    EXPECT_NE(clocks->device, 0u);
    EXPECT_TRUE(mirror->renderTarget);
    // R5G6B5 takes two bytes a texel.
    EXPECT_EQ(TexMemorySize(clocks), 256u * 256u * 2u);
}

// A plain TEST, outside the fixture, so this test starts no device before the lookups.
TEST(GameTexturesWithoutGraphics, LookupsGiveNoMaterial) {
    bool sky = false;
    EXPECT_EQ(GetTexturePurging("wheel", 1, false, 0, &sky), nullptr);
    EXPECT_EQ(GetTexturePurging("", 0, false, 0, &sky), nullptr);
    EXPECT_FALSE(sky);
}

} // namespace
