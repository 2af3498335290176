/*
 * Edits one line of text held in the global TextEntry as an array of characters, each with its own
 * code page, colour and optional trail byte. BuildEntryText turns the array into the escaped
 * string e.text, and ParseEscapedText goes the other way. TextInputKey dispatches keys: typed and
 * pasted characters go through InsertChar, which rebuilds the string and undoes an insertion that
 * does not fit, while deletions and cursor moves are followed by one rebuild. ResetTextInput has
 * to run first, because it sets the length limit and kind that the rest obeys. The name comparison
 * at the end reuses the parser.
 */
#include "ui/text_entry.h"

#include "core/base/input.h"
#include "core/base/small_files.h"
#include "platform/clipboard.h"
#include "sound/sound.h"
#include "ui/charset.h"
#include "ui/messages.h"

#include <algorithm>
#include <cctype>
#include <cstring>

TextEntryState TextEntry;

namespace {

constexpr int kMaxChars = kEntrySize - 1; // a zero byte ends the list

// Prepared names for MatchesName; rewritten by every call.
char matchName[kEntrySize];
char matchOther[kEntrySize];

// Paired by position with the characters below: '*' is written as "^a", ':' as "^c", '|' as "^v".
const char kFileNameLetters[] = "acdlqrstv";
const char kFileNameChars[] = "*:\\<?>/\"|";

void Beep() {
    PlayBeep(3);
}

bool IsSpace(const EntryChar& c) {
    return c.byte == ' ' && c.trail == 0;
}

// Whether a byte stands for different characters in two code pages. Without
// the character set every change of code page is written out.
bool MapsDifferently(int from, int to, uint8_t byte) {
    size_t n = Charset.codePages.size();
    if (size_t(from) >= n || size_t(to) >= n) return true;
    const CharacterEntry& a = Charset.codePages[size_t(from)].Entry(byte);
    const CharacterEntry& b = Charset.codePages[size_t(to)].Entry(byte);
    return a.shape != b.shape || a.overlay != b.overlay || a.flags != b.flags;
}

// "/" not followed by "me " (any case of "me"): a command.
bool IsCommandText(const char* t) {
    if (t[0] != '/') return false;
    // The tests run left to right and stop at the terminator, so a text shorter than four
    // characters is not read past its end. "/ME waves" is not a command, "/men" is.
    return !(std::tolower(uint8_t(t[1])) == 'm' && std::tolower(uint8_t(t[2])) == 'e' &&
             t[3] == ' ');
}

// length must come from a BuildEntryText that has just run, since the command test reads the
// e.text it wrote.
bool Fits(int length) {
    TextEntryState& e = TextEntry;
    if (length > e.maximum - 1) return false;
    if (e.maximum - 1 >= 64 && IsCommandText(e.text) && length > kCommandBytes) return false;
    return true;
}

void RemoveAt(int index) {
    TextEntryState& e = TextEntry;
    // An index outside the line is ignored; DeleteForward relies on this at the end of the line.
    if (index < 0 || index >= e.count) return;
    std::memmove(&e.chars[index], &e.chars[index + 1],
                 size_t(e.count - index - 1) * sizeof(EntryChar));
    // Clearing the freed place keeps a zero byte behind the last character. Cursor and e.text are
    // left to the caller.
    e.chars[--e.count] = EntryChar{};
}

void Backspace(bool word) {
    TextEntryState& e = TextEntry;
    if (e.cursor <= e.protectedLength) return;
    // The character before the cursor goes first, even a space, then the rest up to the previous
    // space, which stays: "one two" becomes "one ", and the next call removes that too.
    RemoveAt(--e.cursor);
    if (!word) return;
    while (e.cursor > e.protectedLength && !IsSpace(e.chars[e.cursor - 1])) RemoveAt(--e.cursor);
}

void DeleteForward(bool word) {
    TextEntryState& e = TextEntry;
    if (!word) {
        RemoveAt(e.cursor);
        return;
    }
    while (e.cursor < e.count && !IsSpace(e.chars[e.cursor])) RemoveAt(e.cursor);
    // In word mode this takes the space behind the word as well: "one two" with the cursor at 0
    // becomes "two".
    RemoveAt(e.cursor);
}

void MoveRight(bool word) {
    TextEntryState& e = TextEntry;
    if (e.cursor >= e.count) return;
    if (!word) {
        ++e.cursor;
        return;
    }
    while (e.cursor < e.count) {
        // The cursor stops after the space, at the start of the next word: from 0 in "one two" it
        // goes to 4.
        bool space = IsSpace(e.chars[e.cursor++]);
        if (space) break;
    }
}

void MoveLeft(bool word) {
    TextEntryState& e = TextEntry;
    if (e.cursor <= e.protectedLength) return;
    --e.cursor;
    if (!word) return;
    while (e.cursor > e.protectedLength && !IsSpace(e.chars[e.cursor - 1])) --e.cursor;
}

// Replaces the whole line with a text from the message history.
void TakeHistory(bool older) {
    TextEntryState& e = TextEntry;
    char buffer[kEntrySize];
    int codePage = 0;
    int seq = older ? MessageHistoryOlder(buffer, e.historyIndex, sizeof buffer, &codePage)
                    : MessageHistoryNewer(buffer, e.historyIndex, sizeof buffer, &codePage);
    // A negative result leaves the current line untouched.
    if (seq < 0) return;
    buffer[kEntrySize - 1] = 0;
    e.historyIndex = seq;
    e.count = ParseEscapedText(e.chars, nullptr, buffer, codePage);
    e.cursor = e.count;
    // A recalled line longer than this entry allows is cut to what fits.
    while (BuildEntryText() > e.maximum - 1 && e.count > 0) {
        // BuildEntryText returns e.maximum while something is cut, so characters go from the end
        // until the rest is written whole.
        e.chars[--e.count] = EntryChar{};
        e.cursor = e.count;
    }
}

void Copy() {
    TextEntryState& e = TextEntry;
    char plain[kEntrySize];
    int n = 0;
    for (int i = 0; i < e.count && n < kEntrySize - 1; ++i) {
        // Stops before a double-byte pair that would not fit whole.
        if (e.chars[i].trail && n + 2 > kEntrySize - 1) break;
        plain[n++] = char(e.chars[i].byte);
        if (e.chars[i].trail) plain[n++] = char(e.chars[i].trail);
    }
    plain[n] = 0;
    if (!platform::SetClipboardBytes(plain)) return;
    // Remembered only after the clipboard took the text, so that Paste can recognise it and bring
    // back colours and code pages, which the plain bytes lack.
    std::memcpy(e.clipText, plain, size_t(n) + 1);
    std::copy(e.chars, e.chars + e.count, e.clipChars);
    e.clipCount = e.count;
}

void Paste() {
    TextEntryState& e = TextEntry;
    char text[kEntrySize];
    if (!platform::GetClipboardBytes(text, sizeof text)) return;
    // Equal bytes count as this entry's own copy. Other text is typed byte by byte in the keyboard
    // code page and the current colour.
    if (e.clipCount > 0 && std::strcmp(text, e.clipText) == 0) {
        InsertChars(e.clipChars, e.clipCount);
        return;
    }
    TypeText(text);
}

} // namespace

