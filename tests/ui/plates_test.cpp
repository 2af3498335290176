// Number plates: slots shared by text, the 33rd text refused, the group's
// materials behind "s_plate", redrawing only changed groups, and the plate
// text kept to its band and scaled to fit.
#include "core/base/ui_hooks.h"
#include "platform/record/recording_device.h"
#include "render/device.h"
#include "render/game_textures.h"
#include "render/material.h"
#include "render/number_plates.h"
#include "render/span_filler.h"
#include "render/texture.h"
#include "ui/charset.h"
#include "ui/plate_drawing.h"
#include "ui_fixture.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

// The slots, groups and hooks are globals, so they are reset both before and after a test; a slot
// left in use would shift the slot numbers the next test expects.
class PlatesTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        NumberPlates = NumberPlateSet{};
        std::fill(std::begin(PlateSlots), std::end(PlateSlots), PlateSlot{});
        PlateSlotHooks.taken = PlateSlotTaken; // as the program's services fill it
        Ui.messageError = MessageError; // as the program's services fill it
        ASSERT_TRUE(LoadCharacterSet(TVN_RUNTIME_DIR "/data/abc/tvn.abc"));
    }
    void TearDown() override {
        // Only a test that called Device has something to release here. The game textures are
        // forgotten while the device still exists, and the factory is set back so that later tests
        // do not get the recording device.
        if (RenderDev.state == DeviceState::Created) {
            ForgetGameTextures();
            DevRelease();
            DevSetFactory(platform::CreateGlGraphicsDevice);
        }
        NumberPlates = NumberPlateSet{};
        std::fill(std::begin(PlateSlots), std::end(PlateSlots), PlateSlot{});
        PlateSlotHooks = PlateSlotServices{};
        Ui.messageError = nullptr;
        FreeCharacterSet();
    }
    // Creates a device that needs no window or display, for tests that make textures. Call it
    // before asking for a plate material.
    static void Device() {
        DevSetFactory([]() -> std::unique_ptr<platform::GraphicsDevice> {
            return std::make_unique<platform::RecordingDevice>();
        });
        ASSERT_EQ(DevInit(true, -1, 0), 0);
        ASSERT_EQ(DevCreate(nullptr, false, -1), 0);
    }
};

TEST_F(PlatesTest, SlotsAreSharedByTextAndTheThirtyThirdIsRefused) {
    EXPECT_EQ(GetNumberPlate("TVN 1"), 0);
    EXPECT_EQ(GetNumberPlate("TVN 1"), 0);
    // Two requests for one text hold one slot with two uses, so it takes two releases to free it.
    EXPECT_EQ(PlateSlots[0].useCount, 2u);
    // Only the first eight bytes count.
    EXPECT_EQ(GetNumberPlate("ABCDEFGH-1"), 1);
    EXPECT_EQ(FindPlateSlot("ABCDEFGH-2"), 1);
    // Takes the remaining slots 2 to 31 in order, as a new text goes into the lowest free one.
    for (int i = 2; i < 32; ++i) EXPECT_EQ(GetNumberPlate(std::to_string(i).c_str()), i);
    EXPECT_EQ(Messages.count, 0);
    // With all 32 slots taken the caller gets slot 0 and is counted as a user of it, which lifts
    // its count from 2 to 3, and a message reports the refusal.
    EXPECT_EQ(GetNumberPlate("extra"), 0);
    EXPECT_EQ(PlateSlots[0].useCount, 3u);
    ASSERT_EQ(Messages.count, 1);
    EXPECT_STREQ(Messages.current[0].text, "Could not get number plate");

    // A released slot takes the next new text.
    ReleasePlate(5);
    EXPECT_EQ(GetNumberPlate("new"), 5);
    ReleasePlate(5);
    // The count is already 0 here. It is unsigned, so a further decrement would wrap to a huge
    // value and the slot would never look free again.
    ReleasePlate(5);
    ReleasePlate(5);
    EXPECT_EQ(PlateSlots[5].useCount, 0u);
}

