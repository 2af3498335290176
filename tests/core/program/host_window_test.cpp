// The dedicated host's page: its repaint timing under a burst of keys, the
// players it lists, and where the window's pixels put each of its parts.

#include "core/program/host_window.h"

#include "net/session.h"
#include "ui/charset.h"
#include "ui/text.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

TEST(HostWindow, ABurstOfKeysRepaintsOnceSoonAfterTheLast) {
    // Twenty keys within 100 ms: one repaint 120 ms after the last key.
    HostRepaintTimer t;
    int repaints = 0, at = -1;
    for (uint32_t now = 1000; now < 1400; ++now) {
        if (now < 1100 && (now - 1000) % 5 == 0) NoteHostWindowChange(t, now);
        if (HostWindowRepaintDue(t, now)) {
            ++repaints;
            at = int(now);
        }
    }
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(at, 1095 + 120);
    // Keys that keep coming: a repaint no later than 240 ms after the first.
    HostRepaintTimer busy;
    repaints = 0;
    at = -1;
    for (uint32_t now = 5000; now < 5300; ++now) {
        if (now % 50 == 0) NoteHostWindowChange(busy, now);
        if (HostWindowRepaintDue(busy, now) && at < 0) at = int(now);
    }
    EXPECT_EQ(at, 5000 + 240);
}

TEST(HostWindow, ThePageListsTheFirst24Players) {
    NetSessionClear(Session, 30, 0, 0);
    Session.online = Session.isHost = true;
    for (int c = 0; c < 30; ++c) std::snprintf(Session.conns[c].name, 32, "Driver%02d", c);
    const std::string page = HostPageText(MakeHostPage());
    NetSessionClear(Session, 1, 0, 0);
    Session.online = Session.isHost = false;
    EXPECT_NE(page.find("Status : ON LINE"), std::string::npos);
    EXPECT_NE(page.find("Driver00"), std::string::npos);
    EXPECT_NE(page.find("Driver11                        Driver23"), std::string::npos);
    EXPECT_EQ(page.find("Driver24"), std::string::npos);
    EXPECT_EQ(page.find("Driver29"), std::string::npos);
}

TEST(HostWindow, TheWindowDrawsEachPartInItsRowAndColumn) {
    ASSERT_TRUE(LoadCharacterSet(TVN_RUNTIME_DIR "/data/abc/tvn.abc"));
    for (CharacterShape& shape : Charset.shapes) std::fill_n(shape.pixels, 100, uint8_t(255));
    HostPage page;
    page.title = "T";
    page.status = "Status : ON LINE   Track : BL1";
    page.hostName = "^1Red host";
    for (int c = 0; c < 13; ++c) page.names.push_back("N");
    page.commandLine = "> /laps 5";
    page.messages = {{"one", 0x00FF00, 0}, {"two", 0x0000FF, 0}};
    constexpr int kWidth = 200, kHeight = 400;
    std::vector<uint32_t> pixels(size_t(kWidth * kHeight), 0);
    TextPixels target{pixels.data(), kWidth, kHeight, kWidth};
    DrawHostPage(page, target);
    FreeCharacterSet();
    // The colours found in a row's 11 pixel rows, left or right of x 100, as
    // the top bit of each channel (the glyphs' shading takes a little off).
    auto colours = [&](int row, bool right) {
        std::vector<uint32_t> found;
        for (int y = row * 12; y < row * 12 + 11; ++y)
            for (int x = right ? 100 : 0; x < (right ? kWidth : 100); ++x) {
                uint32_t p = pixels[size_t(y * kWidth + x)] & 0x808080;
                if (p && std::find(found.begin(), found.end(), p) == found.end())
                    found.push_back(p);
            }
        return found;
    };
    using Colours = std::vector<uint32_t>;
    const Colours white{0x808080}, none;
    struct Case {
        int row;
        bool right;
        Colours expected;
    };
    for (const Case& c :
         {Case{0, false, white}, Case{1, false, none}, Case{3, false, white}, Case{3, true, white},
          Case{5, false, {0x800000}}, Case{7, false, white}, Case{7, true, white},
          Case{8, true, none}, Case{18, false, white}, Case{19, false, none},
          Case{20, false, white}, Case{22, false, {0x008000}}, Case{23, false, {0x000080}},
          Case{24, false, none}})
        EXPECT_EQ(colours(c.row, c.right), c.expected) << "row " << c.row << " right " << c.right;
    // Nothing between the rows.
    for (int x = 0; x < kWidth; ++x) EXPECT_EQ(pixels[size_t(7 * 12 + 11) * kWidth + x], 0u);
}

} // namespace
