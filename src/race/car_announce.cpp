// What a car announces to the other machines besides its timing: a pit
// stop's planned work and new setup, the driver's live settings, pit plan and
// view, the take-over of a car by another driver, the false start watch
// before the lights go out and the wrong-way warnings online; and the same
// packets as they come back. Each handler reads its packet through a bounded
// reader; the session's dispatcher has checked its size and sender.
#include "race/outside_reports.h"
#include "race/race_rules.h"

#include "core/base/config.h"
#include "core/base/game_state.h"
#include "core/base/packet.h"
#include "core/base/packet_types.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "race/car_handover.h"
#include "race/car_timing.h"
#include "race/game_session.h"
#include "race/master_reports.h"
#include "race/race_net.h"
#include "race/race_record.h"
#include "vehicle/car.h"
#include "vehicle/car_place.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Counted in calls of CarSendPendingPackets; the countdown that holds it is compared and stored in
// whole steps.
constexpr uint8_t ViewReportSteps = 250;
constexpr uint8_t RaceControlFalseStart = 4;

// The car of the player a packet names, with its entry; null when gone.
Car* PacketCar(uint8_t id, RaceEntry** entry = nullptr) {
    // The entry is handed back even when it has no car, so callers must go by the returned
    // pointer. A non-null car also proves that CurrentRace is set, which the handlers rely on when
    // they use it afterwards.
    RaceRecord* race = CurrentRace;
    RaceEntry* e = race ? FindPlayerById(*race, id) : nullptr;
    if (entry) *entry = e;
    return e ? e->car : nullptr;
}

void EntryName(const RaceEntry& e, char (&name)[25]) {
    BoundedCopy(name, e.info.name, sizeof name);
}

bool LocalUserCar(const Car& car) {
    return CurrentGame && CurrentGame->ownCar == &car;
}

// The false start watch, before the lights go out: a car that leaves its
// grid place is penalised once, and one that drives off is sent to watch.
void FalseStartWatch(Car& car, RaceEntry& e) {
    RaceRecord* race = CurrentRace;
    const TrackWorld* w = CurrentWorld;
    CarRaceProgress& p = car.progress;
    if (!race || !w || w->startLightState == 4 || !IsRaceSession() || !p.onGrid ||
        p.falseStart != 0 || e.info.startPosition >= MaxRacePlayers)
        return;
    // The guard above has already kept startPosition below MaxRacePlayers, so this index is in
    // range. It also ends the watch once falseStart is set, which is what makes a penalty fall
    // only once.
    const FixedVector& start = race->startPositions[e.info.startPosition];
    double dx = (double(car.position.x) - start.x) / 65536.0;
    double dy = (double(car.position.y) - start.y) / 65536.0;
    // Squared metres, which saves a root: 36 is 6 m and 0.25 is half a metre. The larger limit has
    // to be tested first, because every distance beyond it also passes the smaller one. Offline, a
    // car 7 m away (49) fails the first test on RaceOnline and gets the penalty below.
    double d2 = dx * dx + dy * dy;
    // Offline a false start is always a penalty; online the host may send
    // the driver to watch instead.
    if (d2 >= 36.0 && RaceOnline()) {
        CarSendRaceControl(car, RaceControlFalseStart);
        p.falseStart = 2;
        RaceControl.falseStart = 1;
    } else if (d2 >= 0.25) {
        CarGiveFalseStartPenalty(car, e);
        RaceControl.falseStart = 1;
    }
}

// Severity of a wrong-way step by the throttle: a car reversing with power
// on the road is worse than one rolling back.
int WrongWayWeight(const Car& car) {
    // Neutral counts least whatever the throttle, since the engine is not driving the car.
    // Otherwise both limits are exclusive: a throttle of 20000 weighs 6, exactly 16384 weighs 3
    // and exactly 2048 weighs 1.
    if (car.driver.gear == GearNeutral) return 1;
    uint16_t t = car.controls[CarWordThrottle];
    return t > 16384 ? 6 : t > 2048 ? 3 : 1;
}

