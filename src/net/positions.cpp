/*
 * Builds position packets from car snapshots, decides when each is due and judges the age of
 * received ones. BuildPositionIfDue waits for the longer of a fixed interval and a budget;
 * LowerPositionBudget shrinks that budget as the inputs move away from the last packet sent. Both
 * depend on the PositionSender, whose copy of the last packet is what new state and inputs are
 * compared with. On the receiving side ReadPositionHead, PositionFresh and RemoteCarAgeRule work
 * from their arguments alone.
 */
#include "net/positions.h"

#include "core/base/fixed_math.h"
#include "core/base/packet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr size_t kStateBytesAt = 8; ///< where a packet holds its three state bytes

int32_t Round32(double v) {
    return int32_t(std::clamp(std::llround(v), -2147483648LL, 2147483647LL));
}
// Clamps before narrowing, so 40000 becomes 32767 and does not wrap to a negative number.
int16_t Round16(double v) {
    return int16_t(std::clamp(std::lround(v), -32768L, 32767L));
}

} // namespace

PositionHead ReadPositionHead(const uint8_t* packet, int length) {
    PacketReader in(packet, size_t(std::max(length, 0)));
    PositionHead head;
    head.frameTag = in.U16();
    head.playerId = in.U8();
    return in.Overflowed() ? PositionHead{} : head;
}

uint32_t PackDirection(const float v[3], float* magnitude) {
    double m = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
    // Keeps the divisions below away from zero. Written as a negated test, it also catches a
    // length that is not a number.
    if (!(m > 0.01)) m = 0.01;
    *magnitude = float(m);
    // The factor is 511 x 2^22, so the top ten bits hold the component in 511ths. For (3, 4, 0)
    // the length is 5 and x is 0.6 x 511 = 306.6, kept as 306; y is 408.
    uint32_t x = uint32_t(Round32(v[0] * 2143289344.0 / m));
    uint32_t y = uint32_t(Round32(v[1] * 2143289344.0 / m));
    uint32_t z = uint32_t(Round32(v[2] * 2143289344.0 / m));
    return (x & 0xFFC00000u) | ((y >> 22) << 12) | ((z >> 22) << 2);
}

void StateBytes(const CarSnapshot& car, uint8_t out[3]) {
    uint8_t a = uint8_t((car.stateA1 & 15) | (car.stateA2 << 4));
    if (car.noLapsDone) a |= 0x40;
    if (car.stateA3 && car.modeA4 != 4) a |= 0x80;
    uint8_t b = uint8_t((car.lookWord & 7) | (car.flagB1 ? 0x80 : 0));
    // Only the top two bits of this value are sent: 0.5 becomes 32768, and 32768 >> 14 is 2. The
    // byte therefore changes only when the value crosses a quarter of its range.
    uint32_t c4 = uint32_t(std::lround(std::clamp(car.valueC4, 0.0f, 1.0f) * 65535.0));
    uint8_t c =
        uint8_t((car.flagC1 ? 1 : 0) | (car.valueC2 ? 2 : 0) | (car.valueC3 ? 4 : 0) |
                (car.engineControl ? 8 : 0) | ((car.clutchWord >> 14) << 4) | ((c4 >> 14) << 6));
    out[0] = a;
    out[1] = b;
    out[2] = c;
}

