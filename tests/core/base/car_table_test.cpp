/*
 * Checks the fixed car tables and the functions that look things up in them. The first test covers
 * the names and codes themselves, the second the lookups by name and code, including unknown cars,
 * and the third the group masks and the display order. Expected values are written out, so a
 * change to the table rows must be matched here.
 */
#include "core/base/car_table.h"

#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <strings.h>

TEST(CarTable, NamesAndCodesAreUniqueWithoutCase) {
    std::set<std::string> names, codes;
    for (const CarNameRow& row : CarNameTable) {
        std::string name = row.fullName, code = row.code;
        EXPECT_LE(name.size(), 31u) << name;
        EXPECT_EQ(code.size(), 3u);
        // Folding to lower case makes names that differ only in case collide in the set. The cast
        // keeps negative char values away from tolower, where they are undefined.
        for (char& c : name) c = char(tolower(uint8_t(c)));
        for (char& c : code) c = char(tolower(uint8_t(c)));
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_TRUE(codes.insert(code).second) << code;
    }
}

TEST(CarTable, Lookups) {
    EXPECT_EQ(CarIndexFromShort("kpn"), 0);
    EXPECT_EQ(CarIndexFromShort("PHS"), 19);
    EXPECT_EQ(CarIndexFromShort("HEL"), -1);
    EXPECT_EQ(CarIndex("no such car"), -1);
    EXPECT_EQ(CarShortName("no such car"), nullptr);
    EXPECT_EQ(CarGearboxType("no such car"), 0);
    EXPECT_EQ(CarAIRallycrossAllowed("no such car"), 0);
    for (int i = 0; i < CarCount; ++i) {
        std::string upper = CarNameTable[i].fullName;
        for (char& c : upper) c = char(toupper(uint8_t(c)));
        EXPECT_EQ(CarIndex(upper.c_str()), i);
        EXPECT_STREQ(CarShortName(CarNameTable[i].fullName), CarNameTable[i].code);
    }
    EXPECT_EQ(CarGearboxType(CarNameTable[18].fullName), GearboxPaddle);
    EXPECT_EQ(CarGearboxType(CarNameTable[7].fullName), GearboxMotorbike);
    EXPECT_EQ(CarAIRallycrossAllowed(CarNameTable[5].fullName), 1);
    EXPECT_EQ(CarAIRallycrossAllowed(CarNameTable[6].fullName), 0);
}

TEST(CarTable, GroupsAndOrder) {
    auto mask = [](const char* name) {
        for (const CarGroup& g : CarGroups)
            if (strcmp(g.name, name) == 0) return g.mask;
        // An unknown group gives 0, which fails each comparison below.
        return 0u;
    };
    EXPECT_EQ(mask("ALL"), 0xFFFFFu);
    EXPECT_EQ(mask("ROAD"), 0x77Fu);
    EXPECT_EQ(mask("RACE"), 0xFF800u);
    EXPECT_EQ(mask("WHE"), 0x1Cu);
    EXPECT_EQ(mask("YDP"), 0x640u);
    EXPECT_EQ(mask("NWD"), 0x38000u);
    // Bit 7 is row 8, the motorbike.
    EXPECT_EQ(CarNameTable[7].gearbox, GearboxMotorbike);
    // Twenty distinct values from 1 to 20 prove that the order lists each row exactly once,
    // counted from 1.
    std::set<int> rows(CarDisplayOrder, CarDisplayOrder + CarCount);
    EXPECT_EQ(rows.size(), 20u);
    EXPECT_EQ(*rows.begin(), 1);
    EXPECT_EQ(*rows.rbegin(), 20);
}
