#include "external/external.h"

// Stand-ins until the Telvex server exists.
void SetTelvexPortText(const char*) {}
bool TelvexOpen() {
    return false;
}
int TelvexSpeedupOption() {
    return -1;
}