void EncodePositionPacket(const CarSnapshot& car, uint16_t frameTag, uint8_t playerId,
                          uint8_t packet[kPositionPacketSize]) {
    PacketWriter out(packet, kPositionPacketSize);
    out.U16(frameTag);
    out.U8(playerId);
    out.U8(0);
    out.U16(car.steering);
    // The throttle byte has two sources: the control value scaled to 255, where 0.5 gives 128, or
    // the high byte of the throttle word.
    out.U8(car.engineControl
               ? uint8_t(std::lround(std::clamp(car.engineControlValue, 0.0f, 1.0f) * 255.0))
               : uint8_t(car.throttleWord >> 8));
    out.U8(uint8_t(car.brakeWord >> 8));
    uint8_t state[3];
    StateBytes(car, state);
    out.Bytes(state, 3);
    out.U8(0);
    for (int i = 0; i < 3; ++i) out.S32(ToFixed(car.position[i]));
    for (int i = 0; i < 3; ++i) out.S16(Round16(car.axes[i][0] * 32767.0));
    for (int i = 0; i < 3; ++i) out.S16(Round16(car.axes[i][1] * 32767.0));
    float m;
    uint32_t word = PackDirection(car.velocity, &m);
    out.F32(m);
    out.U32(word);
    word = PackDirection(car.angularVelocity, &m);
    out.F32(m);
    out.U32(word);
    auto scaled = [](float v, float ref, double by) {
        return ref != 0 ? Round16(v * by / ref) : 0;
    };
    // The engine values are scaled to 65535 in a 16-bit field: the low 16 bits
    // are kept, so a value of 0..1 reads back whole as unsigned.
    auto wrapped = [](float v, float ref) {
        return ref != 0 ? uint16_t(Round32(v * 65535.0 / ref)) : uint16_t(0);
    };
    out.U16(wrapped(car.engineN1, car.refR1));
    out.U16(wrapped(car.engineN2, car.refR2));
    // Wheels beyond the count are written as zeros, so the packet keeps its fixed size.
    int wheels = std::clamp(car.wheelCount, 0, 4);
    for (int w = 0; w < 4; ++w)
        out.S16(w < wheels ? scaled(car.wheelW1[w], car.refR3, 32767.0) : 0);
    for (int w = 0; w < 4; ++w) {
        double ratio =
            w < wheels && car.wheelW3[w] != 0 ? car.wheelW2[w] * 255.0 / car.wheelW3[w] : 0;
        // A ratio of 1 to 4 gives 63.75, sent as 64. Ratios below 0 or above 1 go to the ends, and
        // a zero divisor was already turned into 0.
        out.U8(uint8_t(std::clamp(std::lround(ratio), 0L, 255L)));
    }
}

int PositionInterval(int packetsPerSecond) {
    // The steps between packets, rounded down: 3 a second gives 33, 12 gives 8. The clamp also
    // prevents a division by zero.
    return 100 / std::clamp(packetsPerSecond, 3, 12);
}

bool BuildPositionIfDue(PositionSender& sender, const CarSnapshot& car, uint32_t raceStep,
                        int packetsPerSecond, uint16_t frameTag, uint8_t playerId,
                        uint8_t out[kPositionPacketSize]) {
    uint8_t state[3];
    StateBytes(car, state);
    // A changed state byte drops the budget, so only the fixed interval is still waited for. The
    // budget stays at 0 even if this call sends nothing.
    if (std::memcmp(state, sender.last + kStateBytesAt, 3) != 0) sender.budget = 0;
    uint32_t wait = uint32_t(std::max(PositionInterval(packetsPerSecond), sender.budget / 256));
    if (raceStep < sender.lastSendStep + wait) return false;
    EncodePositionPacket(car, frameTag, playerId, out);
    sender.lastSendStep = raceStep;
    std::memcpy(sender.last, out, kPositionPacketSize);
    // 0x8000 / 256 is 128 steps, the longest wait, which holds while neither inputs nor state
    // change.
    sender.budget = 0x8000;
    return true;
}

void LowerPositionBudget(PositionSender& sender, const CarSnapshot& car) {
    PacketReader last(sender.last, kPositionPacketSize);
    last.Skip(4); // frame tag, player id
    int steering = int(car.steering) - int(last.U16());
    int throttle = int(car.throttleWord >> 8) - int(last.U8());
    int brake = int(car.brakeWord >> 8) - int(last.U8());
    // The difference is taken from the last packet sent, so an input that is held keeps lowering
    // the budget. A brake byte 255 away takes off 510 a call: after 43 calls 10838 is left, a wait
    // of 42 steps.
    int change = std::abs(steering) / 8 + 2 * std::abs(throttle) + 2 * std::abs(brake);
    sender.budget = std::max(0, sender.budget - change);
}

bool PositionFresh(uint16_t sendTarget, uint16_t tag, PositionSource source) {
    // The 16-bit difference survives the wrap of the frame number: target 5 and tag 65530 give age
    // 11. A tag ahead of the target gives a negative age, which only GuestTcp refuses.
    int age = int16_t(uint16_t(sendTarget - tag));
    switch (source) {
    case PositionSource::GuestUdp:
        return age < 100;
    case PositionSource::GuestTcp:
        return age >= 0 && age < 100;
    default:
        return age < 50;
    }
}

RemoteCarAge RemoteCarAgeRule(uint32_t raceStep, uint32_t tag) {
    RemoteCarAge r{};
    r.age = int32_t(raceStep - tag);
    // At exactly 100 steps behind, all 100 are still replayed; at 101 the car is a ghost with
    // none, though secondsSince still reads 1.01.
    r.ghost = r.age > 100;
    r.replaySteps = r.ghost || r.age < 1 ? 0 : r.age;
    r.secondsSince = r.age < 1 ? 0.0f : float(r.age) * 0.01f;
    return r;
}
