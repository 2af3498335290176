/*
 * Keeps the shared table of minimum handicaps, one mass and restriction pair per car row, and
 * moves it between packets and the cars in the race. Incoming tables, from a frame packet or from
 * the session information, pass through one clamping store before the cars are updated. Going out,
 * the host queues a given table as a frame packet or writes the stored one into a buffer. The
 * frame handler must be installed before such packets can be taken.
 */
#include "net/handicap_table.h"

#include "core/base/car_table.h"
#include "core/base/message_colours.h"
#include "core/base/packet.h"
#include "core/base/packet_types.h"
#include "core/base/ui_hooks.h"
#include "net/net.h"
#include "net/packets.h"
#include "net/session.h"
#include "race/race_record.h"
#include "vehicle/car.h"

#include <algorithm>
#include <cstring>

// Two bytes a row: 56 bytes hold at most 28 cars, so a longer car table stops the build here
// instead of overrunning the packet.
static_assert(2 * CarCount <= kHandicapTableBytes);

namespace {

// Stores the table's rows of the cars this program has; false when nothing
// changed.
bool StoreTable(const uint8_t* table) {
    bool changed = false;
    for (int row = 0; row < CarCount; ++row) {
        // Clamping comes before the comparison: a received pair 250, 70 becomes 200, 50, and
        // counts as unchanged if 200, 50 is already stored.
        const uint8_t mass = uint8_t(std::min<int>(table[2 * row], kHandicapMaxMass));
        const uint8_t restriction =
            uint8_t(std::min<int>(table[2 * row + 1], kHandicapMaxRestriction));
        changed |=
            HostMinimumHandicaps[row][0] != mass || HostMinimumHandicaps[row][1] != restriction;
        HostMinimumHandicaps[row][0] = mass;
        HostMinimumHandicaps[row][1] = restriction;
    }
    return changed;
}

void ApplyToCars() {
    RaceRecord* race = CurrentRace;
    for (int i = 0; race && i < race->playerCount; ++i)
        if (Car* car = race->slots[i].car) ApplyCarHandicaps(*car);
}

void PrintHandicaps() {
    UiNetworkDebugF(ColourInfo, "Handicaps :");
    for (int row = 0; row < CarCount; ++row) {
        const int mass = HostMinimumHandicaps[row][0], restriction = HostMinimumHandicaps[row][1];
        if (mass || restriction)
            UiNetworkDebugF(ColourInfo, "%s : mass %d kg / tres %d%%", CarNameTable[row].code, mass,
                            restriction);
    }
}

void OnHandicapTable(const uint8_t* packet, int length, int) {
    // The exact length guarantees that all 56 table bytes after the 4-byte head can be read.
    if (length != kHandicapTablePacketSize) return;
    StoreTable(packet + 4);
    PrintHandicaps();
    ApplyToCars();
}

} // namespace

bool QueueHandicapTable(const uint8_t table[kHandicapTableBytes]) {
    NetSession& s = Session;
    if (!s.isHost || IsSendRingNearlyFull(s, kHandicapTablePacketSize)) return false;
    uint8_t packet[kHandicapTablePacketSize] = {FrameHandicapTable};
    std::memcpy(packet + 4, table, kHandicapTableBytes);
    QueueGamePacket(s, packet, sizeof packet);
    return true;
}

void WriteHandicapTable(uint8_t table[kHandicapTableBytes]) {
    // Rows past the program's last car go out as zeros, not as leftover buffer bytes.
    std::memset(table, 0, kHandicapTableBytes);
    for (int row = 0; row < CarCount; ++row) {
        table[2 * row] = HostMinimumHandicaps[row][0];
        table[2 * row + 1] = HostMinimumHandicaps[row][1];
    }
}

void TakeHandicapTable(const uint8_t table[kHandicapTableBytes]) {
    if (StoreTable(table)) ApplyToCars();
}

void ClearHandicapTable() {
    std::memset(HostMinimumHandicaps, 0, sizeof HostMinimumHandicaps);
}

void InstallHandicapHandlers() {
    FramePacketHandlers[FrameHandicapTable] = OnHandicapTable;
}
