/*
 * Checks how BuildSkinsInUse turns a texture table into a list of skins ordered by priority, and
 * what happens when that list is full. Each test passes its own textures and result array, with
 * messages captured to tell a normal run from an overflow.
 */
#include "presentation/skins.h"
#include "render/render_services.h"
#include "support/message_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

bool RedIsNeeded(const char* name) {
    return std::strcmp(name, "KPN_Red") == 0;
}

// Least needed first: oldest stamps, then newer, the skins in use last; the
// textures that are no loaded skins are left out.
TEST(SkinsInUseTest, LeastNeededFirst) {
    const SkinTexture textures[] = {
        {"KPN_Blue", true, 40}, {"KPN_Red", true, 10}, {"grass", true, 0},
        {"KPN_Gold", false, 5}, {"XRG_Blue", true, 7}, {"XRG_Sky", true, 40},
    };
    SkinInUse list[kMaxSkinsInUse];
    MessageCapture messages;
    ASSERT_EQ(BuildSkinsInUse(textures, 6, RedIsNeeded, list, kMaxSkinsInUse), 4);
    const char* names[] = {"XRG_Blue", "KPN_Blue", "XRG_Sky", "KPN_Red"};
    // KPN_Red has stamp 10 yet comes last, since a needed skin gets 0xFFFF instead of its stamp;
    // the two stamps of 40 stay in table order.
    const uint16_t priorities[] = {7, 40, 40, 0xFFFF};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(list[i].name, names[i]) << i;
        EXPECT_EQ(list[i].priority, priorities[i]) << i;
    }
    EXPECT_TRUE(messages.lines.empty());
}

// The 69th skin stops the list with the error line.
TEST(SkinsInUseTest, TooManySkinsInUse) {
    struct Case {
        int skins, listed;
        bool tooMany;
    } cases[] = {{68, 68, false}, {69, 68, true}, {80, 68, true}};
    for (const Case& c : cases) {
        std::vector<std::string> names;
        for (int i = 0; i < c.skins; ++i) names.push_back("KPN_S" + std::to_string(i));
        std::vector<SkinTexture> textures;
        // Pointers are taken only once names has stopped growing, as a reallocation could
        // invalidate them.
        for (int i = 0; i < c.skins; ++i)
            textures.push_back({names[size_t(i)].c_str(), true, uint16_t(1000 - i)});
        SkinInUse list[kMaxSkinsInUse];
        MessageCapture messages;
        EXPECT_EQ(BuildSkinsInUse(textures.data(), c.skins, nullptr, list, kMaxSkinsInUse),
                  c.listed)
            << c.skins;
        EXPECT_EQ(messages.Has("Too many skins in use"), c.tooMany) << c.skins;
        // With 80 skins KPN_S79 is older (stamp 921), but the first 68 in table order fill the
        // list, leaving KPN_S67 (1000 - 67 = 933) as its oldest.
        EXPECT_STREQ(list[0].name, "KPN_S67") << "the oldest of those listed";
    }
}

} // namespace
