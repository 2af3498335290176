#pragma once
// Text utilities: pages of word-wrapped text, colour and code-page escapes in
// names and stored texts, bounded copies, number parsing, time texts and the
// characters that file names cannot hold.
//
// Escapes: "^0".."^7" set a colour, "^8" restores the colour and code page of
// the call, "^9" its colour only, "^:" restores the colour and selects code
// page 0, "^" with one of "LETBJCGHSK" selects code page 0..9, "^" with one of
// "dscaqtlrv" stands for one of \ / : * ? " < > |, and "^^" is a caret.

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct TaggedStream;

// Up to 20 lines of text read from a file, word-wrapped to a width.
struct TextPage {
    static constexpr int Lines = 20;
    static constexpr int LineSize = 128; // 127 characters and a zero
    // 0: the text is in the language's code page; else in code page 0.
    int32_t defaultCodePage = 0;
    char lines[Lines][LineSize] = {};
};

void TextPageInit(TextPage& page, int defaultCodePage);
// Reads one page from an open text file and leaves the file after it, so that
// several pages are read from one file in turn. A first line starting with "@"
// and the line ends after it are skipped; a line starting with a backslash ends
// the page. With firstLine given it becomes line 0 (cut to 127 characters).
// Lines are wrapped where they measure wider than width at 0.85 x scale.
void LoadTextPage(TextPage& page, FILE* file, const char* firstLine, float scale, float width);
// Empties every line from n on; returns the non-empty lines among the first n.
int TextPageLimitLines(TextPage& page, int n);
// 1 + the index of the last non-empty line, 0 when all are empty.
int TextPageLineCount(const TextPage& page);
// Adds one label per non-empty line from (left, y) to (right, y + step), y
// starting at top and growing by step for every line; returns the line count.
int DrawTextPage(const TextPage& page, float left, float right, float top, float step,
                 uint32_t colour);

// A player's name made fit to stand inside a message, in the next of two
// alternating buffers (so two names can be used in one message): "^8" becomes
// "^:", a caret at the end is dropped, and in a language with another code page
// a name holding a backslash or a byte of 128 or more starts with "^L". Names
// are at most 23 characters; the rest is ignored.
const char* NameForMessage(const char* name);
// NameForMessage followed by "^8".
const char* NameForMessageEnd(const char* name);
// 0 for code page 0; else 1 when the text holds a backslash or a byte of 128
// or more.
int HasSpecialCharacters(const char* text, int codePage);
// Moves the text right by two within size bytes and puts "^" and the code
// page's letter in front; whatever no longer fits is lost.
void InsertCodePagePrefix(char* text, size_t size, int codePage);
void PrefixCodePage(char* text, size_t size, int codePage);

// Writes exactly n bytes of text into out with colour codes removed: "^0".."^7"
// and "^9" are dropped, "^8" and "^:" become "^L" (the text goes on in code page
// 0), "^^" is kept, and once the text ends the rest is zeros; the last byte is
// always zero. Returns the output position at which the input reached
// inputPos, 0 when it never stopped exactly there (pass -1 when not needed).
int CopyWithoutColours(char* out, const char* text, int n, int inputPos);
// The same n bytes written to a stream.
void WriteTextWithoutColours(TaggedStream& s, const char* text, int n);

// Copies at most size - 1 characters and zeros the rest of the field.
void BoundedCopy(char* field, const char* text, size_t size);
// Copies the first n characters of the text (fewer at its end) without double
// quotes, then a zero; out holds n + 1 bytes. Returns the characters written.
int CopyWithoutQuotes(char* out, const char* text, int n);
// The escape letter of a character that file names cannot hold, else 0.
char FileNameCharCode(char c);
// Removes in place every character that file names cannot hold.
void StripFileNameChars(char* text);
// Copies text into out (size bytes, always ended) with every '%' doubled, so
// that the copy can be pasted into a printf format as plain text. A '%' that
// would no longer fit whole is dropped with the rest.
void CopyEscapingPercent(char* out, size_t size, const char* text);
// 1 when the text begins with the prefix, letters compared without case.
int StartsWithNoCase(const char* text, const char* prefix);
// "" for 1, "s" for every other count.
const char* PluralSuffix(int count);
// The decimal integer at the start of the text (blanks skipped, sign allowed,
// held to the int range), 0 when there is none.
int ParseInt(const char* text);
// The number in the first 15 characters, a comma taken as the decimal point;
// 0 when there is none.
float ParseFloat(const char* text);
// Player name records: a 24-byte name, then an 8-byte number plate. 1 when the
// plates differ within their first 8 characters (up to a zero), else 0.
int PlateDiffers(const char* recordA, const char* recordB);

// A lap time in hundredths of a second (negative counts as 0): the prefix, a
// blank when wanted, then "m:ss.hh", or "h:mm:ss.hh" from one hour. With a
// digit set d other than 0 every character is moved up by 16 x d + 80 (modulo
// 256), the character set's codes for that digit style.
void FormatLapTime(char* out, size_t outSize, const char* prefix, bool blank, int hundredths,
                   int digitSet);

struct ClockTime {
    int localHour, localMinute, utcHour, utcMinute;
};
// out[0] the local time ("h:mm" in 12-hour form, 0 shown as 12, else "hh:mm"),
// out[1] the UTC time "hh:mm"; both in the second digit style (moved up by 112).
void FormatClock(char out[2][8], const ClockTime& time, bool twelveHour);
