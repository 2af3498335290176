/*
 * Drives texture loading from files and from memory through the lookup calls, then checks the
 * record, the recorded device calls and the files left on disk. Fixture tests write small pictures
 * into a temporary folder, set the shared TexLoad and Config fields, and call TexGet,
 * TexLoadByKind or TexLoadFile. Those fields steer the next load, so a test that needs another
 * mode sets it first and often puts it back before the next lookup. TexFreeAll(true) drops the
 * records between steps, which forces the following lookup back to disk. The plain TEST cases
 * exercise the decoders, the block encoder, the DDS reader and the name rules without the fixture.
 */
#include "texture_fixture.h"

#include "core/base/config.h"
#include "core/base/log.h"
#include "platform/files.h"
#include "render/game_textures.h"
#include "render/image.h"
#include "render/material.h"
#include "render/skin_files.h"
#include "render/texture.h"
#include "support/threads.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fmt = platform::gpu_format;

namespace {

using TextureTest = TextureFixture;

// The file is written once, so equal pointers for "grass", "GRASS" and "Grass" show that one
// record serves every spelling. The second argument raises the record's detail class from 1 to 2,
// and the later request for 0 leaves it at 2.
TEST_F(TextureTest, ATextureIsFoundByNameInAnyLetterCase) {
    dir.Write("data\\pic\\Grass.raw", RawColour(4, 10, 20, 30));
    Texture* t = TexGet("grass", 1);
    ASSERT_NE(t, FallbackTexture());
    EXPECT_NE(t->device, 0u);
    EXPECT_EQ(t->width, 4u);
    EXPECT_EQ(t->format, fmt::kR5G6B5);
    EXPECT_EQ(t->averageColour[0], 10);
    EXPECT_EQ(t->averageColour[2], 30);
    EXPECT_EQ(TexGet("GRASS", 2), t);
    EXPECT_EQ(t->detailClass, 2);
    EXPECT_EQ(TexGet("Grass", 0), t);
    EXPECT_EQ(t->detailClass, 2) << "a class is never lowered";
    EXPECT_EQ(TexFind("gRaSs"), t);
}

// A raw file has no header, so its side comes from the byte count: 49152 / 3 = 16384 = 128 x 128.
// One byte more fits no square and sets error state 1, as does an empty file. A side of 512
// against a limit of 256 is a proper square but sets error state 2.
TEST_F(TextureTest, RawImageSizeGivesTheSideOrTheError) {
    struct Case {
        const char* name;
        size_t bytes;
        int maxSide;
        int result;
        int errorState;
        uint32_t side;
    } cases[] = {
        {"Exact", 49152, 0, 0, 0, 128},
        {"OneMore", 49153, 0, -1, 1, 0},
        {"Single", 3, 0, 0, 0, 1},
        {"Empty", 0, 0, -1, 1, 0},
        {"Wide", 512 * 512 * 3, 256, -1, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write(std::string("data\\pic\\") + c.name + ".raw", std::string(c.bytes, '\x40'));
        // A limit of 0 means no limit: the 128 pixel picture loads under it.
        TexLoad.maxRawSide = c.maxSide;
        Texture* t = nullptr;
        EXPECT_EQ(TexLoadByKind(c.name, &t, 0), c.result);
        EXPECT_EQ(TexLoad.errorState, c.errorState);
        if (c.result == 0) {
            EXPECT_EQ(t->width, c.side);
            EXPECT_EQ(t->height, c.side);
        } else {
            EXPECT_EQ(t, FallbackTexture());
            // The caller gets the shared fallback while the failed name keeps its own record with
            // device 0, so the two must not be confused.
            Texture* record = TexFind(c.name);
            ASSERT_NE(record, nullptr) << "a failed load keeps its record";
            EXPECT_EQ(record->device, 0u);
        }
    }
}

// Ten bytes make no whole number of three-byte pixels, so the load fails. The second lookup finds
// the record kept by the first, and must still hand out the fallback rather than that record
// without a device texture.
TEST_F(TextureTest, AFailedLoadGivesTheFallbackAtEveryLookup) {
    dir.Write("data\\pic\\Broken.raw", std::string(10, '\x40'));
    for (int lookup = 0; lookup < 2; ++lookup) {
        SCOPED_TRACE(lookup);
        EXPECT_EQ(TexGet("Broken", 1), FallbackTexture());
    }
    // A good picture after the failures shows that the error does not stick to later loads.
    dir.Write("data\\pic\\Good.raw", RawColour(4, 1, 2, 3));
    Texture* good = TexGet("Good", 1);
    ASSERT_NE(good, FallbackTexture());
    EXPECT_EQ(TexGet("good", 1), good);
}

// A bare name gets the folder and extension of the current kind, while a name that already ends in
// .jpg keeps its extension. Kind 4 moves the search to the training folder and makes the bare name
// a .jpg.
TEST_F(TextureTest, PathByKindAndName) {
    dir.Write("data\\pic\\Sign.raw", RawColour(2, 1, 2, 3));
    dir.Write("data\\pic\\bkg_x.jpg", Bytes(GradientJpeg(16, 16)));
    dir.Write("data\\training\\lesson.jpg", Bytes(GradientJpeg(8, 8)));
    Texture* t = nullptr;
    EXPECT_EQ(TexLoadByKind("Sign", &t, 0), 0);
    EXPECT_STREQ(t->path, "data\\pic\\Sign.raw");
    EXPECT_EQ(TexLoadByKind("bkg_x.jpg", &t, 0), 0);
    EXPECT_STREQ(t->path, "data\\pic\\bkg_x.jpg");
    TexLoad.kind = 4;
    EXPECT_EQ(TexLoadByKind("lesson", &t, 0), 0);
    EXPECT_STREQ(t->path, "data\\training\\lesson.jpg");
    EXPECT_EQ(TexLoadByKind("..\\cfg", &t, 0), -1) << "a name must not leave its folder";
    EXPECT_EQ(TexLoadByKind("c:cfg", &t, 0), -1);
    // A refused name is turned away before a record is made, unlike a failed load, which leaves
    // one behind.
    EXPECT_EQ(TexFind("..\\cfg"), nullptr);
}

// The ATEST ending selects the alpha test, seen here as DXT1 with a reference of 128. The second
// load must arrive at the same reference from the copy, with no raw file to consult.
TEST_F(TextureTest, FirstRawLoadWritesTheDdsCopyAndTheNextReadsIt) {
    TexLoad.compression = true;
    dir.Write("data\\pic\\WallATEST.raw", std::string(8 * 8, '\xFF'));
    Texture* t = TexGet("WallATEST", 1);
    EXPECT_EQ(t->format, fmt::kDxt1);
    EXPECT_EQ(t->alphaRef, 128);
    EXPECT_TRUE(platform::FileExists("data\\dds\\WallATEST.dds")) << "the folder is made";
    TexFreeAll(true);
    // With the image gone and the records freed, the DDS copy is the only source left, so a
    // successful lookup proves that it was read.
    ASSERT_TRUE(platform::RemoveFile("data\\pic\\WallATEST.raw"));
    rec->calls.clear();
    t = TexGet("WallATEST", 1);
    ASSERT_NE(t, FallbackTexture());
    EXPECT_EQ(t->format, fmt::kDxt1);
    EXPECT_EQ(t->alphaRef, 128);
    EXPECT_EQ(rec->Count("CreateTexture"), 1) << "read straight from the copy";
}

// A copy older than its image is made again from the image; one written in
// the image's minute or later is read as it is.
TEST_F(TextureTest, ADdsCopyOlderThanItsImageIsMadeAgain) {
    TexLoad.compression = true;
    struct Case {
        // The value is added to the present time, so -5 stamps the copy five minutes before the
        // image just written, and 5 stamps it after.
        int copyAgeMinutes;
        bool fromImage;
    } cases[] = {{-5, true}, {0, false}, {5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.copyAgeMinutes);
        dir.Write("data\\pic\\Fence.raw", RawColour(8, 10, 20, 30));
        ASSERT_NE(TexGet("Fence", 1), FallbackTexture());
        TexFreeAll(true);
        // Red changes from 10 to 200 while the copy still holds the old picture, so an average of
        // 200 can only come from the image.
        dir.Write("data\\pic\\Fence.raw", RawColour(8, 200, 20, 30));
        const auto now = std::filesystem::file_time_type::clock::now();
        std::filesystem::last_write_time("data/dds/Fence.dds",
                                         now + std::chrono::minutes(c.copyAgeMinutes));
        rec->calls.clear();
        Texture* t = TexGet("Fence", 1);
        ASSERT_NE(t, FallbackTexture());
        EXPECT_EQ(t->format, fmt::kDxt1);
        if (c.fromImage) {
            EXPECT_EQ(t->averageColour[0], 200) << "the changed image";
        } else {
            EXPECT_EQ(rec->Count("CreateTexture"), 1) << "read straight from the copy";
        }
        TexFreeAll(true);
        // Each case must start without a copy. One left over with a late stamp could be read in
        // place of the newly written image.
        ASSERT_TRUE(platform::RemoveFile("data\\dds\\Fence.dds"));
    }
}

// Reads the file back with ReadDds to look at the stored levels themselves, then loads it through
// TexGet to see that the record reports the same five.
TEST_F(TextureTest, TheDdsCopyHoldsTheWholeChainSoLaterLoadsEncodeNothing) {
    TexLoad.compression = true;
    dir.Write("data\\pic\\Wall.raw", RawColour(16, 10, 20, 30));
    ASSERT_NE(TexGet("Wall", 1), FallbackTexture());
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(platform::ReadWholeFile("data\\dds\\Wall.dds", bytes));
    LevelImage copy;
    ASSERT_TRUE(ReadDds(bytes.data(), bytes.size(), copy));
    EXPECT_EQ(copy.levels.size(), 5u) << "16, 8, 4, 2 and 1 pixels";
    TexFreeAll(true);
    Texture* t = TexGet("Wall", 1);
    EXPECT_EQ(t->mipLevels, 5);
    EXPECT_EQ(t->format, fmt::kDxt1);
}

// Only pictures above a certain size are halved: 64 becomes 32, while 16 stays as it is.
TEST_F(TextureTest, HalfResolutionHalvesRawImagesWithoutTheCache) {
    Config.halfTexRes = 1;
    dir.Write("data\\pic\\Big.raw", RawColour(64, 9, 9, 9));
    dir.Write("data\\pic\\Small.raw", RawColour(16, 9, 9, 9));
    EXPECT_EQ(TexGet("Big", 1)->width, 32u);
    EXPECT_EQ(TexGet("Small", 1)->width, 16u);
}

// After "Half Tex Res" changes, the ".raw" pictures are loaded again into
// the same records at their new size; a picture made from pixels in memory
// and one whose file has gone keep what they have.
TEST_F(TextureTest, ReloadedPicturesTakeTheNewSizeInTheirOwnRecords) {
    dir.Write("data\\pic\\Big.raw", RawColour(64, 9, 9, 9));
    dir.Write("data\\pic\\Gone.raw", RawColour(32, 9, 9, 9));
    Texture* big = TexGet("Big", 1);
    Texture* gone = TexGet("Gone", 1);
    // Four bytes a pixel: 16 x 16 x 4 = 1024 bytes. The loader is given a bare pointer to them, so
    // the vector has to live until the load is done.
    std::vector<uint8_t> pixels(16 * 16 * 4, 200);
    TexLoad.preloaded = pixels.data();
    TexLoad.preloadedSide = 16;
    Texture* plate = nullptr;
    // No PLATE~1.raw is ever written, so this load can succeed only from the pixels in memory.
    ASSERT_EQ(TexLoadFile("PLATE~1", "PLATE~1.raw", &plate, 1, 0), 0);
    // Cleared at once, because the fields are shared and a later load would otherwise see these
    // pixels too.
    TexLoad.preloaded = nullptr;
    TexLoad.preloadedSide = 0;
    ASSERT_TRUE(platform::RemoveFile("data\\pic\\Gone.raw"));
    // The handles are kept to show that a picture which cannot be read again holds on to its old
    // device texture, rather than losing it before the new one is ready.
    const platform::GpuHandle goneDevice = gone->device, plateDevice = plate->device;
    ASSERT_EQ(big->width, 64u);

    Config.halfTexRes = 1;
    EXPECT_EQ(TexReloadFiles(false, true), 0) << "skins only: no picture";
    // The result counts the pictures really loaded again. Big is the only one of the three whose
    // file is still there.
    EXPECT_EQ(TexReloadFiles(true, false), 1);
    EXPECT_EQ(TexFind("Big"), big);
    EXPECT_EQ(big->width, 32u);
    EXPECT_NE(big->device, 0u);
    EXPECT_EQ(gone->device, goneDevice);
    EXPECT_EQ(gone->width, 32u);
    EXPECT_EQ(plate->device, plateDevice);
    EXPECT_EQ(plate->width, 16u);
    Config.halfTexRes = 0;
    // Going back to 64 pixels needs the file, since the record held just 32 by then. Gone is again
    // left out of the count.
    EXPECT_EQ(TexReloadFiles(true, false), 1);
    EXPECT_EQ(big->width, 64u);
}

// A local skin follows "Local Skins DDS": its compressed copy while it is
// on, its painted JPEG while it is off; a skin already drawn from the file
// the setting asks for is not loaded again.
TEST_F(TextureTest, ReloadedSkinsFollowTheLocalSkinSetting) {
    dir.Write("data\\skins\\KPN_Red.jpg", Bytes(GradientJpeg(64, 32)));
    ASSERT_EQ(ConvertSkin("KPN_Red"), 1);
    Config.localSkinsDds = 0;
    // Kind 1 sends this one lookup to the skins folder. It goes back to 0 straight after, so that
    // the reloads below do not depend on it being set.
    TexLoad.kind = 1;
    Texture* skin = TexGet("KPN_Red", 0);
    TexLoad.kind = 0;
    ASSERT_NE(skin, FallbackTexture());
    EXPECT_STREQ(skin->path, "data\\skins\\KPN_Red.jpg");
    EXPECT_EQ(skin->format, fmt::kR5G6B5);
    // The record's path already names the JPEG that the setting asks for, so nothing is loaded and
    // the count is 0.
    EXPECT_EQ(TexReloadFiles(false, true), 0);

    Config.localSkinsDds = 1;
    EXPECT_EQ(TexReloadFiles(true, false), 0) << "pictures only: no skin";
    EXPECT_EQ(TexReloadFiles(false, true), 1);
    EXPECT_EQ(TexFind("KPN_Red"), skin);
    EXPECT_STREQ(skin->path, "data\\skins_dds\\KPN_Red.dds");
    EXPECT_EQ(skin->format, fmt::kDxt1);
    // The longer side sets the chain: 64, 32, 16, 8, 4, 2 and 1 make seven levels.
    EXPECT_EQ(skin->mipLevels, 7);
    Config.localSkinsDds = 0;
    EXPECT_EQ(TexReloadFiles(false, true), 1);
    EXPECT_STREQ(skin->path, "data\\skins\\KPN_Red.jpg");
    EXPECT_EQ(skin->format, fmt::kR5G6B5);
    Config.localSkinsDds = 1;
}

// The target path ends in .dds but the bytes are a JPEG held in memory: they are decoded,
// stretched from 40 x 24 to 64 x 32, compressed and written to that path. The second half loads
// the written file by name.
TEST_F(TextureTest, JpegImageInMemoryBecomesADdsSkinThatLoadsAgain) {
    std::vector<uint8_t> jpeg = GradientJpeg(40, 24);
    TexLoad.memoryImage = jpeg.data();
    TexLoad.memoryImageSize = jpeg.size();
    Texture* t = nullptr;
    ASSERT_EQ(TexLoadFile("XRG_Red", "data\\skins_dds\\XRG_Red.dds", &t, 1, 0), 0);
    EXPECT_EQ(t->width, 64u) << "stretched to powers of two";
    EXPECT_EQ(t->height, 32u);
    EXPECT_EQ(t->format, fmt::kDxt1);
    EXPECT_EQ(t->mipLevels, 7);
    EXPECT_TRUE(platform::FileExists("data\\skins_dds\\XRG_Red.dds"));
    // The pointer must be cleared before the lookup below, which is meant to read the file and not
    // the memory image.
    TexLoad.memoryImage = nullptr;
    TexLoad.memoryImageSize = 0;

    TexFreeAll(true);
    TexLoad.kind = 1;
    TexLoad.compression = true;
    Texture* skin = TexGet("XRG_Red", 1);
    ASSERT_NE(skin, FallbackTexture());
    EXPECT_EQ(skin->width, 64u);
    EXPECT_EQ(skin->format, fmt::kDxt1);
    EXPECT_EQ(skin->id, 1);
}

// Half a JPEG keeps a valid start and fails during decoding. GetTexture still returns a material,
// carrying the fallback texture, so callers have something to draw with, and the failure shows in
// the log.
TEST_F(TextureTest, CorruptJpegGivesTheFailureMessageLine) {
    std::vector<uint8_t> jpeg = GradientJpeg(32, 32);
    jpeg.resize(jpeg.size() / 2);
    dir.Write("data\\pic\\bkg_broken.jpg", Bytes(jpeg));
    Material* m = GetTexture("bkg_broken.jpg");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->texture, FallbackTexture());
    EXPECT_TRUE(Logged("Can't open : bkg_broken.jpg"));
}

TEST(JpegDecode, BadFilesFailWithoutExiting) {
    std::vector<uint8_t> good = GradientJpeg(16, 8);
    RgbaImage image;
    // The good decode comes first so that the image holds pixels. Each bad input must then empty
    // it as well as return false.
    ASSERT_TRUE(DecodeJpeg(good.data(), good.size(), image));
    EXPECT_EQ(image.width, 16u);
    EXPECT_EQ(image.height, 8u);
    std::vector<uint8_t> garbage(300);
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = uint8_t(i * 37);
    std::vector<uint8_t> flipped = good;
    // Damage starts a third of the way in and hits every seventh byte. The last two bytes, the
    // JPEG end marker, stay intact, so the fault lies in the middle and not in a missing end.
    for (size_t i = good.size() / 3; i < good.size() - 2; i += 7) flipped[i] ^= 0x5A;
    // A well-formed JPEG whose only fault is a width four pixels over the limit.
    std::vector<uint8_t> oversized = GradientJpeg(int(kMaxImageSide) + 4, 8);
    for (const auto& bad :
         {std::vector<uint8_t>{}, std::vector<uint8_t>(good.begin(), good.begin() + 20), garbage,
          flipped, oversized}) {
        EXPECT_FALSE(DecodeJpeg(bad.data(), bad.size(), image));
        EXPECT_TRUE(image.pixels.empty());
    }
}

// Red grows along x and green along y, with blue fixed at 90. The left quarter is fully
// transparent: at side 64 that is 16 columns, exactly four blocks, so no 4 x 4 block mixes both
// alpha values.
RgbaImage Gradient(uint32_t side) {
    RgbaImage image;
    image.width = image.height = side;
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            uint8_t a = x < side / 4 ? 0 : 255;
            image.pixels.insert(image.pixels.end(),
                                {uint8_t(x * 255 / side), uint8_t(y * 255 / side), 90, a});
        }
    }
    return image;
}

