// Packing a car's condition into the 56-byte car state block and back.
#include "vehicle/car_state_packet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float Pi = 3.14159265f;
constexpr float DirtPerStep = 0.16f / 7; ///< a wear step of the block

uint8_t ByteOf(float value) {
    if (!(value > 0)) return 0;
    if (value >= 255) return 255;
    return uint8_t(std::lround(value));
}

void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

float Kelvin(int n) {
    return AmbientTemperature + (TyreDisplayCeiling - AmbientTemperature) * float(n) / 63.0f;
}

// The damage bytes of a bent part: its bend as a share of where it breaks.
uint8_t BendByte(uint8_t state, float bend, float limit) {
    if (state == 0 || !(limit > 0)) return 0;
    if (state == 3) return 255;
    return uint8_t(std::min<long>(254, std::lround(bend * 255 / limit)));
}

void ApplyBend(uint8_t b, uint8_t& state, float& bend, float limit) {
    if (b != 0) {
        bend = limit * float(b) / 255;
        state = b == 255 ? 3 : 1;
    } else if (state) {
        bend = 0;
        state = 0;
    }
}

void ApplyWheel(Car& car, size_t index, const uint8_t* block) {
    CarWheel& w = car.wheelStates[index];
    const CarWheelSetup& setup = car.wheels[index];
    const WheelTyre& tyre = car.axles[w.axleIndex].tyre;
    float r = tyre.radius;

    uint8_t b = block[0];
    if (b != 0) {
        w.suspensionBend = 0.03f * r * float(b) / 255;
        if (b < 255) {
            if (w.suspensionState != 3) w.suspensionState = 1;
        } else if (w.suspensionState != 3) {
            BreakSuspension(w);
        }
    } else if (w.suspensionState) {
        if (w.suspensionState == 3) {
            w.springRate = setup.spring;
            w.bumpRate = setup.bump;
            w.reboundRate = setup.rebound;
        }
        w.suspensionBend = 0;
        w.suspensionState = 0;
    }
    ApplyBend(block[1], w.lowerLinkState, w.lowerArmBend, 0.333f * tyre.lowerArmLength);
    ApplyBend(block[2], w.upperLinkState, w.upperArmBend, 0.333f * tyre.upperArmLength);
    int8_t toe = int8_t(block[3]);
    if (toe != 0) {
        w.steeringDamageAngle = float(toe) * (Pi / 8) / 127;
        w.steeringState = (toe == 127 || toe == -127) ? 3 : 1;
    } else if (w.steeringState) {
        w.steeringDamageAngle = 0;
        w.steeringState = 0;
    }

    uint32_t temps = Get32(block + 4), wear = Get32(block + 8);
    w.deflated = uint8_t(temps >> 31);
    int segments = car.driverless ? 1 : TreadSegments;
    float depth = 0.03f * r;
    for (int k = 0; k < 3; ++k) {
        int n = int(wear >> (24 - 3 * k)) & 7;
        if (n == w.treadBytes[k]) continue;
        w.treadBytes[k] = uint8_t(n);
        float thickness = depth * (0.3f + 0.7f * float(n) / 7);
        for (int s = 0; s < segments; ++s) {
            TreadRib& rib = w.tread[s].ribs[k];
            if (rib.thickness > 0) rib.coreHeat *= thickness / rib.thickness;
            rib.thickness = thickness;
        }
    }
    int dirt = int(wear >> 27) & 7;
    if (dirt != w.treadBytes[3]) {
        w.treadBytes[3] = uint8_t(dirt);
        for (int s = 0; s < segments; ++s) w.tread[s].dirt = float(dirt) * DirtPerStep;
    }

    const int shifts[7] = {18, 12, 6, 0, 12, 6, 0};
    const uint32_t words[7] = {temps, temps, temps, temps, wear, wear, wear};
    const int bytes[7] = {TempInner, TempMiddle, TempOuter, TempGas, TempInnerSide, TempOuterSide,
                          TempRim};
    for (int i = 0; i < 7; ++i) {
        int n = int(words[i] >> shifts[i]) & 63;
        uint8_t& stored = w.temperatureBytes[bytes[i]];
        if (std::abs(n - int(stored)) < 2) continue;
        stored = uint8_t(n);
        float t = Kelvin(n);
        if (i < 3) {
            for (int s = 0; s < segments; ++s) {
                TreadRib& rib = w.tread[s].ribs[i];
                rib.coreHeat = t * tyre.treadMassFactor * rib.thickness * 2000 * 910;
            }
        } else if (i == 3) {
            w.gasHeat = t * w.gasMass * 1005;
        } else if (i < 6) {
            float heat = t * r * 0.015f * tyre.sidewallMassFactor * 2000 * 910;
            for (int s = 0; s < segments; ++s)
                (i == 4 ? w.tread[s].innerSideHeat : w.tread[s].outerSideHeat) = heat;
        } else {
            w.rimHeat = t * tyre.rimVolumeFactor * 1000 * 2700;
        }
    }
}

} // namespace