TEST_F(PlatesTest, GroupsHaveTheirOwnTexturesAndRedrawOnlyWhenChanged) {
    Device();
    int a = GetNumberPlate("AAA");
    int b = GetNumberPlate("AAA");
    int c = GetNumberPlate("BBB");
    // These take slots 2, 3 and 4. A group holds four slots, so slot 4 already opens the second
    // group and "EEE" lands in slot 5, where 5 / 4 = 1.
    for (int i = 0; i < 3; ++i) GetNumberPlate(std::string("C").append(std::to_string(i)).c_str());
    int e = GetNumberPlate("EEE"); // slot 5: the second group
    EXPECT_EQ(a, b);
    Material* plate0 = PlateMaterial(0, false);
    Material* plate1 = PlateMaterial(1, false);
    ASSERT_NE(plate0, nullptr);
    ASSERT_NE(plate1, nullptr);
    EXPECT_NE(plate0, plate1);
    EXPECT_NE(plate0->texture, plate1->texture);
    EXPECT_NE(PlateMaterial(0, true), plate0);
    // The fourth argument picks the group: "BBB" is in slot 1, and 1 / 4 = 0 gives the first
    // group's material.
    EXPECT_EQ(GetTexturePurging("s_plate", 1, false, c / 4, nullptr), plate0);
    // The name matches whatever its case, and the "_ATEST" ending picks the material that
    // PlateMaterial returns for true.
    EXPECT_EQ(GetTexturePurging("S_PLATE_ATEST", 1, false, e / 4, nullptr), PlateMaterial(1, true));

    RenderNumberPlates();
    EXPECT_FALSE(NumberPlates.groups[0].dirty);
    EXPECT_FALSE(NumberPlates.groups[1].dirty);
    ASSERT_NE(plate0->texture, nullptr);
    EXPECT_EQ(plate0->texture->width, 128u);
    Texture* drawn = plate0->texture;
    RenderNumberPlates(); // nothing changed: nothing drawn again
    EXPECT_EQ(plate0->texture, drawn);
    GetNumberPlate("AAA"); // a text already held changes nothing
    EXPECT_FALSE(NumberPlates.groups[0].dirty);
}

// The ink columns of one band of a canvas.
void InkColumns(const uint16_t* canvas, int band, int& left, int& right, int& outside) {
    // Start values for an empty band: right - left is then -513, which fails the minimum width
    // instead of passing as narrow text.
    left = 512;
    right = -1;
    outside = 0;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            if (canvas[y * 512 + x] == 0xFFFF) continue;
            // A band is 128 rows high, but its last row must stay blank: for band 1 ink is allowed
            // in rows 128 to 254, and row 255 counts as outside.
            if (y < 128 * band || y >= 128 * band + 127) {
                ++outside;
                continue;
            }
            left = std::min(left, x);
            right = std::max(right, x);
        }
}

TEST_F(PlatesTest, TextIsCentredInItsBandAndScaledToFit) {
    // The upper limit for "A" shows that short text is not stretched to fill the band, the lower
    // limit for the eight letters that long text is not shrunk more than needed.
    struct Case {
        const char* text;
        int band;
        int minWidth, maxWidth;
    } cases[] = {
        {"A", 1, 10, 80}, {"MMMMMMMM", 2, 440, 490}, // wider than 1.9 units unscaled
    };
    for (const Case& c : cases) {
        uint16_t* canvas = BeginTextureCanvas(512);
        // InkColumns takes 0xFFFF as blank, so the canvas must be cleared to that value before the
        // text is drawn.
        ClearSurface(0xFFFF);
        DrawPlateBand(c.text, c.band);
        int left, right, outside;
        InkColumns(canvas, c.band, left, right, outside);
        EXPECT_EQ(outside, 0) << c.text;
        EXPECT_GE(right - left, c.minWidth) << c.text;
        EXPECT_LE(right - left, c.maxWidth) << c.text;
        // The middle of a 512-pixel canvas is 256; the tolerance allows for the uneven margins of
        // the letters.
        EXPECT_NEAR((left + right) / 2, 256, 24) << c.text;
        EndTextureCanvas();
    }
    EXPECT_EQ(Filler.surface.pixels, nullptr); // the previous target is back
}

} // namespace
