#pragma once
// Multiplayer and online services: what the program core asks of them.

extern int PositionsByUdp; ///< 1 while position updates come by UDP
extern int NetworkDebug;   ///< network debug messages on or off

int IsLiveOnlineHost();
void RemoveAllGuests();
void RequestTcpPositions();
// Key input of the dedicated host window (characters and key codes).
void HostWindowKey(int key);
