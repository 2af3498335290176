// The car packets: where every car is along the path (VX_NLP) and the cars'
// positions and motion (VX_MCI, 8 cars a packet). Both go by UDP to a TCP
// client that gave a UDP port. Layouts: telvex_packets.h.

#include "external/telvex_local.h"

#include "core/base/packet.h"
#include "race/game_session.h"
#include "race/race_record.h"
#include "vehicle/car.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Only while a race with players runs on a loaded track.
bool CarsToReport() {
    const RaceRecord* race = CurrentRace;
    return race && race->playerCount > 0 && RaceControl.kind != SessionNone && CurrentWorld;
}

// 1-based place in the race order, 0 when not in it.
int PlaceOf(const RaceRecord& race, int entry) {
    for (int i = 0; i < race.positionCount; ++i)
        if (race.positions[i] == entry) return i + 1;
    return 0;
}

uint16_t Angle(double radians) {
    return uint16_t(int32_t(std::lround(radians * 32768.0 / kPi)));
}

// One car's 28 bytes.
void WriteCar(PacketWriter& out, const RaceRecord& race, int entry, uint8_t order) {
    const Car& car = *race.slots[entry].car;
    out.U16(uint32_t(std::max(car.follower.node, 0)));
    out.U16(car.progress.lapsDone + 1u);
    out.U8(race.slots[entry].info.id);
    out.U8(uint32_t(PlaceOf(race, entry)));
    uint8_t info = uint8_t(car.progress.raceFlags & 0x1F);
    if (car.driverless && car.ghostState == 1) info |= 0x20;
    out.U8(info | order);
    out.U8(0);
    out.S32(car.position.x);
    out.S32(car.position.y);
    out.S32(car.position.z);
    const Vec3& v = car.velocity;
    const double speed = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
    out.U16(uint32_t(std::clamp<double>(std::round(speed * 327.68), 0, 65535)));
    out.U16(Angle(std::atan2(-double(v.x), double(v.y))));
    const Matrix3& m = car.orientation;
    // The heading of the car's forward axis (its second column), so that a
    // car going straight has its heading for its direction of motion.
    out.U16(Angle(std::atan2(-double(m.m[0][1]), double(m.m[1][1]))));
    const double turn = std::round(double(car.angularVelocity.z) * 16384.0 / (2 * kPi));
    out.S16(int32_t(std::clamp(turn, -32767.0, 32767.0)));
}

} // namespace

void TelvexSendNodeLap(uint8_t reqI) {
    if (!CarsToReport() || !CurrentWorld->currentPath) return;
    const RaceRecord& race = *CurrentRace;
    const int n = race.playerCount;
    uint8_t p[NodeLapSize(MaxRacePlayers)];
    TelvexFillHeader(p, NodeLapSize(n), VX_NLP, reqI);
    p[3] = uint8_t(n);
    PacketWriter out(p + 4, sizeof p - 4);
    for (int i = 0; i < n; ++i) {
        const Car* car = race.slots[i].car;
        out.U16(car ? uint32_t(std::max(car->follower.node, 0)) : 0);
        out.U16(car ? car->progress.lapsDone + 1u : 0);
        out.U8(race.slots[i].info.id);
        out.U8(uint32_t(PlaceOf(race, i)));
    }
    TelvexSend(p, true);
}

void TelvexSendCarInfo(uint8_t reqI) {
    if (!CarsToReport()) return;
    const RaceRecord& race = *CurrentRace;
    int cars[MaxRacePlayers];
    int count = 0;
    for (int i = 0; i < race.playerCount; ++i)
        if (race.slots[i].car) cars[count++] = i;
    for (int first = 0; first < count; first += kVxCarsPerMci) {
        const int n = std::min(count - first, kVxCarsPerMci);
        uint8_t p[CarInfoSize(kVxCarsPerMci)];
        TelvexFillHeader(p, CarInfoSize(n), VX_MCI, reqI);
        p[3] = uint8_t(n);
        PacketWriter out(p + 4, size_t(CarInfoSize(n) - 4));
        for (int k = first; k < first + n; ++k) {
            const uint8_t order = uint8_t((k == 0 ? 0x40 : 0) | (k == count - 1 ? 0x80 : 0));
            WriteCar(out, race, cars[k], order);
        }
        TelvexSend(p, true);
    }
}
