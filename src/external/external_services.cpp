/*
 * Answers for the control server as if it were closed: opening fails, no character is a prefix,
 * and messages and packets are dropped.
 */
#include "external/external.h"

void TelvexShutdown() {}

// Stand-ins until the Telvex server exists.
void SetTelvexPortText(const char*) {}
bool TelvexOpen() {
    return false;
}
int TelvexSpeedupOption() {
    return -1;
}

void TelvexSendScreenshotReply(int, int) {}
bool TelvexActive() {
    return false;
}
void TelvexSendMessageOut(int, int, int, int, const char*) {}
bool IsTelvexPrefix(char) {
    return false;
}
void TelvexSendToLocal(const uint8_t*, int) {}
