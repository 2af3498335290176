#pragma once
// The buttons outside programs place on the user's screen, in two sets of
// 256 entries: set 0 holds the buttons that came through the multiplayer
// host, set 1 those of programs on this computer (clients that asked for
// local buttons). The entry of a button is set x 256 + its click id.
//
// Button packet VX_BTN (type 45, 12 bytes + text, at most 252):
//   0 u8 size, 1 u8 45, 2 u8 request id, 3 u8 connection id (255 all),
//   4 u8 click id (0..239), 5 u8 inst (bits 0-2 the owning client's slot,
//   bit 3 a local button, bit 7 always shown; the server writes bits 0-3),
//   6 u8 style (bits 0-2 colour, 8 clickable, 0x10 light, 0x20 dark, 0x40
//   align left, 0x80 align right), 7 u8 type-in (bits 0-6 the most
//   characters, 0x80 start with the button's text), 8 u8 left, 9 top,
//   10 width, 11 height (0..200 units over the screen), 12 the text, up to
//   240 bytes, zero-padded to a multiple of 4. A text that begins with a zero
//   byte is a caption text: 0, the caption, 0, the button's text.
//   Width or height 0 changes the text of a stored button alone.
// Button function packet VXP_BFN (type 42, 8 bytes): 0 u8 8, 1 u8 42, 2 u8
//   request id, 3 u8 subtype (0 delete one button, 1 delete all of a
//   program's, 2 the user cleared the buttons, 3 the user asks for buttons),
//   4 u8 connection id (255 all), 5 u8 click id, 6 u8 inst, 7 u8 0.
// Click VX_BTNCLICK (type 46, 8 bytes): 2 the button's request id, 3
//   connection id, 4 click id, 5 inst, 6 click flags.
// Typed text VX_BTNTYPE (type 47, 104 bytes): 2 request id, 3 connection id,
//   4 click id, 5 inst, 6 type-in, 8 char[96] the text.
// Between host and guests each travels as the game packet of the same type
// with its first two bytes swapped (type first, then size).

#include <cstdint>
#include <string>

struct Screen;

constexpr int TelvexButtonsPerSet = 256;
constexpr int TelvexButtonFunctionSize = 8;
constexpr int TelvexButtonHeadSize = 12;
constexpr int TelvexMaxClickId = 239;

struct TelvexButton {
    // Whether the entry is in use. A mark of its own: the stored size counts
    // the 4 zero bytes added to an unterminated 240-byte text, 256 in all,
    // which the packet's size byte cannot hold.
    bool used = false;
    uint8_t head[TelvexButtonHeadSize] = {}; ///< the first 12 bytes of the button packet
    std::string text;                        ///< all text bytes, caption included
    bool Used() const { return used; }
};
// Program lifetime: FreeHostButtons and FreeProgramButtons clear the sets.
extern TelvexButton TelvexButtons[2 * TelvexButtonsPerSet];

// The summary of the store (recomputed whenever it changes): bit 1 some
// button is stored, 2 some button is clickable, 4 some button lies in the
// left area of the screen, 8 some button is always shown.
int TelvexButtonSummary();

// Stores a button packet (the client's, or a relayed one swapped back);
// false with a message line when it only changes the text of an entry not
// in use.
bool TelvexStorePacket(const uint8_t* packet, int size);
// Deletes the entry named by a button function packet (inst bit 3, click id).
void DeleteTelvexButton(const uint8_t* packet);

void FreeHostButtons();
void FreeProgramButtons();

// The stored buttons as this frame's interface buttons (all of them, or
// only those always shown); the screen gets their clicks. Sets the
// interface flag.
void DrawTelvexButtons(Screen* screen, bool all);

// The user's clearing key for a set: a set holding buttons is freed and the
// packet built says so (subtype 2); an empty set asks for buttons
// (subtype 3). The packet is in its relayed form (game packet 42).
void ClearButtonSet(int set, uint8_t (&packet)[TelvexButtonFunctionSize]);
// Shift+I: the host's buttons; the packet goes to the host.
void ClearHostButtons();
// Shift+B: the buttons of this computer's programs; the packet goes to them.
void ClearLocalProgramButtons();

// The message prefixes the host announced (game packet 84), one per slot of
// its server, 0 none. Session lifetime.
extern char TelvexHostPrefixes[8];