int BuildEntryText() {
    TextEntryState& e = TextEntry;
    int limit = std::clamp(e.maximum, 1, kEntrySize) - 1;
    // The string starts from code page 0 and the default colour, the same state ParseEscapedText
    // starts from when given page 0, so neither needs an escape at the beginning.
    int codePage = 0, colour = kEntryDefaultColour;
    int n = 0;
    bool cut = false;
    e.caretByte = -1;
    for (int i = 0; i < e.count; ++i) {
        const EntryChar& c = e.chars[i];
        char buf[8];
        int k = 0;
        int newCodePage = codePage;
        if (c.codePage != codePage && MapsDifferently(codePage, c.codePage, c.byte)) {
            buf[k++] = '^';
            buf[k++] = CodePageLetters[std::min<int>(c.codePage, kLetteredCodePages - 1)];
            newCodePage = c.codePage;
        }
        int newColour = colour;
        // A space shows no colour, so its change is held back until a visible character needs it:
        // a red "a", a green space and a red "b" give "^1a b".
        if (c.byte != ' ' && c.colour != colour) {
            buf[k++] = '^';
            buf[k++] = c.colour >= kEntryDefaultColour ? '9' : char('0' + c.colour);
            newColour = c.colour;
        }
        // The caret offset lies behind the escapes, where DrawText meets a unit start: with the
        // cursor on a red first letter, "^1a" gives 2.
        int caret = n + k;
        // The zero test matters because strchr would also find the terminator.
        const char* special = e.kind == EntryFileName && !c.trail && c.byte
                                  ? std::strchr(kFileNameChars, c.byte)
                                  : nullptr;
        if (c.byte == '^') {
            buf[k++] = '^';
            buf[k++] = '^';
        } else if (special) {
            buf[k++] = '^';
            buf[k++] = kFileNameLetters[special - kFileNameChars];
        } else {
            buf[k++] = char(c.byte);
            if (c.trail) buf[k++] = char(c.trail);
        }
        // A character that does not fit whole is left out: a double-byte pair
        // is never split.
        if (n + k > limit) {
            cut = true;
            break;
        }
        std::memcpy(e.text + n, buf, size_t(k));
        n += k;
        codePage = newCodePage;
        colour = newColour;
        if (i == e.cursor) e.caretByte = caret;
    }
    e.text[n] = 0;
    if (e.caretByte < 0) e.caretByte = n;
    // A cut line reports e.maximum, one more than Fits accepts, so callers notice the loss
    // although e.text itself is valid.
    int length = cut ? e.maximum : n;
    e.freeBytes = std::max(0, e.maximum - length - 1);
    return length;
}

