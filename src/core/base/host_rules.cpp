/*
 * Keeps the active host rules and answers queries by testing bits of its two masks.
 */
#include "core/base/host_rules.h"

HostRulesState HostRules;

void ResetHostRules() {
    HostRules = HostRulesState{};
}

void SetAllowedCars(uint32_t carsMask, uint32_t rulesFlags) {
    HostRules.allowedCars = carsMask & AllCarsMask;
    HostRules.flags = rulesFlags & HostFlagsMask;
}

bool HostAllowsCar(int carRow) {
    // The range test comes first because shifting by a negative or too large count is undefined.
    return carRow >= 0 && carRow < 20 && (HostRules.allowedCars >> carRow & 1u) != 0;
}

bool HostRule(uint32_t flag) {
    return (HostRules.flags & flag) != 0;
}

uint32_t OfflineRulesFlags(bool hotLapping, uint32_t singlePlayerRules) {
    // Hot lapping gives 0x23; both optional bits raise it to 0xE3.
    return OfflineBaseFlags | (hotLapping ? 0 : singlePlayerRules & SinglePlayerRuleBits);
}