TEST(DxtBlocks, RoundTripStaysWithinToleranceOnTheCallingThread) {
    RgbaImage image = Gradient(64);
    // Counted before the first conversion, so that a thread left running by the encoder shows up
    // at the end.
    int threads = ThreadCount();
    for (uint32_t format : {fmt::kDxt1, fmt::kDxt3}) {
        std::vector<uint8_t> blocks = EncodePixels(image.pixels.data(), 64, 64, format);
        // 64 x 64 pixels are 16 x 16 = 256 blocks, at 8 bytes each for DXT1 and 16 for DXT3.
        ASSERT_EQ(blocks.size(), format == fmt::kDxt1 ? 2048u : 4096u);
        std::vector<uint8_t> back;
        ASSERT_TRUE(DecodePixels(blocks.data(), blocks.size(), format, 64, 64, back));
        int worst = 0;
        for (size_t i = 0; i < back.size(); i += 4) {
            // Alpha must match exactly, since 0 and 255 are the only values used and both formats
            // can store them. Colours are lossy and get a tolerance.
            EXPECT_EQ(back[i + 3], image.pixels[i + 3]) << "alpha of pixel " << i / 4;
            if (image.pixels[i + 3] == 0) continue; // colour of a transparent DXT1 pixel is black
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(back[i + c] - image.pixels[i + c]));
        }
        EXPECT_LE(worst, 12) << "format " << format;
    }
    // No worker pool is left behind to spin or to outlive the conversion.
    EXPECT_EQ(ThreadCount(), threads);
}

