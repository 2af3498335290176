#include "core/car_table.h"

#include <strings.h>

// Stand-in until the car table lands: codes only, the code as the full name.
namespace {
const char* const kCodes[kCarCount] = {"KPN", "KDN", "KDW", "DH4", "PKE", "YK4", "YK6",
                                       "SDW", "JP1", "DIV", "PQ5", "PEK", "KPD", "JPD",
                                       "PE8", "PKD", "KDD", "PQD", "HP1", "PHS"};
}

int CarIndexFromShort(const char* code) {
    for (int i = 0; i < kCarCount; ++i)
        if (strcasecmp(kCodes[i], code) == 0) return i;
    return -1;
}

const char* CarFullName(int index) {
    return kCodes[index];
}
