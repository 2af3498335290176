#include "core/base/packet_types.h"
#include "external/telvex_buttons.h"

#include <gtest/gtest.h>

namespace {

// The user's clearing key deletes a set that holds buttons and says so; on
// an empty set it asks for buttons instead. The other set is left alone.
TEST(TelvexButtons, ClearingASetFreesItOrAsksForButtons) {
    TelvexButtons[239].used = true; // click id 239 through the host
    TelvexButtons[239].text = "lap 3";
    TelvexButtons[256 + 5].used = true; // click id 5 of a local program
    uint8_t packet[TelvexButtonFunctionSize];
    const struct {
        int set;
        int subtype;
    } presses[] = {{0, 2}, {0, 3}, {1, 2}, {1, 3}};
    for (const auto& p : presses) {
        ClearButtonSet(p.set, packet);
        EXPECT_EQ(packet[0], ImmediateRelayButtonFunction);
        EXPECT_EQ(packet[1], TelvexButtonFunctionSize);
        EXPECT_EQ(packet[3], p.subtype) << "set " << p.set;
        if (p.set == 0) {
            EXPECT_TRUE(TelvexButtons[256 + 5].Used());
        }
    }
    EXPECT_FALSE(TelvexButtons[239].Used());
    EXPECT_TRUE(TelvexButtons[239].text.empty());
    EXPECT_FALSE(TelvexButtons[256 + 5].Used());
}

} // namespace
