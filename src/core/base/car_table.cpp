/*
 * Holds the fixed table of cars and answers lookups by full name or by code. The queries by full
 * name share one linear search that ignores case, and a miss becomes -1, null or 0 depending on
 * the query. Group masks and the display order refer to cars by their position in the table, so
 * moving a row means changing both.
 */
#include "core/base/car_table.h"

#include <strings.h>

const CarNameRow CarNameTable[CarCount] = {
    {"KPN", "Karvel Pica", GearboxHPattern, true},
    {"KDN", "Karvel Dune", GearboxHPattern, true},
    {"KDW", "Karvel Dune Turbo", GearboxHPattern, true},
    {"DH4", "Dunholt Hawk 4", GearboxHPattern, true},
    {"PKE", "Pellam Kite", GearboxHPattern, true},
    {"YK4", "Yorvin Kestrel 4", GearboxHPattern, true},
    {"YK6", "Yorvin Kestrel 6", GearboxHPattern, false},
    {"SDW", "Sandrow Wasp 650", GearboxMotorbike, false},
    {"JP1", "Jessel Pilot", GearboxHPattern, true},
    {"DIV", "Dravin Vesper", GearboxHPattern, false},
    {"PQ5", "Pellam Quill 5", GearboxHPattern, false},
    {"PEK", "Pellam Ember Cup", GearboxSequentialCut, false},
    {"KPD", "Karvel Pica Cup", GearboxSequentialCut, false},
    {"JPD", "Jessel Pilot Cup", GearboxHPattern, false},
    {"PE8", "Pellam Ember 8", GearboxSequentialCut, false},
    {"PKD", "Pellam Kite Cup", GearboxSequentialCut, false},
    {"KDD", "Karvel Dune Cup", GearboxSequentialCut, false},
    {"PQD", "Pellam Quill Cup", GearboxHPattern, false},
    {"HP1", "Halbrook Single-Seater", GearboxPaddle, false},
    {"PHS", "Pharos Sport Prototype", GearboxSequential, false},
};

// Entries count from 1, so subtract 1 before indexing the table: the leading 9 is CarNameTable[8],
// the Jessel Pilot.
const int CarDisplayOrder[CarCount] = {9,  1,  2,  6,  7,  4, 5,  3,  10, 11,
                                       14, 13, 16, 17, 18, 8, 20, 12, 15, 19};

namespace {

// Turns an inclusive range of rows counted from 1 into index bits: Rows(3, 5) sets bits 2 to 4,
// giving 0x1C.
constexpr uint32_t Rows(int first, int last) {
    uint32_t mask = 0;
    for (int row = first; row <= last; ++row) mask |= 1u << (row - 1);
    return mask;
}

const CarNameRow* FindByName(const char* fullName) {
    int index = CarIndex(fullName);
    return index < 0 ? nullptr : &CarNameTable[index];
}

} // namespace

// Row 8 is in neither ROAD nor RACE, so those two together do not make ALL.
const CarGroup CarGroups[CarGroupCount] = {
    {"ALL", Rows(1, 20)}, {"ROAD", Rows(1, 7) | Rows(9, 11)}, {"RACE", Rows(12, 20)},
    {"WHE", Rows(3, 5)},  {"YDP", Rows(7, 7) | Rows(10, 11)}, {"NWD", Rows(16, 18)},
};

const char* const CarModelCodes[CarModelCount] = {"KP", "KD", "DH", "PK", "YK", "SD", "JP",
                                                  "DI", "PQ", "PE", "P8", "P1", "PH"};

int CarIndex(const char* fullName) {
    for (int i = 0; i < CarCount; ++i)
        if (strcasecmp(CarNameTable[i].fullName, fullName) == 0) return i;
    return -1;
}

int CarIndexFromShort(const char* code) {
    for (int i = 0; i < CarCount; ++i)
        if (strcasecmp(CarNameTable[i].code, code) == 0) return i;
    return -1;
}

const char* CarShortName(const char* fullName) {
    const CarNameRow* row = FindByName(fullName);
    return row ? row->code : nullptr;
}

// 0 cannot be mistaken for a real gearbox, since CarGearbox starts at 1.
int CarGearboxType(const char* fullName) {
    const CarNameRow* row = FindByName(fullName);
    return row ? row->gearbox : 0;
}

// An unknown name and a barred car both give 0; CarIndex tells them apart.
int CarAIRallycrossAllowed(const char* fullName) {
    const CarNameRow* row = FindByName(fullName);
    return row && row->aiRallycross ? 1 : 0;
}
