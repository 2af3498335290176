#include "presentation/helmet_skin.h"

#include <gtest/gtest.h>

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
    HelmetSkinFacts stale = base, older = base, setting0 = base, missing0 = base, painted = base;
    stale.referenceMinutes = 1500; // older than both the stamp and the reference time
    older.skinMinutes = 1500;      // newer stamp, but the copy beats the reference time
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
    HelmetSkinChoice def = ChooseHelmetSkin("DEFAULT", stale);
    EXPECT_FALSE(def.useSkin);
    EXPECT_FALSE(def.requestDownload);
    EXPECT_EQ(def.sourceState, 1);
}

} // namespace
