#pragma once
// The outside-program control server as the program core sees it.

#include <cstdint>

// Closes every client and both sockets; nothing when the server is not open.
void TelvexShutdown();

// The Telvex port setting, decimal text of at most 7 characters.
void SetTelvexPortText(const char* port);
// Opens the Telvex sockets on the port setting; false with a message line on
// failure.
bool TelvexOpen();
// Telvex's own value for "MP Speedup Opt", -1 when it holds none.
int TelvexSpeedupOption();

// result: 0 saved, 3 failed.
void TelvexSendScreenshotReply(int client, int result);
// True while the server is open; every new message line is then copied to its
// clients.
bool TelvexActive();
// One message line to every client: the chat sender's connection id, player id
// and user type (1 player, 2 outside program), the sender prefix length, and
// the text; all four numbers 0 for a line that is not chat.
void TelvexSendMessageOut(int connectionId, int playerId, int userType, int prefixLength,
                          const char* text);
// A chat line starting with this character comes from an outside program.
bool IsTelvexPrefix(char c);
// A packet (in its relayed form) to every program on this computer.
void TelvexSendToLocal(const uint8_t* packet, int size);
