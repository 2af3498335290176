/*
 * Rewrites short C strings for messages, stored fields and file names: caret escapes are converted
 * or removed, copies are bounded, numbers parsed and prefixes compared. Player names go through
 * ConvertName into one of two static buffers used in turn, so a returned name lasts until the
 * second conversion after it. The remaining functions work on the caller's buffers and keep
 * nothing between calls.
 */
#include "core/base/text.h"

#include "core/base/tagged_stream.h"
#include "core/base/ui_hooks.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr char CodePageLetters[] = "LETBJCGHSK";
// Runs parallel to FileNameLetters, so the order of both must stay in step: '?' is at index 4 here
// and gives 'q' there.
constexpr char FileNameChars[] = "\\/:*?\"<>|";
constexpr char FileNameLetters[] = "dscaqtlrv";
constexpr size_t NameLength = 23;

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

bool IsSpecial(char c) {
    // The cast matters where char is signed, since bytes from 128 up would otherwise compare as
    // negative.
    return c == '\\' || uint8_t(c) >= 128;
}

// The name with "^8" turned into "^:" and a caret at the end dropped; returns
// whether it holds a character that needs code page 0.
bool ConvertName(char* out, const char* name) {
    size_t o = 0, i = 0;
    bool special = false;
    while (i < NameLength && name[i]) {
        char c = name[i];
        if (c == '^') {
            // A caret whose partner falls beyond the 23-character limit is dropped too, so no half
            // escape can swallow the text that follows the name.
            if (i + 1 >= NameLength || !name[i + 1]) break;
            char d = name[i + 1];
            out[o++] = '^';
            out[o++] = d == '8' ? ':' : d;
            special |= IsSpecial(d);
            i += 2;
            continue;
        }
        out[o++] = c;
        special |= IsSpecial(c);
        ++i;
    }
    out[o] = 0;
    return special;
}

// Converts a name into the next of the two name buffers.
char* ConvertNameForMessage(const char* name) {
    // The longest result takes 28 bytes: two for "^L", 23 of name, two for the "^8" that
    // NameForMessageEnd appends, and the zero.
    static char buffers[2][32];
    static int next = 0;
    char* out = buffers[next];
    next ^= 1;
    // Converted two bytes in, which leaves room for the "^L" in front; without that prefix the
    // text is moved back to the start.
    bool special = ConvertName(out + 2, name);
    if (TranslationCodePage != 0 && special) {
        out[0] = '^';
        out[1] = 'L';
        return out;
    }
    memmove(out, out + 2, strlen(out + 2) + 1);
    return out;
}

} // namespace

const char* NameForMessage(const char* name) {
    return ConvertNameForMessage(name);
}

const char* NameForMessageEnd(const char* name) {
    char* out = ConvertNameForMessage(name);
    strcat(out, "^8");
    return out;
}

int HasSpecialCharacters(const char* text, int codePage) {
    if (codePage == 0) return 0;
    for (; *text; ++text)
        if (IsSpecial(*text)) return 1;
    return 0;
}

void InsertCodePagePrefix(char* text, size_t size, int codePage) {
    if (size < 3 || codePage < 0 || codePage > 9) return;
    // With size 8, five bytes move to positions 2 to 6 and byte 7 becomes the zero. The move
    // ignores where the text ends, so the whole field must be readable.
    memmove(text + 2, text, size - 3);
    text[0] = '^';
    text[1] = CodePageLetters[codePage];
    text[size - 1] = 0;
}

void PrefixCodePage(char* text, size_t size, int codePage) {
    if (HasSpecialCharacters(text, codePage)) InsertCodePagePrefix(text, size, codePage);
}

// Turns "^1Ab^8c" with n = 8 into "Ab^Lc" and three zeros. An input position inside a skipped or
// replaced escape is never stopped at and gives 0.
int CopyWithoutColours(char* out, const char* text, int n, int inputPos) {
    int o = 0, i = 0, result = 0;
    bool reached = false;
    auto put = [&](char c) {
        // An escape puts two characters, and the second may find the buffer full.
        if (o < n) out[o++] = c;
    };
    while (o < n) {
        // At the text's end i stands still while zeros are written, so without the flag the result
        // would move along with them.
        if (i == inputPos && !reached) {
            result = o;
            reached = true;
        }
        char c = text[i];
        if (c == 0) {
            // i is not advanced, so each further round meets the same zero until n bytes are out.
            put(0);
            continue;
        }
        if (c == '^') {
            char d = text[i + 1];
            if ((d >= '0' && d <= '7') || d == '9') {
                i += 2;
                continue;
            }
            if (d == '8' || d == ':' || d == '^') {
                put('^');
                put(d == '^' ? '^' : 'L');
                i += 2;
                continue;
            }
        }
        put(c);
        ++i;
    }
    if (n > 0) out[n - 1] = 0;
    return result;
}

void WriteTextWithoutColours(TaggedStream& s, const char* text, int n) {
    if (n <= 0) return;
    std::vector<char> out(size_t(n), 0);
    CopyWithoutColours(out.data(), text, n, -1);
    for (char c : out) WriteByte(s, c);
}

void BoundedCopy(char* field, const char* text, size_t size) {
    if (size == 0) return;
    // Looks at no more than size - 1 characters, so the source needs no zero within that length.
    size_t len = strnlen(text, size - 1);
    memcpy(field, text, len);
    memset(field + len, 0, size - len);
}

int CopyWithoutQuotes(char* out, const char* text, int n) {
    int o = 0;
    for (int i = 0; i < n && text[i]; ++i)
        if (text[i] != '"') out[o++] = text[i];
    out[o] = 0;
    return o;
}

char FileNameCharCode(char c) {
    const char* at = c ? strchr(FileNameChars, c) : nullptr;
    return at ? FileNameLetters[at - FileNameChars] : 0;
}

void StripFileNameChars(char* text) {
    char* out = text;
    for (; *text; ++text)
        if (!FileNameCharCode(*text)) *out++ = *text;
    *out = 0;
}

int StartsWithNoCase(const char* text, const char* prefix) {
    // A text shorter than the prefix stops here, as its zero differs from the prefix character.
    for (; *prefix; ++prefix, ++text)
        if (Lower(*text) != Lower(*prefix)) return 0;
    return 1;
}

const char* PluralSuffix(int count) {
    return count == 1 ? "" : "s";
}

int ParseInt(const char* text) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // Holding the value at 2147483648, one above INT_MAX, prevents overflow on long digit runs
        // and still lets a minus sign reach INT_MIN exactly.
        if (value > 1LL + INT_MAX) value = 1LL + INT_MAX;
    }
    if (negative) value = -value;
    return value > INT_MAX ? INT_MAX : int(value);
}

float ParseFloat(const char* text) {
    char copy[16];
    BoundedCopy(copy, text, sizeof copy);
    for (char& c : copy)
        if (c == ',') c = '.';
    return strtof(copy, nullptr);
}

int PlateDiffers(const char* recordA, const char* recordB) {
    return strncmp(recordA + 24, recordB + 24, 8) != 0 ? 1 : 0;
}

void CopyEscapingPercent(char* out, size_t size, const char* text) {
    if (size == 0) return;
    size_t n = 0;
    for (; *text; ++text) {
        size_t need = *text == '%' ? 2 : 1;
        // Tests for the pair as a whole: "ab%" with size 4 gives "ab", never a single '%' that
        // printf would take as a format.
        if (n + need > size - 1) break;
        out[n++] = *text;
        if (*text == '%') out[n++] = '%';
    }
    out[n] = 0;
}
