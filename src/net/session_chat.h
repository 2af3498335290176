#pragma once
// Chat lines and text messages of an online session.
//
// ChatPacket (immediate type 1): 1 the total size (a multiple of 4, 8..100,
// its last byte zero), 2..3 zero, from 4 the text. A guest sends its lines to
// the host; the host runs a guest's slash line through its command processor
// for that guest and relays every other line to the other guests, forwarded
// with the sender's connection id. The host's own lines go to every guest.
//
// TextMessagePacket (immediate type 43, 68 bytes, only from the host): 1 a
// code (the host link check reads it), 2 set when a joining guest's join
// screen takes the text, 3 a code page index (1..9) for a text that is not one
// of the numbered messages, from 4 the text (64 bytes).

#include "net/session.h"

#include <cstdint>

// What the chat needs of the interface above the session. Program lifetime:
// filled at start-up; tests fill their own. Null entries: nothing is shown,
// no line is an outside program's and messages are never blocked.
struct SessionChatHooks {
    // Shows a chat packet's line as said by connection c.
    void (*show)(const uint8_t* packet, int connection) = nullptr;
    // The first character of a line for the outside programs' control.
    bool (*isOutsidePrefix)(char c) = nullptr;
    // The local user blocks chat lines and their sound.
    bool (*messagesBlocked)() = nullptr;
};
extern SessionChatHooks SessionChat;

constexpr int kTextMessageSize = 68;

// Sends this peer's chat packet (size bytes): a host or a lone player to every
// guest, unless it is a line for the outside programs; a guest to its host.
void SendChatPacket(NetSession& s, const uint8_t* packet, int size);
// Host: a text message packet with the text to connection c (shown here when
// c is this peer).
void SendTextMessage(NetSession& s, int c, const char* text, uint8_t code = 0);

void ApplyChatPacket(NetSession& s, int c, const uint8_t* packet, int length);
void ApplyTextMessagePacket(NetSession& s, int c, const uint8_t* packet, int length);
// MessageBlockPacket (frame type 64, 4 bytes): 1 set when connection c blocks
// the chat, 0 when it takes it again.
void ApplyMessageBlockPacket(NetSession& s, int c, const uint8_t* packet, int length);
