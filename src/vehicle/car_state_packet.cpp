// Packing a car's condition into the 56-byte car state block and back.
#include "vehicle/car_state_packet.h"

#include "core/base/packet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float Pi = 3.14159265f;
// Dirt travels as a 3-bit step from 0 to 7, so step 7 stands for 0.16 and step 3 for about 0.069.
constexpr float DirtPerStep = 0.16f / 7; ///< a wear step of the block

// Rounds to the nearest byte and clamps first, so the cast cannot wrap. The negated test also
// sends a NaN to 0. A health of 0.5 arrives as 127.5 and becomes 128.
uint8_t ByteOf(float value) {
    if (!(value > 0)) return 0;
    if (value >= 255) return 255;
    return uint8_t(std::lround(value));
}

// Maps a 6-bit step linearly: 0 gives AmbientTemperature and 63 gives TyreDisplayCeiling.
float Kelvin(int n) {
    return AmbientTemperature + (TyreDisplayCeiling - AmbientTemperature) * float(n) / 63.0f;
}

// The damage bytes of a bent part: its bend as a share of where it breaks.
uint8_t BendByte(uint8_t state, float bend, float limit) {
    if (state == 0 || !(limit > 0)) return 0;
    if (state == 3) return 255;
    // 255 is kept for state 3, so a part that is only bent stops at 254 however far it has gone. A
    // bend of half the limit gives 128.
    return uint8_t(std::min<long>(254, std::lround(bend * 255 / limit)));
}

// The inverse of BendByte: 255 restores state 3 with the bend at its limit, 128 gives state 1 at
// about half of it. A zero byte straightens the part, even one in state 3.
void ApplyBend(uint8_t b, uint8_t& state, float& bend, float limit) {
    if (b != 0) {
        bend = limit * float(b) / 255;
        state = b == 255 ? 3 : 1;
    } else if (state) {
        bend = 0;
        state = 0;
    }
}