TEST(DdsFiles, WriteAndReadBackAndRefuseBadOnes) {
    RgbaImage image = Gradient(8);
    // A level count of 0 asks for the full chain: 8, 4, 2 and 1 pixels.
    LevelImage levels = BuildLevels(image, fmt::kDxt1, 0);
    ASSERT_EQ(levels.levels.size(), 4u);
    std::vector<uint8_t> file = WriteDds(levels);
    LevelImage back;
    ASSERT_TRUE(ReadDds(file.data(), file.size(), back));
    EXPECT_EQ(back.format, fmt::kDxt1);
    EXPECT_EQ(back.levels, levels.levels);

    LevelImage plain = BuildLevels(image, fmt::kA4R4G4B4, 1);
    std::vector<uint8_t> plainFile = WriteDds(plain);
    ASSERT_TRUE(ReadDds(plainFile.data(), plainFile.size(), back));
    EXPECT_EQ(back.format, fmt::kA4R4G4B4);

    // One byte short is enough to refuse the file, as the last level would then be incomplete.
    std::vector<uint8_t> truncated(file.begin(), file.end() - 1);
    EXPECT_FALSE(ReadDds(truncated.data(), truncated.size(), back));
    std::vector<uint8_t> huge = file;
    // The header is little-endian, so bytes 0x00, 0x40 read as 0x4000.
    huge[16] = 0, huge[17] = 0x40; // width 16384
    EXPECT_FALSE(ReadDds(huge.data(), huge.size(), back));
    std::vector<uint8_t> tooManyLevels = file;
    // Byte 28 is the low byte of the level count. An 8 pixel picture has at most four levels, so
    // nine cannot be right.
    tooManyLevels[28] = 9;
    EXPECT_FALSE(ReadDds(tooManyLevels.data(), tooManyLevels.size(), back));
}

