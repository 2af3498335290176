#pragma once
// The programs outside as the screens and the program see them: the control
// server (Telvex) through which outside programs watch and drive the
// simulator over TCP and UDP, and the two telemetry outputs (Dialvex, the
// dashboard data, and Motrex, the motion data) sent as UDP datagrams.
//
// The server lives on the main thread: the entry screen polls it once per
// frame (TelvexPoll) and the game sends its periodic packets after every
// race step. It listens on 127.0.0.1, or on the game IP when one is set and
// an admin password guards the clients.

#include <cstdint>

struct Screen;

// What the server asks of the program and the screens above it. Program
// lifetime: filled at start-up (core/program/services.cpp); tests fill their
// own. A null entry does nothing.
struct TelvexServices {
    // Runs a line as the user typed it, with the rights of a remote line.
    void (*runCommand)(const char* text) = nullptr;
    // A key for the input screen (without graphics the host window), as a
    // remote key press.
    void (*pressKey)(int key, bool shift, bool ctrl) = nullptr;
    // The entry screen is idle: no sub-screen, nothing loading, no game.
    bool (*entryIdle)() = nullptr;
    // A replay file can be opened now.
    bool (*canOpenReplay)() = nullptr;
    // Queues a replay for playing (kind 0 single-player, 1 multiplayer).
    void (*queueReplay)(const char* name, int kind) = nullptr;
    // The program runs in a window.
    bool (*windowed)() = nullptr;
};
extern TelvexServices TelvexHooks;

// Connects the race's and the session's reports and the relayed button
// packets to the server and the outputs (start-up).
void InstallExternal();

// The Telvex port setting, decimal text of at most 7 characters.
void SetTelvexPortText(const char* port);
// Opens the Telvex sockets on the port setting (shutting down first); false
// with a message line on failure.
bool TelvexOpen();
// Closes every client and both sockets and stops the outputs a client
// started; nothing when the server is not open.
void TelvexShutdown();
// The per-frame service while the server is open (the entry screen).
void TelvexPoll();
// Something waits on the server's sockets: a connection, a datagram or a
// client's bytes. The main loop then runs the frame (and the poll) even
// when the menus are idle.
bool TelvexWaiting();
// After each race step while the server is open.
void TelvexPeriodicSend();
// One message line with the port and the clients, or "not initialised".
void TelvexStatusLine();
// The TCP and UDP port the server is bound to, 0 while closed.
int TelvexPort();
// True while the server is open; every new message line is then copied to its
// clients.
bool TelvexActive();
// While set by a client, the main loop adds no game time.
bool TelvexTimeStopped();
// Telvex's own value for "MP Speedup Opt", -1 when it holds none.
int TelvexSpeedupOption();

// result: 0 saved, 3 failed.
void TelvexSendScreenshotReply(int client, int result);
// One message line to the clients: the chat sender's connection id, player id
// and user type (1 player, 2 outside program, 3 the "o" command), the sender
// prefix length, and the text; all four numbers 0 for a line that is not chat.
void TelvexSendMessageOut(int connectionId, int playerId, int userType, int prefixLength,
                          const char* text);
// A chat line starting with this character is meant for an outside program.
bool IsTelvexPrefix(char c);
// A packet to every program on this computer that asked for local buttons.
void TelvexSendToLocal(const uint8_t* packet, int size);

// Set by each screen that draws the outside programs' buttons in this frame,
// cleared at the start of the entry screen's frame. Program lifetime.
extern bool TelvexInterfaceFlag;
