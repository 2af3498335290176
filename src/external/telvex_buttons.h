#pragma once
// The buttons outside programs place on the user's screen, in two sets of
// 256 entries: set 0 holds the buttons that came through the multiplayer
// host, set 1 those of programs on this computer. The entry of a button is
// set x 256 + its click id.
//
// Button function packet (8 bytes): u8 size 8, u8 type 42, u8 request id,
//   u8 subtype (0 delete one button, 1 delete all of a program's, 2 the user
//   cleared the buttons, 3 the user asks for buttons), u8 connection id,
//   u8 click id, u8 inst, u8 spare. Relayed between host and guests as game
//   packet 42 with its first two bytes swapped (type first, then size).

#include <cstdint>
#include <string>

constexpr int TelvexButtonsPerSet = 256;
constexpr int TelvexButtonFunctionSize = 8;

struct TelvexButton {
    // The first 12 bytes of the button packet; head[0], the stored size, is
    // nonzero while the entry is in use.
    uint8_t head[12] = {};
    std::string text;
    bool Used() const { return head[0] != 0; }
};
// Program lifetime: FreeHostButtons and FreeProgramButtons clear the sets.
extern TelvexButton TelvexButtons[2 * TelvexButtonsPerSet];

void FreeHostButtons();
void FreeProgramButtons();

// The user's clearing key for a set: a set holding buttons is freed and the
// packet built says so (subtype 2); an empty set asks for buttons
// (subtype 3). The packet is in its relayed form (game packet 42).
void ClearButtonSet(int set, uint8_t (&packet)[TelvexButtonFunctionSize]);
// Shift+I: the host's buttons; the packet goes to the host.
void ClearHostButtons();
// Shift+B: the buttons of this computer's programs; the packet goes to them.
void ClearLocalProgramButtons();
