#include "race/race_record.h"

#include <gtest/gtest.h>

TEST(RaceRecordTest, LengthCodes) {
    EXPECT_EQ(LengthCodeLaps(101), 110);
}
