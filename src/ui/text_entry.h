#pragma once
// The text entry line: the one line where the user types (chat and commands,
// names and file names of the dialogs). The typed text is kept as characters
// that each carry their own code page and colour, so a line may mix scripts
// and colours; the visible text is rebuilt from them with ^ escapes after every
// change. Only one entry line exists at a time.
//
// Key codes are those of the window procedure (core/base/input.h): 256 Up, 257
// Down, 258 Right, 259 Left, 262 Delete, 263 Copy, 264 Home, 265 End, 266
// Paste; other values are characters (8 Backspace, 127 Ctrl+Backspace). Ctrl
// is read from Input.ctrlHeld.

#include <cstdint>

constexpr int kEntrySize = 96; ///< characters, and bytes of the built text
constexpr int kEntryDefaultColour = 8;
// A line beginning with "/" (but not "/me ") stays within this many bytes.
constexpr int kCommandBytes = 63;

enum EntryKind : int { EntryOrdinary = 0, EntryFileName = 1, EntrySingleByte = 2 };

struct EntryChar {
    uint8_t byte = 0;                     ///< the byte, or the lead byte of a double-byte character
    uint8_t codePage = 0;                 ///< code page index
    uint8_t colour = kEntryDefaultColour; ///< 0..7, 8 the default colour
    uint8_t trail = 0;                    ///< trail byte of a double-byte character, or 0
};

struct TextEntryState {
    EntryChar chars[kEntrySize] = {};
    int count = 0;            ///< characters in use
    int maximum = kEntrySize; ///< bytes of the built text plus its terminator
    int protectedLength = 0;  ///< characters before it cannot be deleted or moved into
    int cursor = 0;           ///< character index
    int caretByte = 0;        ///< byte position of the caret in the built text
    char text[kEntrySize] = {};
    int freeBytes = 0; ///< maximum - 1 - built length; 0 also: no entry line open
    int kind = EntryOrdinary;
    int colour = kEntryDefaultColour; ///< typing colour
    int pendingLead = 0;              ///< lead byte waiting for its trail, 0 none
    int historyIndex = -1;            ///< message history sequence, -1 not browsing
    // What was last copied: its plain bytes and the characters they came from,
    // so a paste of the same text brings back colours and code pages.
    char clipText[kEntrySize] = {};
    EntryChar clipChars[kEntrySize] = {};
    int clipCount = 0;
};
// Program lifetime; every ResetTextInput clears the line (the clipboard memory
// is kept).
extern TextEntryState TextEntry;

// Clears the line; with a text parses it (code page 0) and puts the cursor at
// its end. A protected length of -1 protects the whole initial text. Returns 0
// without text, else maximum - 1, or -1 when the protected length was -1.
int ResetTextInput(int maximum, const char* text, int protectedLength, int kind);
// Handles one key (see the top of this file).
void TextInputKey(int key);
// Inserts a byte with the keyboard code page and the typing colour.
void TypeChar(int byte);
// 1 inserted or ignored, 0 refused (beep, line unchanged).
int InsertChar(int byte, int trail, int codePage, int colour);
void TypeText(const char* bytes);
void InsertChars(const EntryChar* chars, int count);
// Inserts the function-key message a key press left pending; 1 when it went
// in whole.
int TypePendingFKeyText();
// Removes spaces (and dots for file names) at the protected start and trailing
// spaces; the cursor goes to the end.
void TrimTextInput();
// Re-parses the built text into characters with that code page.
void RebuildTextInput(int codePage);
// Rebuilds the text from the characters; returns the built length (maximum
// when it did not fit).
int BuildEntryText();

// Turns escaped text into characters (out may be null) and plain bytes (plain
// may be null, kEntrySize bytes); returns the number of characters. At most
// kEntrySize - 1 characters are read.
int ParseEscapedText(EntryChar* out, char* plain, const char* text, int codePage);
// Names compared with escapes removed and without regard to case: prepare one
// with NormaliseForMatch, then test others with MatchesName.
void NormaliseForMatch(const char* name);
int MatchesName(const char* name);