// One wheel's 12 bytes: suspension, lower and upper link bends, toe, then the
// temperature word and the wear word.
void ApplyWheel(Car& car, size_t index, PacketReader& block) {
    CarWheel& w = car.wheelStates[index];
    const CarWheelSetup& setup = car.wheels[index];
    const WheelTyre& tyre = car.axles[w.axleIndex].tyre;
    float r = tyre.radius;

    uint8_t b = block.U8();
    if (b != 0) {
        // The full scale is 3% of the tyre radius, the same as in BuildCarStatePacket; the two
        // must change together.
        w.suspensionBend = 0.03f * r * float(b) / 255;
        if (b < 255) {
            // A partial byte does not lead out of state 3; only a zero byte does.
            if (w.suspensionState != 3) w.suspensionState = 1;
        } else if (w.suspensionState != 3) {
            // Runs only on the change into state 3, so repeated blocks with 255 do not break the
            // suspension again.
            BreakSuspension(w);
        }
    } else if (w.suspensionState) {
        // Leaving state 3 puts the spring and damper rates back to the car's setup values; a
        // merely bent suspension needs only its bend and state cleared.
        if (w.suspensionState == 3) {
            w.springRate = setup.spring;
            w.bumpRate = setup.bump;
            w.reboundRate = setup.rebound;
        }
        w.suspensionBend = 0;
        w.suspensionState = 0;
    }
    ApplyBend(block.U8(), w.lowerLinkState, w.lowerArmBend, 0.333f * tyre.lowerArmLength);
    ApplyBend(block.U8(), w.upperLinkState, w.upperArmBend, 0.333f * tyre.upperArmLength);
    int8_t toe = block.S8();
    if (toe != 0) {
        // The sign is the direction of the bend and 127 is a full pi/8, so a byte of 64 is about
        // 0.198 rad.
        w.steeringDamageAngle = float(toe) * (Pi / 8) / 127;
        w.steeringState = (toe == 127 || toe == -127) ? 3 : 1;
    } else if (w.steeringState) {
        w.steeringDamageAngle = 0;
        w.steeringState = 0;
    }

    uint32_t temps = block.U32();
    uint32_t wear = block.U32();
    w.deflated = uint8_t(temps >> 31);
    int segments = car.driverless ? 1 : TreadSegments;
    float depth = 0.03f * r;
    for (int k = 0; k < 3; ++k) {
        // Ribs 0, 1 and 2 sit at bits 24, 21 and 18 of the wear word, with dirt above them at bit
        // 27.
        int n = int(wear >> (24 - 3 * k)) & 7;
        // An unchanged step leaves the rib alone, so its finer local thickness is not snapped back
        // to the coarse one.
        if (n == w.treadBytes[k]) continue;
        w.treadBytes[k] = uint8_t(n);
        // Step 7 is the full depth, step 0 still leaves 30% of it, and step 3 gives 60%.
        float thickness = depth * (0.3f + 0.7f * float(n) / 7);
        for (int s = 0; s < segments; ++s) {
            TreadRib& rib = w.tread[s].ribs[k];
            // Heat is proportional to thickness, so scaling both by the same ratio keeps the rib's
            // temperature. The test avoids dividing by zero.
            if (rib.thickness > 0) rib.coreHeat *= thickness / rib.thickness;
            rib.thickness = thickness;
        }
    }
    int dirt = int(wear >> 27) & 7;
    if (dirt != w.treadBytes[3]) {
        w.treadBytes[3] = uint8_t(dirt);
        for (int s = 0; s < segments; ++s) w.tread[s].dirt = float(dirt) * DirtPerStep;
    }

    // Entry i of the three tables describes one temperature, and the branches below rely on this
    // order: 0 to 2 ribs, 3 gas, 4 and 5 sidewalls, 6 rim.
    const int shifts[7] = {18, 12, 6, 0, 12, 6, 0};
    const uint32_t words[7] = {temps, temps, temps, temps, wear, wear, wear};
    const int bytes[7] = {TempInner,     TempMiddle,    TempOuter, TempGas,
                          TempInnerSide, TempOuterSide, TempRim};
    for (int i = 0; i < 7; ++i) {
        int n = int(words[i] >> shifts[i]) & 63;
        uint8_t& stored = w.temperatureBytes[bytes[i]];
        // A difference of one step is ignored and the stored byte kept, so slow drift still gets
        // through: with 30 stored, 31 is skipped and 32 is applied.
        if (std::abs(n - int(stored)) < 2) continue;
        stored = uint8_t(n);
        float t = Kelvin(n);
        if (i < 3) {
            for (int s = 0; s < segments; ++s) {
                TreadRib& rib = w.tread[s].ribs[i];
                // The wheel keeps heat rather than temperature. This uses the rib's thickness, so
                // the wear loop must run first.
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

void BuildCarStatePacket(const Car& car, uint8_t (&packet)[CarStatePacketSize], uint8_t playerId) {
    PacketWriter out(packet);
    out.U8(FrameCarState);
    out.U8(playerId);
    out.U8(ByteOf(car.engine.health * 255));
    out.U8(ByteOf(car.engine.clutchHeat * 255));
    out.U8(car.tankCapacity > 0 ? ByteOf(car.fuel / car.tankCapacity * 255) : 0);
    out.Zeros(3);
    // Eight header bytes and four wheels of 12 fill the 56 exactly, so further wheels are not
    // sent.
    size_t n = std::min<size_t>(car.wheelStates.size(), 4);
    for (size_t i = 0; i < n; ++i) {
        const CarWheel& w = car.wheelStates[i];
        const WheelTyre& tyre = car.axles[w.axleIndex].tyre;
        out.U8(w.suspensionState == 3 ? 255
               : w.suspensionState
                   ? uint8_t(std::min<long>(
                         254, std::lround(w.suspensionBend * 255 / (0.03f * tyre.radius))))
                   : 0);
        out.U8(BendByte(w.lowerLinkState, w.lowerArmBend, 0.333f * tyre.lowerArmLength));
        out.U8(BendByte(w.upperLinkState, w.upperArmBend, 0.333f * tyre.upperArmLength));
        // +-127 marks the extreme state; an ordinary bend stays within 126.
        long toe = std::lround(w.steeringDamageAngle * 127 / (Pi / 8));
        if (w.steeringState == 3)
            out.S8(w.steeringDamageAngle < 0 ? -127 : 127);
        else if (w.steeringState)
            out.S8(int32_t(std::clamp<long>(toe, -126, 126)));
        else
            out.U8(0);
        // Each value is masked to its field's width so that it cannot spill into its neighbour.
        const uint8_t* tb = w.temperatureBytes;
        uint32_t temps = uint32_t(tb[TempInner] & 63) << 18 | uint32_t(tb[TempMiddle] & 63) << 12 |
                         uint32_t(tb[TempOuter] & 63) << 6 | uint32_t(tb[TempGas] & 63);
        if (w.deflated) temps |= 1u << 31;
        uint32_t wear = uint32_t(w.treadBytes[3] & 7) << 27 | uint32_t(w.treadBytes[0] & 7) << 24 |
                        uint32_t(w.treadBytes[1] & 7) << 21 | uint32_t(w.treadBytes[2] & 7) << 18 |
                        uint32_t(tb[TempInnerSide] & 63) << 12 |
                        uint32_t(tb[TempOuterSide] & 63) << 6 | uint32_t(tb[TempRim] & 63);
        out.U32(temps);
        out.U32(wear);
    }
    // Fills the places of missing wheels with zeros when the car has fewer than four.
    out.Zeros(sizeof packet - out.Length());
}

bool ApplyCarStatePacket(Car& car, const uint8_t* packet, int length) {
    // The length is tested before the first byte is read, and both refusals come before any write
    // to the car.
    if (!packet || length != CarStatePacketSize || packet[0] != FrameCarState) return false;
    if (!car.driverless) return false;
    PacketReader in(packet, size_t(length));
    in.Skip(2); // type, player id
    car.engine.health = float(in.U8()) / 255;
    car.engine.clutchHeat = float(in.U8()) / 255;
    // Fuel is sent as a share of the tank and scaled by this computer's own capacity for the car.
    car.fuel = float(in.U8()) * car.tankCapacity / 255;
    in.Skip(3);
    // ApplyWheel indexes both wheel arrays with the same number, so the shorter one sets the
    // limit.
    size_t n = std::min({car.wheelStates.size(), car.wheels.size(), size_t(4)});
    for (size_t i = 0; i < n; ++i) ApplyWheel(car, i, in);
    car.damageRefresh = 1;
    return true;
}

void BuildResetRequestPacket(const CarResetRequest& request, uint8_t playerId,
                             uint8_t (&packet)[CarResetRequestSize]) {
    PacketWriter out(packet);
    out.U8(ImmediateCarResetRequest);
    out.U8(playerId);
    out.U8(request.offRoad ? 1 : 0);
    out.U8(request.adjusted ? 1 : 0);
    out.S32(request.node);
    out.F32(request.lateral);
    out.S32(request.position.x);
    out.S32(request.position.y);
    out.S32(request.position.z);
}

bool ReadResetRequestPacket(const uint8_t* packet, int length, CarResetRequest& request,
                            uint8_t& playerId) {
    if (!packet || length != CarResetRequestSize || packet[0] != ImmediateCarResetRequest)
        return false;
    PacketReader in(packet, size_t(length));
    in.Skip(1);
    // Filled locally and copied out only after the last check, so a refused packet leaves the
    // caller's request and playerId as they were.
    CarResetRequest r;
    uint8_t player = in.U8();
    r.offRoad = in.U8() ? 1 : 0;
    r.adjusted = in.U8() ? 1 : 0;
    r.node = in.S32();
    r.lateral = in.F32();
    r.position.x = in.S32();
    r.position.y = in.S32();
    r.position.z = in.S32();
    // The finite test is needed because a NaN would pass the comparison with 1000; exactly 1000
    // either way is accepted.
    if (in.Overflowed() || !std::isfinite(r.lateral) || std::fabs(r.lateral) > 1000) return false;
    playerId = player;
    request = r;
    return true;
}
