// A stand-in for the head tracker's client library: every entry point
// succeeds, except registration when FAKE_NPCLIENT_REFUSE is set.
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
int transmitting = 0;
// Raised before each record is filled, so the first one carries 1 and successive records differ.
uint16_t frame = 0;
} // namespace

extern "C" {
int NP_RegisterWindowHandle(uintptr_t) {
    // Looked up at every call, so refusal can change between registrations.
    return std::getenv("FAKE_NPCLIENT_REFUSE") ? 1 : 0;
}
int NP_UnregisterWindowHandle() {
    return 0;
}
int NP_RegisterProgramProfileID(uint16_t) {
    return 0;
}
int NP_QueryVersion(uint16_t* version) {
    *version = 0x0400;
    return 0;
}
int NP_RequestData(uint16_t) {
    return 0;
}
int NP_GetData(void* record) {
    // Without a started transmission the caller's record stays untouched.
    if (!transmitting) return 1;
    uint16_t header[2] = {0, ++frame};
    std::memcpy(record, header, sizeof header);
    float yaw = 8191.5f;
    // The yaw lands at byte 16: 8 bytes, then two floats. Bytes other than these and the first
    // four keep what the caller had there.
    std::memcpy(static_cast<char*>(record) + 8 + 2 * sizeof(float), &yaw, sizeof yaw);
    return 0;
}
int NP_StartCursor() {
    return 0;
}
int NP_StopCursor() {
    return 0;
}
int NP_ReCenter() {
    return 0;
}
int NP_StartDataTransmission() {
    transmitting = 1;
    return 0;
}
int NP_StopDataTransmission() {
    transmitting = 0;
    return 0;
}
}