void BuildCarStatePacket(const Car& car, uint8_t (&packet)[CarStatePacketSize],
                         uint8_t playerId) {
    std::memset(packet, 0, sizeof packet);
    packet[0] = CarStatePacketType;
    packet[1] = playerId;
    packet[2] = ByteOf(car.engine.health * 255);
    packet[3] = ByteOf(car.engine.clutchHeat * 255);
    packet[4] = car.tankCapacity > 0 ? ByteOf(car.fuel / car.tankCapacity * 255) : 0;
    size_t n = std::min<size_t>(car.wheelStates.size(), 4);
    for (size_t i = 0; i < n; ++i) {
        const CarWheel& w = car.wheelStates[i];
        const WheelTyre& tyre = car.axles[w.axleIndex].tyre;
        uint8_t* block = packet + 8 + 12 * i;
        block[0] = w.suspensionState == 3 ? 255
                   : w.suspensionState
                       ? uint8_t(std::min<long>(254, std::lround(w.suspensionBend * 255 /
                                                                 (0.03f * tyre.radius))))
                       : 0;
        block[1] = BendByte(w.lowerLinkState, w.lowerArmBend, 0.333f * tyre.lowerArmLength);
        block[2] = BendByte(w.upperLinkState, w.upperArmBend, 0.333f * tyre.upperArmLength);
        // +-127 marks the extreme state; an ordinary bend stays within 126.
        long toe = std::lround(w.steeringDamageAngle * 127 / (Pi / 8));
        if (w.steeringState == 3)
            block[3] = uint8_t(int8_t(w.steeringDamageAngle < 0 ? -127 : 127));
        else if (w.steeringState)
            block[3] = uint8_t(int8_t(std::clamp<long>(toe, -126, 126)));
        const uint8_t* tb = w.temperatureBytes;
        uint32_t temps = uint32_t(tb[TempInner] & 63) << 18 | uint32_t(tb[TempMiddle] & 63) << 12 |
                         uint32_t(tb[TempOuter] & 63) << 6 | uint32_t(tb[TempGas] & 63);
        if (w.deflated) temps |= 1u << 31;
        uint32_t wear = uint32_t(w.treadBytes[3] & 7) << 27 | uint32_t(w.treadBytes[0] & 7) << 24 |
                        uint32_t(w.treadBytes[1] & 7) << 21 | uint32_t(w.treadBytes[2] & 7) << 18 |
                        uint32_t(tb[TempInnerSide] & 63) << 12 |
                        uint32_t(tb[TempOuterSide] & 63) << 6 | uint32_t(tb[TempRim] & 63);
        Put32(block + 4, temps);
        Put32(block + 8, wear);
    }
}

bool ApplyCarStatePacket(Car& car, const uint8_t* packet, int length) {
    if (!packet || length != CarStatePacketSize || packet[0] != CarStatePacketType) return false;
    if (!car.driverless) return false;
    car.engine.health = float(packet[2]) / 255;
    car.engine.clutchHeat = float(packet[3]) / 255;
    car.fuel = float(packet[4]) * car.tankCapacity / 255;
    size_t n = std::min({car.wheelStates.size(), car.wheels.size(), size_t(4)});
    for (size_t i = 0; i < n; ++i) ApplyWheel(car, i, packet + 8 + 12 * i);
    car.damageRefresh = 1;
    return true;
}

void BuildResetRequestPacket(const CarResetRequest& request, uint8_t playerId,
                             uint8_t (&packet)[CarResetRequestSize]) {
    packet[1] = playerId;
    packet[2] = request.offRoad ? 1 : 0;
    packet[3] = 0;
    Put32(packet + 4, uint32_t(request.node));
    uint32_t lateral;
    std::memcpy(&lateral, &request.lateral, 4);
    Put32(packet + 8, lateral);
    Put32(packet + 12, uint32_t(request.position.x));
    Put32(packet + 16, uint32_t(request.position.y));
    Put32(packet + 20, uint32_t(request.position.z));
}

bool ReadResetRequestPacket(const uint8_t* packet, int length, CarResetRequest& request,
                            uint8_t& playerId) {
    if (!packet || length != CarResetRequestSize || packet[0] != CarResetRequestType) return false;
    CarResetRequest r;
    playerId = packet[1];
    r.offRoad = packet[2] ? 1 : 0;
    r.adjusted = 0;
    r.node = int32_t(Get32(packet + 4));
    uint32_t lateral = Get32(packet + 8);
    std::memcpy(&r.lateral, &lateral, 4);
    if (!std::isfinite(r.lateral) || std::fabs(r.lateral) > 1000) return false;
    r.position = {int32_t(Get32(packet + 12)), int32_t(Get32(packet + 16)),
                  int32_t(Get32(packet + 20))};
    request = r;
    return true;
}
