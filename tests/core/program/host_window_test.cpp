// The dedicated host's page: its repaint timing under a burst of keys, and
// the players it lists.

#include "core/program/host_window.h"

#include "net/session.h"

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
    const std::string page = HostWindowPage();
    NetSessionClear(Session, 1, 0, 0);
    Session.online = Session.isHost = false;
    EXPECT_NE(page.find("Status : ON LINE"), std::string::npos);
    EXPECT_NE(page.find("Driver00"), std::string::npos);
    EXPECT_NE(page.find("Driver11                        Driver23"), std::string::npos);
    EXPECT_EQ(page.find("Driver24"), std::string::npos);
    EXPECT_EQ(page.find("Driver29"), std::string::npos);
}

} // namespace