bool ComputerDriven(const RaceEntry& e) {
    return e.info.type == PlayerLocalAi || e.info.type == PlayerRemoteAi;
}

// Reaches only the machine the entry belongs to, unlike WrongWayAction, which tells everyone. An
// entry on this machine's own connection is sent by way of the host call, so its warning comes
// back through OnWarningPacket like the others.
void SendWarning(const RaceEntry& e, uint8_t action) {
    uint8_t packet[WarningPacketSize] = {ImmediateWarning, e.info.id, action, ReasonWrongRoute};
    if (e.info.connection == RaceOwnConnection())
        SendRacePacketToHost(packet, WarningPacketSize);
    else
        SendRacePacketToConnection(e.info.connection, packet, WarningPacketSize);
}

// Carries the warning out. The broadcast comes first, while the driver's connection still exists.
// Removing a computer driver's connection would hit the whole machine behind it rather than one
// car, so those entries are never removed here.
void WrongWayAction(Car& car, RaceEntry& e, uint8_t action) {
    uint8_t packet[WarningPacketSize] = {ImmediateWarning, e.info.id, action, ReasonWrongRoute};
    BroadcastRacePacket(packet, WarningPacketSize);
    if (action == WarningSpectate) CarSendRaceControl(car, 0);
    int c = e.info.connection;
    // The host's own connection is never removed.
    if (c == RaceOwnConnection() || ComputerDriven(e) || !RaceNet.removeConnection) return;
    if (action == WarningKick) RaceNet.removeConnection(c, false);
    if (action == WarningBan) RaceNet.removeConnection(c, true);
}

} // namespace

// The penalty depends on two questions. A length code up to 3 or a track without speed areas gives
// added time, otherwise a penalty served in the pit lane; a start light state of 0 gives the
// harsher of each pair. With length code 5, two speed areas and light state 0 the result is a
// stop-go; with any other light state it is a drive-through.
void CarGiveFalseStartPenalty(Car& car, RaceEntry& e) {
    RaceRecord* race = CurrentRace;
    const TrackWorld* w = CurrentWorld;
    if (!race || !w) return;
    bool running = w->startLightState != 0;
    bool timeOnly = race->lengthCode <= 3 || w->speedAreaCount == 0;
    int penalty = timeOnly ? (running ? Penalty30Seconds : Penalty45Seconds)
                           : (running ? PenaltyDriveThrough : PenaltyStopGo);
    car.progress.penaltyAsked = uint8_t(penalty);
    // Any value but 0 stops FalseStartWatch from judging this car again.
    car.progress.falseStart = 1;
    uint8_t packet[PenaltyPacketSize] = {FramePenalty, e.info.id, uint8_t(penalty),
                                         ReasonFalseStart};
    QueueRacePacket(packet, PenaltyPacketSize, true);
}

// Every condition must hold. The sum of laps and hours is 0 for a session without a race length,
// so the rule rests there, as it does when the host allows cruising.
bool WrongWayRuleActive() {
    const TrackWorld* w = CurrentWorld;
    RaceRecord* race = CurrentRace;
    return RaceOnline() && RaceIsHost() && Config.autoKick != 0 && w && w->routeInfo && race &&
           LengthCodeLaps(race->lengthCode) + LengthCodeHours(race->lengthCode) > 0 &&
           !(HostRules.flags & HostFlagCruise);
}

// Adds one wrong-way step to the car's count and acts as it passes 15, 45 and 60: a plain warning,
// a warning naming what will follow, then the action itself. At full weight 6 the count runs 6,
// 12, 18, so the first warning falls on the third step, the second on the eighth (48) and the
// action on the eleventh (66).
void CarCountWrongWay(Car& car) {
    RaceEntry* e = RaceFindEntry(car);
    CarRaceProgress& p = car.progress;
    if (!e) return;
    int before = p.reversing;
    p.reversing += WrongWayWeight(car);
    // Steps of 3 or 6 can jump over a level, so the test is for passing it, not for meeting it.
    // The levels lie further apart than the largest step, so one step passes at most one of them.
    auto crossed = [&](int level) { return before <= level && p.reversing > level; };
    if (crossed(60)) {
        uint8_t action = ComputerDriven(*e) ? WarningSpectate : uint8_t(Config.autoKick);
        WrongWayAction(car, *e, action);
    } else if (crossed(45)) {
        SendWarning(*e, ComputerDriven(*e) ? WarningSpectate : uint8_t(Config.autoKick));
    } else if (crossed(15)) {
        SendWarning(*e, 0);
    }
}