int ResetTextInput(int maximum, const char* text, int protectedLength, int kind) {
    TextEntryState& e = TextEntry;
    maximum = std::clamp(maximum, 1, kEntrySize);
    std::fill(std::begin(e.chars), std::end(e.chars), EntryChar{});
    e.count = 0;
    e.maximum = maximum;
    e.cursor = 0;
    e.kind = kind;
    e.colour = kEntryDefaultColour;
    e.pendingLead = 0;
    e.historyIndex = -1;
    e.protectedLength = 0;
    int result = 0;
    if (text) {
        e.count = ParseEscapedText(e.chars, nullptr, text, 0);
        e.cursor = e.count;
        // A negative length protects the whole initial text; a larger one than the text is reduced
        // to its length.
        e.protectedLength = protectedLength < 0 ? e.count : std::min(protectedLength, e.count);
        result = protectedLength < 0 ? -1 : maximum - 1;
    }
    BuildEntryText();
    e.freeBytes = maximum - 1;
    return result;
}

// Returns 0 when the line is full or the character does not fit, which stops InsertChars; ignored
// bytes and a waiting lead byte return 1.
int InsertChar(int byte, int trail, int codePage, int colour) {
    TextEntryState& e = TextEntry;
    if (e.count >= std::min(e.maximum - 1, kMaxChars)) {
        Beep();
        return 0;
    }
    if (byte < 32 || byte == 127 || byte > 255) return 1;
    if (e.kind == EntryFileName && byte == '.' && e.cursor == 0 && !e.pendingLead) return 1;
    int lead = 0;
    if (e.pendingLead) {
        // The previous call left a lead byte, so this byte completes the pair, whatever it would
        // mean alone.
        lead = e.pendingLead;
        trail = byte;
    } else if (IsLeadByte(codePage, uint8_t(byte))) {
        if (e.kind == EntrySingleByte) {
            Beep();
            return 1;
        }
        if (!trail) {
            // Nothing enters the line yet; the lead waits for the next call, which is how TypeText
            // delivers pairs.
            e.pendingLead = byte;
            return 1;
        }
        lead = byte;
    } else {
        trail = 0;
    }
    if (lead && e.kind == EntrySingleByte) {
        e.pendingLead = 0;
        Beep();
        return 1;
    }
    // Whether a character fits is known only after building, as escapes around it count too: a red
    // letter between two default-coloured ones adds "^1x" and "^9", five bytes. Hence the full
    // copy for undoing.
    EntryChar saved[kEntrySize];
    std::copy(std::begin(e.chars), std::end(e.chars), saved);
    int savedCount = e.count, savedCursor = e.cursor;
    std::memmove(&e.chars[e.cursor + 1], &e.chars[e.cursor],
                 size_t(e.count - e.cursor) * sizeof(EntryChar));
    e.chars[e.cursor] =
        EntryChar{uint8_t(lead ? lead : byte), uint8_t(codePage),
                  uint8_t(std::clamp(colour, 0, kEntryDefaultColour)), uint8_t(lead ? trail : 0)};
    ++e.count;
    ++e.cursor;
    e.pendingLead = 0;
    if (Fits(BuildEntryText())) return 1;
    std::copy(saved, saved + kEntrySize, e.chars);
    e.count = savedCount;
    e.cursor = savedCursor;
    // The failed attempt overwrote e.text, caretByte and freeBytes, so they are built again from
    // the restored characters.
    BuildEntryText();
    Beep();
    return 0;
}

