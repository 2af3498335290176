/*
 * Turns race events into small fixed-size byte reports and hands them to the hooks in RaceNet,
 * which may be null and are tested before use. Numbered reports go through masterReport, short
 * tagged ones through masterTagged and skin names through masterSkin. Laps, splits and result rows
 * must first pass the track check; the other events are sent whatever the track. Each report
 * buffer is exactly as long as the fields written into it, so adding a field means changing the
 * size too.
 */
#include "race/master_reports.h"

#include "core/base/car_table.h"
#include "core/base/packet.h"
#include "core/base/text.h"
#include "race/race_net.h"
#include "race/race_record.h"
#include "vehicle/car.h"
#include "world/layout_objects.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// The loaded track as the master knows it: site row, configuration - 1 and
// reversed; false when its results are not reported.
bool ReportingTrack(uint8_t track[3]) {
    // Testing masterReport here lets the lap, split and result functions call the hook without a
    // test of their own. A configuration below 1 is refused because configuration - 1 is stored in
    // an unsigned byte.
    const TrackWorld* w = CurrentWorld;
    if (!RaceNet.masterReport || !w || w->config < 1) return false;
    if (LayoutHasStart(w) || LayoutRoute.lineCount > 0) return false;
    uint8_t reporting = 0;
    const int site = FindTrackSite(w->longName, &reporting);
    if (site < 0) return false;
    // Site row 3 overrides the flag from the lookup: configurations 1 and 2 are not reported, 3
    // and up are.
    if (site == 3) reporting = w->config >= 3; // from its third configuration on
    if (!reporting) return false;
    track[0] = uint8_t(site);
    track[1] = uint8_t(w->config - 1);
    track[2] = w->reversed ? 1 : 0;
    return true;
}

int CarRow(const char* code, size_t size) {
    // Copying at most 7 bytes into a zeroed buffer of 8 ends the string even when the code fills
    // its whole field.
    char text[8] = {};
    std::memcpy(text, code, std::min(size, sizeof text - 1));
    return CarIndexFromShort(text);
}

// Minutes, seconds, hundredths and a 0, from hundredths up to an hour.
void PackTime(PacketWriter& out, int32_t hundredths) {
    // A negative time becomes 0 and one above an hour becomes 360000, so the minutes byte stays
    // within 60. For example, 8345 is sent as 1, 23, 45, 0.
    const uint32_t t = uint32_t(std::clamp<int32_t>(hundredths, 0, 360000));
    out.U8(t / 6000);
    out.U8(t / 100 % 60);
    out.U8(t % 100);
    out.U8(0);
}

bool Human(const RaceEntry& e) {
    return e.info.type == PlayerLocalDriver || e.info.type == PlayerRemoteDriver;
}

} // namespace

uint32_t EntryMasterUserId(const RaceEntry& e) {
    if (!Human(e) || !RaceNet.connectionUserId) return 0;
    return RaceNet.connectionUserId(e.info.connection);
}

void ReportLapToMaster(const RaceEntry& e, int32_t lapTime) {
    uint8_t track[3];
    if (!e.car || !ReportingTrack(track)) return;
    const int car = CarRow(e.car->carCode, sizeof e.car->carCode);
    if (car < 0) return;
    uint8_t report[12];
    PacketWriter out(report);
    out.U32(EntryMasterUserId(e));
    out.Bytes(track, sizeof track);
    out.U8(uint32_t(car));
    PackTime(out, lapTime);
    RaceNet.masterReport(1, report, sizeof report);
}

void ReportSplitToMaster(const RaceEntry& e, int split, int32_t splitTime) {
    uint8_t track[3];
    if (!e.car || !Human(e) || !ReportingTrack(track)) return;
    // The car row is not part of this report, yet a car without one has its splits dropped just
    // like its laps.
    if (CarRow(e.car->carCode, sizeof e.car->carCode) < 0) return;
    uint8_t report[8];
    PacketWriter out(report);
    out.U32(EntryMasterUserId(e));
    PackTime(out, splitTime);
    // Splits up to 3 share type 13, split 4 gives 14, and 5 or more gives 15.
    RaceNet.masterReport(uint8_t(std::clamp(split + 10, 13, 15)), report, sizeof report);
}