void CarAnnouncePitStop(Car& car, RaceEntry& e, bool setupsDiffer) {
    CarRaceProgress& p = car.progress;
    if (GameMode != GameLive) return;
    // Set only in a live game; in other modes the function returns before this and the stop stays
    // unannounced.
    p.announced = 1;
    uint8_t stop[4] = {FramePitStop, e.info.id, uint8_t(setupsDiffer ? 0 : 1), 0};
    QueueRacePacket(stop, 4, false);
    uint8_t work[PitWorkPacketSize];
    PacketWriter out(work);
    out.U8(FramePitStopTimes);
    out.U8(e.info.id);
    out.U16(0);
    out.U32(p.workFlags);
    out.Bytes(p.tyreBytes, 4);
    QueueRacePacket(work, int(out.Length()), false);
    if (setupsDiffer) {
        uint8_t setup[CarSetupPacketSize] = {FrameCarSetup, e.info.id};
        // The setup starts at byte 4, after the type, the id and two bytes left at zero.
        std::memcpy(setup + 4, &e.carInfo.setup, sizeof(CarSetup));
        QueueRacePacket(setup, CarSetupPacketSize, false);
    }
    QueueRacePacket(nullptr, 0, true);
}

// Holds back view changes so that switching quickly through views does not send a packet for each.
// The first change starts the countdown, later ones do not restart it, and the view current when
// it reaches 0 is sent. A driver who is back at the last sent view by then causes no packet.
void CarSendPendingPackets(RaceEntry& e, Car& car) {
    CarRaceProgress& p = car.progress;
    if (p.viewByte != p.viewSent && p.viewCountdown == 0)
        p.viewCountdown = ViewReportSteps;
    else if (p.viewCountdown > 0 && --p.viewCountdown == 0 && p.viewByte != p.viewSent) {
        p.viewSent = p.viewByte;
        uint8_t packet[4] = {FrameView, e.info.id, p.viewByte, 0};
        QueueRacePacket(packet, 4, false);
    }
    FalseStartWatch(car, e);
}

void CarCheckTakeOverStart(Car& car) {
    // 255 in both bytes means that no offer or request is pending. Otherwise the packet goes out
    // with sub type 0, on which OnTakeOverPacket clears the sender's car.
    if (car.pendingPit[0] == 255 && car.pendingPit[1] == 255) return;
    uint8_t packet[4] = {FrameTakeOver, 0, 0, 0};
    QueueRacePacket(packet, 4, true);
}

void OnPitPlanPacket(const uint8_t* packet, int length, int) {
    // A negative length must become 0 before the cast, or it would turn into a huge size and
    // defeat the reader's bound. The other handlers do the same.
    PacketReader in(packet, size_t(std::max(length, 0)));
    in.Skip(1);
    uint8_t id = in.U8();
    in.Skip(2);
    uint8_t plan[4];
    for (uint8_t& b : plan) b = std::min<uint8_t>(in.U8(), 100);
    RaceRecord* race = CurrentRace;
    // One overflow check after the last read covers them all, so a short packet changes nothing.
    RaceEntry* e = race && !in.Overflowed() ? FindPlayerById(*race, id) : nullptr;
    if (e) std::memcpy(e->info.strategy, plan, 4);
}

