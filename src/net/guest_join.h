#pragma once
// The guest's side of joining a host on the local network, one step per
// frame: the connect thread, the handshake, the queue and the OK, the UDP
// link, the scrutineering checks, the session's state, and the first frames
// of every connection. The join screen shows its status and drives it; it
// draws nothing itself.
//
// States: 0 idle; 7 connecting; 8 connect thread started; 22 waiting for the
// connect; 11 waiting for the track information (or the challenge); 19 join
// request due; 20 waiting for the OK (queued while the position is not 0);
// 21 UDP link; 23 waiting for the scrutineering packet and the game
// information; 25 asking for the session's state; 27 taking the state; 28
// waiting for the first frames of every connection; 30 joined.

#include <cstdint>

struct GuestJoinRecord {
    int state = 0;
    uint32_t lastProgress = 0; ///< game clock ms
    uint32_t lastProbe = 0;
    uint32_t lastRequest = 0;
    int slot = -1;
    int ownId = 0;
    int queuePosition = 0;
    bool scrutinised = false;
    uint8_t ruleByte = 0;
    char address[16] = {};
    char port[8] = {};
    char password[16] = {}; ///< secret: never shown or logged
    char hostName[32] = {};
    char status[64] = {};
    char failure[64] = {}; ///< why the join ended, "" while it runs or after success
};
// Session lifetime: GuestJoinStart fills it, GuestJoinCancel and a finished
// join clear the running state.
extern GuestJoinRecord GuestJoin;

// Starts joining the host at a local network address: false (with the text
// in failure) when the address is not a private one.
bool GuestJoinStart(const char* address, const char* port, const char* password);
// One step; the state after it (0 when the join ended: failure tells why).
int GuestJoinFrame();
// Ends the join: the network stops and the session is reset.
void GuestJoinCancel(const char* why);
bool GuestJoinRunning();
// One whole message from the host, read as the current state reads it.
void GuestJoinReceive(int length, const uint8_t* data);
