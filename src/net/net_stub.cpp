// Minimal network services until the multiplayer code exists.
#include "net/net.h"

int PositionsByUdp = 0;
int NetworkDebug = 0;

int IsLiveOnlineHost() {
    return 0;
}
void RemoveAllGuests() {}
void RequestTcpPositions() {}
void HostWindowKey(int) {}