void OnPitStopPacket(const uint8_t* packet, int length, int) {
    PacketReader in(packet, size_t(std::max(length, 0)));
    in.Skip(1);
    uint8_t id = in.U8();
    RaceEntry* e = nullptr;
    Car* car = in.Overflowed() ? nullptr : PacketCar(id, &e);
    if (!car) return;
    // Stops at 255 instead of wrapping round to 0 in the byte.
    car->progress.pitStops = uint8_t(std::min(car->progress.pitStops + 1, 255));
    if (LocalUserCar(*car)) return;
    char name[25];
    EntryName(*e, name);
    UiMessageF(ColourInfo, "%s^8 made a pit stop", name);
}

void OnPitWorkPacket(const uint8_t* packet, int length, int) {
    PacketReader in(packet, size_t(std::max(length, 0)));
    in.Skip(1);
    uint8_t id = in.U8();
    in.Skip(2);
    uint32_t work = in.U32();
    uint8_t tyres[4];
    in.Bytes(tyres, 4);
    Car* car = in.Overflowed() ? nullptr : PacketCar(id);
    if (!car) return;
    car->progress.pitWorkAnnounced = work;
    // Tyre values 0 to 7 and 255 are kept; anything else is stored as 255.
    for (int i = 0; i < 4; ++i)
        car->progress.tyresAnnounced[i] = tyres[i] < 8 || tyres[i] == 255 ? tyres[i] : 255;
    uint32_t tyreWord;
    std::memcpy(&tyreWord, tyres, 4);
    ReportOutside(OutsideEvent::PitStop, FindSlotOfLiveCar(*CurrentRace, *car), int32_t(work),
                  int32_t(tyreWord));
}

// The pit time and pit lane packets are news for the programs outside alone.
void OnPitTimePacket(const uint8_t* packet, int length, int) {
    PacketReader in(packet, size_t(std::max(length, 0)));
    in.Skip(1);
    uint8_t id = in.U8();
    in.Skip(2);
    int32_t time = in.S32();
    RaceEntry* e = nullptr;
    if (in.Overflowed() || !PacketCar(id, &e)) return;
    ReportOutside(OutsideEvent::PitTime, int(e - CurrentRace->slots), time);
}

void OnPitLanePacket(const uint8_t* packet, int length, int) {
    PacketReader in(packet, size_t(std::max(length, 0)));
    in.Skip(1);
    uint8_t id = in.U8(), fact = in.U8();
    RaceEntry* e = nullptr;
    if (in.Overflowed() || !PacketCar(id, &e)) return;
    ReportOutside(OutsideEvent::PitLane, int(e - CurrentRace->slots), fact);
}

void OnViewPacket(const uint8_t* packet, int length, int) {
    PacketReader in(packet, size_t(std::max(length, 0)));
    in.Skip(1);
    uint8_t id = in.U8(), view = in.U8();
    Car* car = in.Overflowed() ? nullptr : PacketCar(id);
    // Only a driverless car takes its view from a packet; for other cars viewByte is what
    // CarSendPendingPackets reports.
    if (!car || !car->driverless) return;
    if (car->progress.viewByte != view)
        ReportOutside(OutsideEvent::ViewChanged, FindSlotOfLiveCar(*CurrentRace, *car), view);
    car->progress.viewByte = view;
}

