/*
 * Lets a driver edit the plan for the next pit stop and the settings that can change while
 * driving. Key presses move a cursor shared by all cars and edit wishes, kept in the race entry
 * or, for fuel, tyre wear and the strategy bit, in Config; the car itself stays as it is. Each
 * edit restarts a countdown of 100 steps, and CarSendPanelPackets sends one update when it runs
 * out, however many presses came before. The packet handlers store the received values in the
 * entry and, for live settings, in the car. When a stop ends, the wishes are taken afresh from the
 * car.
 */
#include "race/pit_panels.h"

#include "core/base/config.h"
#include "core/base/packet.h"
#include "core/base/packet_types.h"
#include "core/base/player_profile.h"
#include "core/base/ui_hooks.h"
#include "race/game_session.h"
#include "race/race_net.h"
#include "race/race_record.h"
#include "vehicle/car.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

PanelSelection PanelItems;

void ResetPanelSelection() {
    PanelItems = PanelSelection{};
}

namespace {

constexpr int32_t ChangeCountdown = 100; // steps

// Setup axle of a pit item's axle half: items 4..9 the front (axle 1),
// 10..15 the rear (axle 0).
int ItemAxle(int item) {
    return item < 10 ? 1 : 0;
}

bool Symmetric(const CarPanelState& p) {
    return (p.requested.flags & SetupSymmetric) != 0;
}

int Step(int from, int by, int count) {
    // Adding the count keeps a step back from 0 positive: with 3 items, -1 gives 2.
    return (from + by + count) % count;
}

void MovePitItem(const Car& car, const CarPanelState& p, int by) {
    int item = PanelItems.pit;
    // Bounded by the item count, so that with nothing available the search ends where it began
    // instead of running on.
    for (int tries = 0; tries < PitItemCount; ++tries) {
        item = Step(item, by, PitItemCount);
        if (PitItemAvailable(car, p, item)) break;
    }
    PanelItems.pit = item;
}

// b is 1, -1 or 0. Items 2 and 3 are toggles and flip whatever b is; with 0 the others keep a
// value that is within its range, yet still restart the countdown.
void AdjustPitItem(Car& car, CarPanelState& p, int b) {
    const int item = PanelItems.pit;
    StrategySettings& strategy = Config.strategy;
    CarSetup& s = p.requested;
    const int pressureStep = (PlayerProfile.pressureDisplay == 1 ? 5 : 7) * b;
    int tyreLow = 0, tyreHigh = 7;
    CarTyreTypeRange(car, tyreLow, tyreHigh);
    if (item == 0) {
        strategy.fuelPit = uint8_t(std::clamp(strategy.fuelPit + b, 0, 100));
        p.pitChangedCountdown = ChangeCountdown;
    } else if (item == 1) {
        strategy.tyreLimit = uint8_t(std::clamp(strategy.tyreLimit + 5 * b, 0, 90));
        p.pitChangedCountdown = ChangeCountdown;
    } else if (item == 2) {
        // Locked while the requested setup differs from the fitted one. PlanWork looks for damage
        // anyway when more than the tyre types differ.
        if (CompareCarSetups(s, car.setup) != 0) return;
        strategy.strategy ^= 1;
        p.pitChangedCountdown = ChangeCountdown;
    } else if (item == 3) {
        s.flags ^= SetupSymmetric;
        SymmetriseCarSetup(s);
        p.pitChangedCountdown = ChangeCountdown;
    } else if (item == 9 || item == 15) {
        uint8_t& wing = item == 9 ? s.frontWing : s.rearWing;
        const int low = item == 9 ? car.pitAdjust[4] : car.pitAdjust[0];
        const int high = item == 9 ? car.pitAdjust[5] : car.pitAdjust[1];
        // The inner max keeps the upper bound from falling below the lower, which std::clamp
        // doesn't allow.
        wing = uint8_t(std::clamp(wing + b, low, std::max(low, high)));
        p.pitChangedCountdown = ChangeCountdown;
    } else {
        CarAxleSetup& axle = s.axles[ItemAxle(item)];
        // Item 12 gives (12 - 4) % 6 = 2, the left pressure of the rear axle. A remainder of 5
        // would be a wing, which the branch above has taken.
        const int k = (item - 4) % 6; // 0 tyre, 1 camber L, 2 pressure L, 3 camber R, 4 pressure R
        if (k == 0) {
            int t = std::max(int(axle.tyreType) + b, tyreLow);
            axle.tyreType = uint8_t(std::min(t, tyreHigh));
        } else if (k == 1 || k == 3) {
            uint8_t& camber = k == 1 ? axle.camberLeft : axle.camberRight;
            camber = uint8_t(std::max(int(camber) + b, 0));
        } else {
            int low = 0, high = 0;
            CarTyrePressureRange(car, ItemAxle(item), low, high);
            uint16_t& pressure = k == 2 ? axle.pressureLeft : axle.pressureRight;
            pressure = uint16_t(std::clamp(int(pressure) + pressureStep, low, std::max(low, high)));
        }
        p.pitChangedCountdown = ChangeCountdown;
    }
}

// The setup goes out with the strategy, so that the stop fits what the
// stream delivered.
void SendPitPlan(RaceEntry& e, const CarPanelState& p) {
    QueuePitPlan(e.info.id);
    if (CompareCarSetups(p.requested, e.carInfo.setup) == 0) return;
    // Four bytes of head leave 120 for CarSetup; a larger struct needs a larger buffer.
    uint8_t packet[124];
    PacketWriter out(packet);
    out.U8(FrameCarSetup);
    out.U8(e.info.id);
    out.U16(0);
    out.Bytes(&p.requested, sizeof p.requested);
    QueueRacePacket(packet, int(out.Length()), false);
}

void SendLiveSettings(RaceEntry& e, const CarPanelState& p) {
    uint8_t packet[16];
    PacketWriter out(packet);
    out.U8(FrameInCarAdjust);
    out.U8(e.info.id);
    out.U16(0);
    out.S32(p.brakeBalance);
    // Rear bar first, then front; OnInCarAdjustPacket reads them in this order.
    out.F32(p.antiRoll[0]);
    out.F32(p.antiRoll[1]);
    QueueRacePacket(packet, int(out.Length()), false);
}

// The entry of a packet's player id with its car, or null.
RaceEntry* PacketEntry(PacketReader& in) {
    // Consumes the four head bytes, so the caller reads its payload next. The entry may have no
    // car, and overflow must be tested again after the payload.
    in.Skip(1);
    const uint8_t id = in.U8();
    in.Skip(2);
    RaceRecord* race = CurrentRace;
    RaceEntry* e = race && !in.Overflowed() ? FindPlayerById(*race, id) : nullptr;
    return e;
}

bool AnyLiveItem(const Car& car) {
    for (int i = 0; i < LiveItemCount; ++i)
        if (LiveItemAvailable(car, i)) return true;
    return false;
}

} // namespace

