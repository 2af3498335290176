#pragma once
// Message lines: short coloured lines at the top left of the screen that go
// 6000 ms after they were added. The 20 newest lines are current; the 20 last
// removed are kept as the history for recall by the text entry line.
//
// Colours index the 24-colour message palette (MessageColour): errors,
// system lines, plain information. Texts carry colour and code-page escapes. Every adder cuts
// its text to fit the 128-byte line, so texts from other players cannot
// overflow it.

#include "core/base/message_colours.h"

#include <cstdarg>
#include <cstdint>

struct RgbColour4;
using UiColour = RgbColour4;

constexpr int kMessageLines = 20;
constexpr int kMessageTextSize = 128;
constexpr uint32_t kMessageLifetimeMs = 6000;

// Senders besides connection indices (0 or more, chat from that connection).
enum MessageSender : int { SenderLocal = -1, SenderHidden = -2, SenderRemote = -3 };

struct MessageLine {
    uint8_t flags = 0;        ///< bit 0: hidden (not drawn)
    uint8_t sequence = 0;     ///< low byte of the line counter when added
    uint8_t prefixLength = 0; ///< bytes of the sender prefix in front of the text
    uint8_t codePage = 0;
    uint32_t time = 0;                ///< ms clock when added
    char text[kMessageTextSize] = {}; ///< empty: a free slot
    const UiColour* colour = nullptr;
};

struct MessageBanks {
    MessageLine current[kMessageLines]; ///< slot 0 the oldest; free slots at the end
    MessageLine history[kMessageLines]; ///< slot 19 the most recently removed
    int count = 0;
    uint32_t counter = 0; ///< lines ever added
};
// Program lifetime: MessagesReset empties it; lines expire by themselves.
extern MessageBanks Messages;

// 0 all lines, 1 none from players, 2 none at all.
// Program lifetime: the user's choice.
extern int MessageFilter;
// 1 while the history is drawn above the current lines ('H').
extern int MessageHistoryShown;
// Set whenever a line is added or removed; the dedicated host window clears it.
// Program lifetime: set by changes, cleared by the host window.
extern bool HostWindowRepaint;
// The millisecond clock that stamps and expires lines. Program lifetime: the
// program fills it with the platform timer at start-up; tests set their own.
// Null: always 0 (no line expires).
extern uint32_t (*MessageClock)();

// The one entry point behind the adders; sender as MessageSender or a
// connection index.
void MessageAddLine(const char* text, int colour, int sender);

void MessageAdd(const char* text, int colour);
// The text after the 4-byte header of a chat packet (type, size byte, two
// zeros), as a chat line; the size byte bounds the text.
void MessageAddFromPlayer(const uint8_t* packet, int connection);
// A typed command: such a line may carry a password, so it is never shown,
// relayed, logged or recalled; nothing is kept.
void MessageAddHidden(const char* text, int colour);
void MessageAddRemote(const char* text, int colour);
// Network debug lines: only while the network debug option is on.
void MessageAddInfo(const char* text, int colour);
void MessageAddInfoF(const char* format, int value, int colour);
void MessageAddInfoPair(const char* text1, const char* text2, int colour);
void MessageAddPair(const char* text1, const char* text2, int colour);
// "label value" when the label ends with ':', else "label : value".
void MessageAddLabelled(const char* label, const char* value, int colour);
// The second text drawn in code page 0.
void MessageAddSplit(const char* text1, const char* text2, int colour);
void MessageAddF(const char* format, int value, int colour);
void MessageAddFloat(const char* format, float value, int colour);
void MessageAddV(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Colour 18 and the system message sound.
void MessageNotice(const char* text);
// Colour 9 and the error sound.
void MessageError(const char* text);
// "Could not load file : path" and "Could not save file : path".
void MessageAddPrefixed(const char* path);
void MessageAddPrefixed2(const char* path);

void MessageRemove(int slot);
// Moves every current line to the history.
void MessagesClear();
// Empties both banks and returns the filter and the history view to their
// defaults: at start-up, and in tests.
void MessagesReset();
// Removes the lines older than 6000 ms; once per drawn frame.
void MessagesExpire();

// The dedicated host window's message box: the newest current lines that fit,
// oldest on top, one 12-pixel row each from the top pixel, no row reaching
// past the bottom. Returns the row height 11.
struct TextPixels;
int MessagesDrawBox(TextPixels& target, int top, int bottom);

// Recall for the text entry line: copies the text (after the sender prefix) of
// the line before or after the one with the sequence into buffer (size bytes,
// zero-filled), writes its code page and returns its sequence; -1 stands for
// "no line". See messages.cpp for the order.
int MessageHistoryOlder(char* buffer, int sequence, int size, int* codePage);
int MessageHistoryNewer(char* buffer, int sequence, int size, int* codePage);