// Sub type 0 withdraws, 1 asks for the car of the named connection, 2 offers the sender's own car
// to it. On the car, pendingPit[0] holds the id it is offered to and pendingPit[1] the id that
// asks for it; the exchange happens when they match. If id 7 offers to id 9, byte 0 becomes 9;
// when 9 then asks for 7's car, byte 1 becomes 9 too and 9 takes over. Either may come first.
void OnTakeOverPacket(const uint8_t* packet, int length, int connection) {
    PacketReader in(packet, size_t(std::max(length, 0)));
    in.Skip(1);
    uint8_t sub = in.U8(), otherId = in.U8();
    RaceRecord* race = CurrentRace;
    if (in.Overflowed() || !race || sub > 2 || connection < 0) return;
    // Computer drivers are passed over, since they can share a connection with a person.
    auto carOf = [&](int c) -> RaceEntry* {
        for (int i = 0; i < race->playerCount; ++i)
            if (race->slots[i].info.connection == c && race->slots[i].car &&
                !ComputerDriven(race->slots[i]))
                return &race->slots[i];
        return nullptr;
    };
    if (sub == 0) {
        if (RaceEntry* own = carOf(connection)) CarClearPendingPitFlags(*own->car);
        return;
    }
    int other = RaceConnectionIndex(otherId);
    if (other < 0 || other == connection) return;
    int source = RaceConnectionId(connection);
    RaceEntry* e = carOf(sub == 1 ? other : connection);
    if (!e) return;
    Car& car = *e->car;
    if (sub == 1)
        car.pendingPit[1] = uint8_t(source);
    else
        car.pendingPit[0] = otherId;
    int driver = sub == 1 ? connection : other;
    if (car.pendingPit[0] != car.pendingPit[1]) {
        // Only the machine that was named shows the message, as it is the one that has to answer.
        if (other == RaceOwnConnection()) {
            const char* who = RaceNet.connectionName ? RaceNet.connectionName(connection) : "";
            UiMessageF(ColourInfo,
                       sub == 1 ? "%.24s^8 wants to take over" : "%.24s^8 wants you to take over",
                       who);
        }
        return;
    }
    // Offer and request agree: the new driver takes the car when it has none.
    if (carOf(driver)) return;
    // Copied now because the entry's name is overwritten before the closing message needs the old
    // one.
    char old[25];
    EntryName(*e, old);
    const char* who = RaceNet.connectionName ? RaceNet.connectionName(driver) : "";
    // Both reports need the old connection, so they must come before it is replaced below.
    ReportOutside(OutsideEvent::TakeOver, int(e - race->slots),
                  RaceConnectionId(e->info.connection), RaceConnectionId(driver));
    ReportTakeOverToMaster(e->info.connection, driver);
    e->info.connection = uint8_t(driver);
    bool local = driver == RaceOwnConnection();
    e->info.type = local ? PlayerLocalDriver : PlayerRemoteDriver;
    if (CurrentGame && CurrentGame->ownCar == &car && !local)
        ReleaseOwnCar(*CurrentGame);
    else if (CurrentGame && local)
        TakeOverCar(*CurrentGame, *race, int(e - race->slots));
    else if (local)
        CarSetDriven(car);
    else
        CarSetDriverless(car);
    CarClearPendingPitFlags(car);
    BoundedCopy(e->info.name, who, sizeof e->info.name);
    UiMessageF(ColourInfo, "%.24s^8 took over from %s", who, old);
}

void OnWarningPacket(const uint8_t* packet, int length, int connection) {
    // Warnings are the host's alone (its own come back as connection 0).
    if (connection != 0) return;
    PacketReader in(packet, size_t(std::max(length, 0)));
    uint8_t bytes[4];
    in.Bytes(bytes, 4);
    RaceEntry* e = nullptr;
    Car* car = in.Overflowed() ? nullptr : PacketCar(bytes[1], &e);
    if (!car) return;
    // Stored before the action is checked, so that the plain first warning, with action 0, still
    // reaches the driver's own car although it shows no message.
    if (e->info.connection == RaceOwnConnection()) std::memcpy(car->progress.warning, bytes, 4);
    static const char* const actions[4] = {"", "KICK", "BAN", "SPECTATE"};
    static const char* const reasons[7] = {
        "UNKNOWN",          "GIVEN BY ADMINISTRATOR",   "WRONG WAY",
        "FALSE START",      "SPEEDING IN THE PIT LANE", "PIT STOP TOO SHORT",
        "PIT STOP TOO LATE"};
    // Keeps the index into actions within its table; a reason out of range falls back to UNKNOWN
    // instead.
    if (bytes[2] < 1 || bytes[2] > 3) return;
    char name[25];
    EntryName(*e, name);
    UiMessageF(ColourWarning, "%s^8 - %s - %s", name, reasons[bytes[3] < 7 ? bytes[3] : 0],
               actions[bytes[2]]);
}