// Null for a car without a race slot. The first call fills the state from the car, so that the key
// handlers and the text start from its fitted values.
CarPanelState* CarPanels(Car& car) {
    RaceRecord* race = CurrentRace;
    const int slot = race ? FindSlotOfCar(*race, &car) : -1;
    if (slot < 0) return nullptr;
    CarPanelState& p = race->slots[slot].panels;
    if (!p.taken) TakeCarIntoPanels(car, p);
    return &p;
}

// Overwrites edits that were not sent yet with what is fitted.
void TakeCarIntoPanels(Car& car, CarPanelState& p) {
    p.taken = true;
    p.requested = car.setup;
    p.brakeBalance = car.setup.brakeBalance;
    p.antiRoll[0] = car.setup.axles[0].antiRoll;
    p.antiRoll[1] = car.setup.axles[1].antiRoll;
}

bool PitItemAvailable(const Car& car, const CarPanelState& p, int item) {
    switch (item) {
    case 7:
    case 8:
    case 13:
    case 14:
        // These are the right-hand cambers and pressures, which are not offered while the setup is
        // symmetric.
        return !Symmetric(p);
    case 9:
        return (car.aero[1].flags & 1) != 0;
    case 15:
        return (car.aero[0].flags & 1) != 0;
    default:
        return item >= 0 && item < PitItemCount;
    }
}

bool LiveItemAvailable(const Car& car, int item) {
    switch (item) {
    case 0:
        return (car.flags & CarFlagBrakeBalanceLive) != 0;
    case 1:
        return (car.flags & CarFlagAntiRollLive) && !(car.flags & CarFlagNoFrontAntiRoll);
    case 2:
        return (car.flags & CarFlagAntiRollLive) && !(car.flags & CarFlagNoRearAntiRoll);
    default:
        return false;
    }
}

// Returns 0 for a key it used and the key itself otherwise, so the caller can pass it on.
int PitInstructionsKey(Car& car, int key) {
    CarPanelState* p = CarPanels(car);
    if (!p) return key;
    switch (key) {
    case 256:
    case 257:
        MovePitItem(car, *p, key == 256 ? -1 : 1);
        return 0;
    case 258:
    case 259:
    case 13:
        AdjustPitItem(car, *p, key == 258 ? 1 : key == 259 ? -1 : 0);
        return 0;
    default:
        return key;
    }
}