void TypeChar(int byte) {
    InsertChar(byte, 0, KeyboardCodePage, TextEntry.colour);
}

void TypeText(const char* bytes) {
    for (int i = 0; bytes[i] && i < kEntrySize - 1; ++i) TypeChar(uint8_t(bytes[i]));
}

void InsertChars(const EntryChar* chars, int count) {
    for (int i = 0; i < count && chars[i].byte; ++i)
        if (!InsertChar(chars[i].byte, chars[i].trail, chars[i].codePage, chars[i].colour)) break;
}

int TypePendingFKeyText() {
    // typedFunctionKey counts from 1, so 0 becomes slot -1 and means no key is waiting.
    int slot = Input.typedFunctionKey - 1;
    if (slot < 0 || slot >= FKeyMessageCount) return 0;
    // Cleared before inserting, so one key press inserts its message once even if it does not fit.
    Input.typedFunctionKey = 0;
    char text[65];
    std::memcpy(text, FKeyMessages[slot], 64);
    text[64] = 0;
    EntryChar chars[kEntrySize];
    int n = ParseEscapedText(chars, nullptr, text, 0);
    int before = TextEntry.count;
    InsertChars(chars, n);
    // Success needs all characters inserted; those that did fit stay in the line either way.
    return TextEntry.count - before == n ? 1 : 0;
}

void TrimTextInput() {
    TextEntryState& e = TextEntry;
    // Dots are trimmed from a file name only at the front, as the end is tested with IsSpace
    // alone: " .a b " becomes "a b".
    auto trimmable = [&](const EntryChar& c) {
        return IsSpace(c) || (e.kind == EntryFileName && c.byte == '.' && !c.trail);
    };
    while (e.protectedLength < e.count && trimmable(e.chars[e.protectedLength]))
        RemoveAt(e.protectedLength);
    while (e.count > e.protectedLength && IsSpace(e.chars[e.count - 1])) RemoveAt(e.count - 1);
    e.cursor = e.count;
    BuildEntryText();
}

void RebuildTextInput(int codePage) {
    TextEntryState& e = TextEntry;
    char text[kEntrySize];
    std::memcpy(text, e.text, sizeof text);
    text[kEntrySize - 1] = 0;
    std::fill(std::begin(e.chars), std::end(e.chars), EntryChar{});
    // Characters without a code page escape before them take the given page. Pairs may then form
    // or fall apart, so the count can change and the cursor is limited to it.
    e.count = ParseEscapedText(e.chars, nullptr, text, codePage);
    e.cursor = std::min(e.cursor, e.count);
    BuildEntryText();
}