// BoxHalve works in place, leaving each averaged 2 x 2 group at the start of the buffer. With no
// alpha to weigh by it falls back to a plain mean: 100 / 4 = 25, 200 / 4 = 50, 40 / 4 = 10.
TEST(RawImages, BoxHalveAndSuffixes) {
    // Four transparent pixels: colours averaged, alpha 0.
    uint8_t clear[16] = {0, 0, 0, 0, 100, 0, 0, 0, 0, 200, 0, 0, 0, 0, 40, 0};
    BoxHalve(clear, 2, kRawAlpha4);
    EXPECT_EQ(clear[0], 25);
    EXPECT_EQ(clear[1], 50);
    EXPECT_EQ(clear[2], 10);
    EXPECT_EQ(clear[3], 0);
    // Colours weighted by alpha.
    uint8_t weighted[16] = {200, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    BoxHalve(weighted, 2, kRawAlpha4);
    // The one opaque pixel carries all the weight, so red stays 200 where a plain mean would give
    // 50. Alpha itself is a plain mean cut to a whole number: 255 / 4 = 63.
    EXPECT_EQ(weighted[0], 200);
    EXPECT_EQ(weighted[3], 63);

    struct Case {
        const char* path;
        int kind;
        bool alphaTest;
        int levels;
        // The length left once the ending and extension are taken off: "data\\pic\\" is 9
        // characters and "tree" 4, giving 13 with or without a suffix. The lower-case alp15 shows
        // that letter case does not matter.
        size_t length;
    } cases[] = {
        {"data\\pic\\tree.raw", kRawOpaque, false, 0, 13},
        {"data\\pic\\treeATEST.raw", kRawAlpha1, true, 0, 13},
        {"data\\pic\\treealp15.RAW", kRawAlpha1, false, 0, 13},
        {"LOGOALPHA.raw", kRawAlpha4, false, 0, 4},
        {"DISCALP24.raw", kRawAlpha8, false, 1, 4},
        {"GLOWAONLY.raw", kRawAlphaOnly, false, 0, 4},
    };
    for (const Case& c : cases) {
        int kind, levels;
        bool alphaTest;
        EXPECT_EQ(RawSuffixKind(c.path, kind, alphaTest, levels), c.length) << c.path;
        EXPECT_EQ(kind, c.kind) << c.path;
        EXPECT_EQ(alphaTest, c.alphaTest) << c.path;
        EXPECT_EQ(levels, c.levels) << c.path;
    }
}

// Two dots in a row are refused even inside a name, as are both slashes and the colon. Single dots
// pass, because names may carry an extension.
TEST(TextureNames, NamesThatLeaveTheirFolderAreRefused) {
    for (const char* bad : {"..", "a..b", "x/y", "x\\y", "c:x", "\\abs"})
        EXPECT_FALSE(TexNameIsSafe(bad)) << bad;
    for (const char* good : {"XRG_DEFAULT", "bkg_entry.jpg", "a.b.c"})
        EXPECT_TRUE(TexNameIsSafe(good)) << good;
}

// The count turns back one short of the largest 16-bit value, so neither 65535 nor 0 is handed out
// at the wrap.
TEST_F(TextureTest, NextIdWrapsAfter65534) {
    uint16_t id = 0;
    for (int i = 0; i < 65534; ++i) id = TexNextId();
    EXPECT_EQ(id, 65534);
    EXPECT_EQ(TexNextId(), 1);
}

// The key is the name in any letter case together with the flags, so one changed flag makes
// another material on the same texture. MaterialFindByName only looks up and gives null where
// MaterialGet would create.
TEST_F(TextureTest, MaterialsAreSharedByKey) {
    dir.Write("data\\pic\\Kerb.raw", RawColour(2, 1, 1, 1));
    Material* a = MaterialGet("kerb", 0, 0, 1, 0, 1, nullptr);
    EXPECT_EQ(MaterialGet("KERB", 0, 0, 1, 0, 1, nullptr), a);
    Material* doubled = MaterialGet("Kerb", 1, 0, 1, 0, 1, nullptr);
    EXPECT_NE(doubled, a);
    Material* lit = MaterialGet("Kerb", 0, 1, 0, 0, 1, nullptr);
    EXPECT_EQ(MaterialFindByName("kerb", 0, 1, 0, 0, nullptr), lit);
    EXPECT_EQ(MaterialFindByName("nothing", 0, 0, 1, 0, nullptr), nullptr);
    Material* bare = MaterialGet("", 0, 0, 1, 0, 1, nullptr);
    EXPECT_EQ(bare->texture, nullptr);
    EXPECT_EQ(bare, DefaultMaterial());

    Texture* kerb = TexFind("kerb");
    int count = MaterialCount();
    // Each call removes one material that uses the texture. The plain, doubled and additive ones
    // take three calls, and the fourth finds none and returns 0.
    EXPECT_EQ(MaterialDelete(kerb), 1);
    EXPECT_EQ(MaterialDelete(kerb), 1);
    EXPECT_EQ(MaterialDelete(kerb), 1);
    EXPECT_EQ(MaterialDelete(kerb), 0);
    EXPECT_EQ(MaterialCount(), count - 3);

    MaterialFreeAll(true);
    Material* d = DefaultMaterial();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->texture, nullptr);
    // Each flag has its own weight, so a sum of 4 means that preLit alone is set.
    EXPECT_EQ(d->doubledModulation + d->additivePass * 2 + d->preLit * 4 + d->generatedUv * 8, 4);
    EXPECT_EQ(MaterialCount(), 1);
}

// Releasing clears the device handle but keeps the record and its name, so pointers held elsewhere
// stay good across a reset. The size is two bytes for each R5G6B5 pixel: 64 x 64 x 2 = 8192.
TEST_F(TextureTest, RenderTargetsComeBackAfterAReset) {
    Texture* t = nullptr;
    ASSERT_EQ(TexCreate("TARGET~T", 64, 64, fmt::kR5G6B5, &t, true, 1, 1, 0), 0);
    TexReleaseVolatile();
    EXPECT_EQ(t->device, 0u);
    EXPECT_EQ(TexRecreateVolatile(), 0);
    EXPECT_NE(t->device, 0u);
    EXPECT_EQ(TexFind("target~t"), t);
    EXPECT_EQ(TexMemorySize(t), 64u * 64u * 2u);
}

} // namespace
