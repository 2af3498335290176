/*
 * Checks how a driver's helmet texture is chosen, first as a pure decision on given facts, then
 * against files on disk, then with a download hook in place. ChooseHelmetSkin works from the facts
 * passed to it, while ChooseHelmetTexture also depends on the global Config and on
 * HelmetSkinDownload. The tests that change these globals put them back at the end, because later
 * tests in the same process share them.
 */
#include "presentation/helmet_skin.h"

#include "core/base/config.h"
#include "support/message_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HelmetSkin, TheDownloadedCopyIsKeptOnlyWhileFreshEnough) {
    HelmetSkinFacts base;
    base.downloaded = 1000;
    base.skinMinutes = 2000;
    base.referenceMinutes = 900;
    struct Case {
        const char* what;
        HelmetSkinFacts facts;
        bool useSkin, download;
    };
    // All five start as the base facts: a copy at 1000, a stamp of 2000 and a reference of 900.
    // The copy is older than the stamp but not than the reference, so it is kept.
    HelmetSkinFacts stale = base, older = base, setting0 = base, missing0 = base, painted = base;
    stale.referenceMinutes = 1500; // older than both the stamp and the reference time
    older.skinMinutes = 1500;      // newer stamp, but the copy beats the reference time
    // Copied after stale got its reference of 1500, so the copy at 1000 fails both comparisons and
    // only setting 0 can keep it.
    setting0 = stale;
    setting0.helmetSkins = 0;
    missing0.downloaded = 0;
    missing0.helmetSkins = 0;
    painted.painted = true;
    painted.downloaded = 0;
    const Case cases[] = {
        {"fresh against the reference time", base, true, false},
        {"older than stamp and reference", stale, false, true},
        {"at least as new as the reference", older, true, false},
        {"setting 0 keeps any copy", setting0, true, false},
        {"setting 0 without a copy asks", missing0, false, true},
        {"the painted skin", painted, true, false},
    };
    for (const Case& c : cases) {
        HelmetSkinChoice r = ChooseHelmetSkin("RACER", c.facts);
        EXPECT_EQ(r.useSkin, c.useSkin) << c.what;
        EXPECT_EQ(r.requestDownload, c.download) << c.what;
    }
    EXPECT_EQ(ChooseHelmetSkin("RACER", base).sourceState, 2);
    HelmetSkinFacts high = base;
    high.helmetSkins = 2;
    EXPECT_EQ(ChooseHelmetSkin("RACER", high).sourceState, 3);
    // The same stale facts make RACER ask for a download; the name DEFAULT asks for nothing and
    // reports source 1.
    HelmetSkinChoice def = ChooseHelmetSkin("DEFAULT", stale);
    EXPECT_FALSE(def.useSkin);
    EXPECT_FALSE(def.requestDownload);
    EXPECT_EQ(def.sourceState, 1);
}

} // namespace

namespace {

// The texture a car's driver wears, from what lies on disk.
TEST(HelmetSkin, TheTextureIsThePaintedOrDownloadedSkinElseTheDefault) {
    TempDir dir;
    dir.Write("data\\skins\\HEL_RED.jpg", "painted");
    dir.Write("data\\skins_x\\HEL_BLUE.dds", "downloaded");
    dir.Write("data\\skins_y\\HEL_GREY.dds", "downloaded, large");
    const ConfigSettings savedConfig = Config;
    struct Case {
        const char* skin;
        int helmetSkins;
        const char* texture;
        int source;
    };
    // GREY lies only in skins_y, so setting 2 finds it as source 3 and setting 1 falls back to the
    // default.
    const Case cases[] = {
        {"RED", 1, "HEL_RED", 1},         {"BLUE", 1, "HEL_BLUE", 2},
        {"GREY", 2, "HEL_GREY", 3},       {"GREY", 1, "HEL_DEFAULT", 1},
        {"DEFAULT", 1, "HEL_DEFAULT", 1}, {"", 1, "HEL_DEFAULT", 1},
        {"..\\RED", 1, "HEL_DEFAULT", 1}, {"GREEN", 1, "HEL_DEFAULT", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skin);
        Config.helmetSkins = c.helmetSkins;
        Config.localSkinsDds = 0;
        char name[24];
        // No row expects 0, so a call that leaves source unwritten fails.
        int source = 0;
        ChooseHelmetTexture(c.skin, 0, name, sizeof name, &source);
        EXPECT_STREQ(name, c.texture);
        EXPECT_EQ(source, c.source);
    }
    Config = savedConfig;
}

// A helmet skin missing here is asked for; a refusal says so, and the
// helmet wears the default paint either way until the skin has come.
TEST(HelmetSkin, AMissingSkinIsAskedForAndARefusalIsShown) {
    TempDir dir;
    MessageCapture messages;
    const ConfigSettings savedConfig = Config;
    Config.helmetSkins = 2;
    // Static storage lets the hook's lambda use these without capturing them.
    static std::string asked;
    static int answer;
    static bool askedHighRes;
    HelmetSkinDownload = [](const char* skin, bool highRes) {
        asked = skin;
        askedHighRes = highRes;
        return answer;
    };
    for (int a : {0, 1}) {
        answer = a;
        // Cleared on each pass, so the second cannot succeed on what the first left behind.
        asked.clear();
        messages.lines.clear();
        char name[24];
        int source = 0;
        ChooseHelmetTexture("GREEN", 0, name, sizeof name, &source);
        EXPECT_STREQ(name, "HEL_DEFAULT");
        EXPECT_EQ(asked, "GREEN");
        EXPECT_TRUE(askedHighRes);
        // Answer 0 is the refusal and must show the message; answer 1 must not.
        EXPECT_EQ(messages.Has("Can't load skin : HEL_GREEN"), a == 0);
    }
    HelmetSkinDownload = nullptr;
    Config = savedConfig;
}

} // namespace
