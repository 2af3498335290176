// The single-player rules of the race setup: whether a pit stop is required
// and whether the driver may reset the car. They make the offline race's
// rules flags (hot lapping has neither).

#include "screens/race_front.h"
#include "screens/screens.h"

#include "core/base/host_rules.h"
#include "core/base/log.h"
#include "core/base/ui_text.h"
#include "ui/colours.h"
#include "ui/ui.h"

namespace {

// Program lifetime (ResetRaceFront): the rules word, bits HostFlagPitStop and
// HostFlagCanReset. Resets are allowed until the player says otherwise, as
// they always were offline.
uint32_t singlePlayerRules = HostFlagCanReset;

struct RuleRow {
    UiTextId label;
    uint32_t bit;
};
constexpr RuleRow kRuleRows[] = {{TX_3g_pitstopr, HostFlagPitStop},
                                 {TX_3g_carreset, HostFlagCanReset}};

void RuleClicked(Screen*, intptr_t, intptr_t bit) {
    singlePlayerRules ^= uint32_t(bit) & SinglePlayerRuleBits;
    UpdateRaceFlags(false);
    LogPrintf("setup: rules %02X", singlePlayerRules);
}

} // namespace

uint32_t SinglePlayerRules() {
    return singlePlayerRules;
}

void SetSinglePlayerRules(uint32_t rules) {
    singlePlayerRules = rules & SinglePlayerRuleBits;
}

void UpdateRaceFlags(bool hotLapping) {
    SetAllowedCars(HostRules.allowedCars, OfflineRulesFlags(hotLapping, singlePlayerRules));
}

void DrawSinglePlayerRules(Screen* screen, float x, float y) {
    FrontLabel(x - 0.4f, y, x + 0.1f, y + 0.05f, "Options", PanelLabelLeft);
    for (const RuleRow& row : kRuleRows) {
        y += 0.05f;
        const bool on = (singlePlayerRules & row.bit) != 0;
        FrontLabel(x - 0.4f, y, x, y + 0.05f, UiTexts[row.label], PanelLabelLeft);
        ButtonAdd(screen, x, y, x + 0.1f, y + 0.05f, intptr_t(row.bit),
                  UiTexts[on ? TX_3a_smlysbrk : TX_3a_smlnobrk], 0, 0, ButtonPlain,
                  &InterfaceColours.buttonCol, RuleClicked);
    }
}