void ReportResultToMaster(const RaceRecord& race, const RaceResult& row, int r) {
    uint8_t track[3];
    if (!ReportingTrack(track)) return;
    const int car = CarRow(row.car, sizeof row.car);
    if (car < 0) return;
    const bool disqualified = (row.flags & ResultDisqualifiedMask) != 0;
    const uint32_t t = row.totalTime;
    uint8_t report[20];
    PacketWriter out(report);
    out.U32(row.userId);
    out.Bytes(track, sizeof track);
    out.U8(uint32_t(car));
    // Place 0 marks a disqualified row; otherwise row 0 is sent as place 1, capped at 255 to fit
    // the byte.
    out.U8(disqualified ? 0 : uint32_t(std::min(r + 1, 255)));
    out.U8(uint32_t(std::clamp<int>(race.playerCount, 0, 255)));
    out.U8(race.lengthCode);
    // Hours get their own byte here, unlike in PackTime: 372345 hundredths become 1, 2, 3, 45,
    // that is 1 h 2 min 3.45 s.
    out.U8(std::min<uint32_t>(t / 360000, 255));
    out.U8(t / 6000 % 60);
    out.U8(t / 100 % 60);
    out.U8(t % 100);
    out.U8(0);
    out.U16(row.laps);
    out.U8(row.flags);
    out.U8(row.pitStops);
    RaceNet.masterReport(32, report, sizeof report);
}

void ReportRaceStartToMaster(const RaceRecord& race, bool qualifying) {
    if (!RaceNet.masterTagged) return;
    const uint8_t status[4] = {uint8_t(qualifying ? 0 : race.lengthCode),
                               uint8_t(qualifying ? race.qualifyingMinutes : 0), 0, 0};
    RaceNet.masterTagged("HRS", status, sizeof status);
}

void ReportGridClearToMaster() {
    static const uint8_t none[4] = {};
    if (RaceNet.masterTagged) RaceNet.masterTagged("HCL", none, sizeof none);
}

void ReportGridRemovalToMaster(const RaceEntry& e) {
    if (!Human(e) || !RaceNet.masterReport) return;
    uint8_t report[4];
    PacketWriter out(report);
    out.U32(EntryMasterUserId(e));
    RaceNet.masterReport(18, report, sizeof report);
}

void ReportCarChoiceToMaster(const RaceEntry& e) {
    // Computer drivers are not filtered out here; their choice goes out with user id 0.
    const int car = CarIndex(e.carInfo.carName);
    if (!RaceNet.masterReport || car < 0) return;
    uint8_t report[8];
    PacketWriter out(report);
    out.U32(EntryMasterUserId(e));
    out.U8(uint32_t(car));
    out.Zeros(3);
    RaceNet.masterReport(19, report, sizeof report);
}

void ReportPitsToMaster(const RaceEntry& e) {
    if (!Human(e) || !RaceNet.masterReport) return;
    uint8_t report[4];
    PacketWriter out(report);
    out.U32(EntryMasterUserId(e));
    RaceNet.masterReport(17, report, sizeof report);
}

void ReportTakeOverToMaster(int oldConnection, int newConnection) {
    if (!RaceNet.masterReport || !RaceNet.connectionUserId) return;
    uint8_t report[8];
    PacketWriter out(report);
    out.U32(RaceNet.connectionUserId(oldConnection));
    out.U32(RaceNet.connectionUserId(newConnection));
    RaceNet.masterReport(31, report, sizeof report);
}

void ReportSkinsToMaster(const RaceEntry& e) {
    const int car = CarIndex(e.carInfo.carName);
    if (!RaceNet.masterSkin || !Human(e) || car < 0) return;
    char skin[16], helmet[16], text[20];
    BoundedCopy(skin, reinterpret_cast<const char*>(e.carInfo.colour), sizeof skin);
    BoundedCopy(helmet, e.info.helmetSkin, sizeof helmet);
    if (skin[0] && strcasecmp(skin, "DEFAULT") != 0) {
        // The 20 bytes just hold a three-letter code, the underscore, 15 characters of skin name
        // and the terminator.
        std::snprintf(text, sizeof text, "%s_%s", CarNameTable[car].code, skin);
        RaceNet.masterSkin(e.info.connection, 0, text);
    }
    if (helmet[0] && strcasecmp(helmet, "DEFAULT") != 0) {
        std::snprintf(text, sizeof text, "%s_%s", HelmetCode, helmet);
        RaceNet.masterSkin(e.info.connection, 1, text);
    }
}