int LiveSettingsKey(Car& car, int key) {
    if (key != 256 && key != 257 && key != 258 && key != 259 && key != 13) return key;
    CarPanelState* p = CarPanels(car);
    // Also guards the search below, which would not end if no item were available.
    if (!p || !AnyLiveItem(car)) return 0;
    int& item = PanelItems.live;
    if (key == 256 || key == 257) {
        do item = Step(item, key == 256 ? -1 : 1, LiveItemCount);
        while (!LiveItemAvailable(car, item));
        return 0;
    }
    const int a = key == 258 ? 1 : key == 259 ? -1 : 0;
    if (item == 0) {
        const int sum = p->brakeBalance + a;
        p->brakeBalance = uint8_t(sum <= 4 ? 5 : sum >= 96 ? 95 : sum);
    } else if (item == 1 || item == 2) {
        // Item 1 is the front bar, axle 1, and item 2 the rear, axle 0. One press is 1000, shown
        // as 1.0 by LiveSettingsShortText.
        float& bar = p->antiRoll[item == 1 ? 1 : 0];
        bar = std::clamp(bar + float(a) * 1000.0f, 0.0f,
                         std::max(0.0f, CarSuspensionRanges(car).antiRollHigh));
    }
    p->liveChangedCountdown = ChangeCountdown;
    return 0;
}

void LiveSettingsShortText(Car& car, char* out, int size) {
    CarPanelState* p = CarPanels(car);
    if (!p || size <= 0) {
        if (size > 0) out[0] = 0;
        return;
    }
    switch (PanelItems.live) {
    case 0:
        std::snprintf(out, size_t(size), "Brake Bal Fr %2d%%", p->brakeBalance);
        break;
    case 1:
        std::snprintf(out, size_t(size), "Front ARB %6.1f", double(p->antiRoll[1]) * 0.001);
        break;
    default:
        std::snprintf(out, size_t(size), "Rear ARB  %6.1f", double(p->antiRoll[0]) * 0.001);
        break;
    }
}

// Counts the countdowns down by one per call, so it has to run once per step. When it sees a stop
// end, the panels take over the car again, now with what the stop changed.
void CarSendPanelPackets(RaceEntry& e, Car& car) {
    CarPanelState& p = e.panels;
    if (!p.taken) TakeCarIntoPanels(car, p);
    if (p.liveChangedCountdown > 0 && --p.liveChangedCountdown == 0) SendLiveSettings(e, p);
    if (p.pitChangedCountdown > 0 && --p.pitChangedCountdown == 0) SendPitPlan(e, p);
    if (car.driver.pitLaneState == 2) p.pitStopDone = 1; // work ran: a real stop
    const bool inStop = car.driver.pitWorkStage != 0;
    if (p.inStop && !inStop) TakeCarIntoPanels(car, p);
    p.inStop = inStop;
}

void OnCarSetupPacket(const uint8_t* packet, int length, int) {
    PacketReader in(packet, size_t(std::max(length, 0)));
    RaceEntry* e = PacketEntry(in);
    CarSetup setup;
    in.Bytes(&setup, sizeof setup);
    if (!e || in.Overflowed()) return;
    // The car keeps its fitted setup for now; the change reaches it through ItemDone at a stop.
    e->carInfo.setup = setup;
    if (CurrentGame && e->car && CurrentGame->ownCar == e->car)
        UiMessage("Updated settings", ColourInfo);
}

void OnInCarAdjustPacket(const uint8_t* packet, int length, int) {
    PacketReader in(packet, size_t(std::max(length, 0)));
    RaceEntry* e = PacketEntry(in);
    const int32_t balance = in.S32();
    const float rear = in.F32(), front = in.F32();
    Car* car = e ? e->car : nullptr;
    if (!car || in.Overflowed()) return;
    const float high = std::max(0.0f, CarSuspensionRanges(*car).antiRollHigh);
    // The chosen setup and the requested one follow, so that the next stop
    // does not take the change back.
    CarSetup* setups[3] = {&car->setup, &e->carInfo.setup, &e->panels.requested};
    for (CarSetup* s : setups) {
        s->brakeBalance = uint8_t(std::clamp(balance, 5, 95));
        // A bar value that isn't finite is skipped, because std::clamp would let a NaN through
        // into the setups.
        if (std::isfinite(rear)) s->axles[0].antiRoll = std::clamp(rear, 0.0f, high);
        if (std::isfinite(front)) s->axles[1].antiRoll = std::clamp(front, 0.0f, high);
    }
    ApplyBrakeBalance(*car);
}

// The settings come from Config, not from the entry named by id, so pass the id of the player they
// belong to.
void QueuePitPlan(uint8_t id) {
    const StrategySettings& st = Config.strategy;
    const uint8_t plan[8] = {FramePitPlan, id,           0,          0, st.fuelStart,
                             st.fuelPit,   st.tyreLimit, st.strategy};
    QueueRacePacket(plan, sizeof plan, false);
}
