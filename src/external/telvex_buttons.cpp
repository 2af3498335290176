#include "external/telvex_buttons.h"

#include "core/base/packet_types.h"
#include "external/external.h"
#include "net/session.h"

TelvexButton TelvexButtons[2 * TelvexButtonsPerSet];

namespace {

void FreeSet(int set) {
    for (int i = 0; i < TelvexButtonsPerSet; ++i)
        TelvexButtons[set * TelvexButtonsPerSet + i] = TelvexButton{};
}

bool SetHoldsAny(int set) {
    for (int i = 0; i < TelvexButtonsPerSet; ++i)
        if (TelvexButtons[set * TelvexButtonsPerSet + i].Used()) return true;
    return false;
}

} // namespace

void FreeHostButtons() {
    FreeSet(0);
}

void FreeProgramButtons() {
    FreeSet(1);
}

void ClearButtonSet(int set, uint8_t (&packet)[TelvexButtonFunctionSize]) {
    const bool held = SetHoldsAny(set);
    if (held) FreeSet(set);
    packet[0] = ImmediateRelayButtonFunction;
    packet[1] = TelvexButtonFunctionSize;
    packet[2] = 0;
    packet[3] = held ? 2 : 3;
    for (int i = 4; i < TelvexButtonFunctionSize; ++i) packet[i] = 0;
}

void ClearHostButtons() {
    uint8_t packet[TelvexButtonFunctionSize];
    ClearButtonSet(0, packet);
    SendToHost(Session, packet, TelvexButtonFunctionSize);
}

void ClearLocalProgramButtons() {
    uint8_t packet[TelvexButtonFunctionSize];
    ClearButtonSet(1, packet);
    TelvexSendToLocal(packet, TelvexButtonFunctionSize);
}