void TextInputKey(int key) {
    TextEntryState& e = TextEntry;
    bool ctrl = Input.ctrlHeld;
    // Cases that break are followed by the rebuild at the end; those that return have changed no
    // characters or went through InsertChar, which rebuilds itself.
    switch (key) {
    case KeyCodeUp:
        if (e.kind == EntryOrdinary && e.protectedLength == 0) TakeHistory(true);
        break;
    case KeyCodeDown:
        if (e.kind == EntryOrdinary && e.protectedLength == 0 && e.historyIndex >= 0)
            TakeHistory(false);
        break;
    case KeyCodeCopy:
        Copy();
        return;
    case KeyCodePaste:
        Paste();
        return;
    case 8:
        Backspace(ctrl);
        break;
    case 127:
        Backspace(true);
        break;
    case ' ':
        // A space is ignored as the first character after the protected part.
        if (e.cursor > e.protectedLength) TypeChar(' ');
        return;
    case KeyCodeRight:
        MoveRight(ctrl);
        break;
    case KeyCodeLeft:
        MoveLeft(ctrl);
        break;
    case KeyCodeDelete:
        DeleteForward(ctrl);
        break;
    case KeyCodeHome:
        e.cursor = e.protectedLength;
        break;
    case KeyCodeEnd:
        e.cursor = e.count;
        break;
    default:
        if (ctrl && ((key >= '0' && key <= '8') || (key >= 0x60 && key <= 0x68))) {
            // Affects characters typed from now on; those already in the line keep their colour.
            e.colour = key >= 0x60 ? key - 0x60 : key - '0';
            return;
        }
        if (key > 0 && key < 256) TypeChar(key);
        return;
    }
    BuildEntryText();
}

int ParseEscapedText(EntryChar* out, char* plain, const char* text, int codePage) {
    int cp = codePage, colour = kEntryDefaultColour;
    SelectCodePageOrReport(codePage, &cp);
    // Taken after the selection, which may have changed cp, so "^8" returns to the page really in
    // use.
    int callCodePage = cp;
    int count = 0, bytes = 0;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    while (*p && count < kMaxChars) {
        int byte = *p++;
        // A caret at the very end has nothing to escape and is kept as an ordinary character.
        if (byte == '^' && *p) {
            int c = *p++;
            if (c >= '0' && c <= '7') {
                colour = c - '0';
                continue;
            }
            if (c == '8') {
                cp = callCodePage;
                colour = kEntryDefaultColour;
                continue;
            }
            if (c == '9') {
                colour = kEntryDefaultColour;
                continue;
            }
            if (c == ':') {
                cp = 0;
                colour = kEntryDefaultColour;
                continue;
            }
            byte = ResolveEscapeLetter(uint8_t(c), &cp);
            // Zero means the letter only switched the code page in cp, and no character is stored.
            if (byte == 0) continue;
        }
        if (byte < 32) continue;
        int trail = 0;
        if (IsLeadByte(cp, uint8_t(byte))) {
            if (!*p) break; // a lead byte without its trail ends the text
            trail = *p++;
        }
        if (out)
            out[count] = EntryChar{uint8_t(byte), uint8_t(cp), uint8_t(colour), uint8_t(trail)};
        // The strict comparison leaves room for the terminator. A character that no longer fits
        // here is still counted.
        if (plain && bytes + (trail ? 2 : 1) < kEntrySize) {
            plain[bytes++] = char(byte);
            if (trail) plain[bytes++] = char(trail);
        }
        ++count;
    }
    if (out && count < kEntrySize) out[count] = EntryChar{};
    if (plain) plain[bytes] = 0;
    return count;
}

// Must run before MatchesName, which compares against the name kept here; one prepared name can be
// tested against many.
void NormaliseForMatch(const char* name) {
    ParseEscapedText(nullptr, matchName, name, 0);
}

int MatchesName(const char* name) {
    ParseEscapedText(nullptr, matchOther, name, 0);
    for (int i = 0;; ++i) {
        int a = std::tolower(uint8_t(matchName[i])), b = std::tolower(uint8_t(matchOther[i]));
        if (a != b) return 0;
        // Both strings end together, so a mere prefix does not match; "^1Bob" and "bOB" do, as
        // escapes and case are dropped.
        if (!a) return 1;
    }
}
