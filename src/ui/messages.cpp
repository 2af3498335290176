/*
 * Keeps short text lines in two fixed banks, a current one and a history. The adders format their
 * text and end in MessageAddLine, which filters, builds, relays, logs and stamps a line before
 * storing it behind the last current one. MessageRemove is the way from the current bank to the
 * history, whether a line expired, was cleared or had to make room. The recall functions walk both
 * banks as one list and find their place by a one-byte sequence number. Messages is shared by all
 * of this, with its used slots packed at the front.
 */
#include "ui/messages.h"

#include "core/base/file_helpers.h"
#include "core/base/game_state.h"
#include "core/base/log.h"
#include "core/base/packet.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "sound/sound.h"
#include "ui/colours.h"
#include "ui/draw_text.h"
#include "ui/text.h"
#include "ui/toolkit_services.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

MessageBanks Messages;
int MessageFilter = 0;
int MessageHistoryShown = 0;
bool HostWindowRepaint = false;
uint32_t (*MessageClock)() = nullptr;

namespace {

uint32_t MessageTime() {
    return MessageClock ? MessageClock() : 0;
}

// Negative senders pass filter 1 and the connection test. Without a connectionCount hook the count
// is 0, so chat from any connection is refused; otherwise FillChat gets an index below the count.
bool Accepted(int sender) {
    if (MessageFilter == 2) return false;
    if (MessageFilter == 1 && sender >= 0) return false;
    int connections = Toolkit.connectionCount ? Toolkit.connectionCount() : 0;
    if (sender >= connections) return false;
    return !RaceView.replaySeeking && RaceView.raceDisplayMode != 2;
}

// "^7", the name with "^9" turned into "^7" and a caret at its very end
// dropped, then " ^7: ^8".
void ChatPrefix(const char* name, char* out, size_t size) {
    std::string s = "^7";
    for (size_t i = 0; name[i]; ++i) {
        // Left in place, a final caret would join the suffix's space and be taken as an escape.
        if (name[i] == '^' && name[i + 1] == 0) break;
        if (name[i] == '^' && name[i + 1] == '9') {
            s += "^7";
            ++i;
            continue;
        }
        s += name[i];
        // Copies the byte after the caret along with it, so that in "^^9" the second caret is not
        // mistaken for the start of "^9". The test above ensures that this byte is not the
        // terminator.
        if (name[i] == '^') s += name[++i];
    }
    s += " ^7: ^8";
    BoundedCopy(out, s.c_str(), size);
}

// The tests run left to right and stop at the first mismatch, so a short text is not read past its
// zero. The space is required: "/me" alone is no action.
bool IsActionCommand(const char* text) {
    return text[0] == '/' && (text[1] == 'm' || text[1] == 'M') &&
           (text[2] == 'e' || text[2] == 'E') && text[3] == ' ';
}

// Fills the slot's text and fields from a chat line; false when the line adds
// nothing.
bool FillChat(MessageLine& line, const char* text, int sender, int& colour) {
    const char* name = Toolkit.connectionName ? Toolkit.connectionName(sender) : "";
    line.codePage = 0;
    if (text[0] == '/') {
        // Other lines that start with a slash are dropped here.
        if (!IsActionCommand(text)) return false;
        std::snprintf(line.text, sizeof line.text, "%s ^8%s", name, text + 4);
        // With no prefix length, recalling an action line brings back the name as well as the
        // text.
        line.prefixLength = 0;
        colour = ColourAction;
        return true;
    }
    char prefix[kMessageTextSize];
    ChatPrefix(name, prefix, sizeof prefix);
    std::snprintf(line.text, sizeof line.text, "%s%s", prefix, text);
    // For the name "Bob" the prefix "^7Bob ^7: ^8" has 12 bytes, so recall starts at byte 12. The
    // minimum keeps that start inside the text when the line was cut, and the 128-byte buffer
    // keeps it within a uint8_t.
    line.prefixLength = uint8_t(std::min(std::strlen(prefix), std::strlen(line.text)));
    // Bit 0 makes Relay send user type 2 instead of 1.
    if (Toolkit.isOutsidePrefix && Toolkit.isOutsidePrefix(text[0])) line.flags |= 1;
    return true;
}

// A full bank first gives its oldest line to the history, which leaves slot 19 free. The count is
// not raised here; the caller does that after filling the slot.
MessageLine& FreeSlot() {
    if (Messages.count >= kMessageLines) MessageRemove(0);
    return Messages.current[Messages.count];
}

void Relay(const MessageLine& line, int sender) {
    if (!Toolkit.relayActive || !Toolkit.relayActive() || !Toolkit.relayMessage) return;
    if (sender >= 0) {
        int userType = (line.flags & 1) ? 2 : 1;
        int id = Toolkit.connectionId ? Toolkit.connectionId(sender) : 0;
        int player = Toolkit.connectionPlayerId ? Toolkit.connectionPlayerId(sender) : 0;
        Toolkit.relayMessage(id, player, userType, line.prefixLength, line.text);
    } else {
        Toolkit.relayMessage(0, 0, 0, 0, line.text);
    }
}

} // namespace

// A hidden line (a typed command, which may carry a password) is never drawn,
// relayed, logged or recalled, so it is not kept at all.
void MessageAddLine(const char* text, int colour, int sender) {
    if (!text || sender == SenderHidden || !Accepted(sender)) return;
    MessageLine line;
    if (sender >= 0) {
        if (!FillChat(line, text, sender, colour)) return;
    } else {
        BoundedCopy(line.text, text, sizeof line.text);
        line.codePage = uint8_t(sender == SenderLocal ? TranslationCodePage : 0);
    }
    // Relay comes after FillChat because it sends the finished text, sender prefix included, and
    // needs the prefix length and flags.
    Relay(line, sender);
    LogMessageLine(line.text);
    line.time = MessageTime();
    line.colour = PaletteColour(colour);
    line.sequence = uint8_t(Messages.counter);
    FreeSlot() = line;
    ++Messages.counter;
    ++Messages.count;
    HostWindowRepaint = true;
}

void MessageAdd(const char* text, int colour) {
    MessageAddLine(text, colour, SenderLocal);
}

void MessageAddFromPlayer(const uint8_t* packet, int connection) {
    // The packet's size byte bounds the text: it comes from another player and
    // need not end in a zero.
    PacketReader in(packet, 4);
    in.Skip(1);
    size_t size = in.U8();
    // The second reader starts at the header again, since the size byte counts those 4 bytes too:
    // size 20 leaves 16 bytes of text.
    PacketReader chat(packet, size);
    chat.Skip(4);
    char text[kMessageTextSize];
    chat.Text(text, sizeof text, chat.Remaining());
    MessageAddLine(text, ColourChat, connection);
}

void MessageAddHidden(const char* text, int colour) {
    MessageAddLine(text, colour, SenderHidden);
}

void MessageAddRemote(const char* text, int colour) {
    MessageAddLine(text, colour, SenderRemote);
}

void MessageAddInfo(const char* text, int colour) {
    if (NetworkDebug) MessageAddLine(text, colour, SenderRemote);
}

namespace {

// Formats into 256 bytes; the line itself keeps the first 127.
template <typename... A> void AddFormatted(int sender, int colour, const char* format, A... args) {
    char text[256];
    std::snprintf(text, sizeof text, format, args...);
    text[kMessageTextSize - 1] = 0;
    MessageAddLine(text, colour, sender);
}

} // namespace

// The format is run with one int, so it may hold a single int conversion such as %d.
void MessageAddInfoF(const char* format, int value, int colour) {
    if (NetworkDebug) AddFormatted(SenderRemote, colour, format, value);
}

void MessageAddInfoPair(const char* text1, const char* text2, int colour) {
    if (NetworkDebug) AddFormatted(SenderRemote, colour, "%s %s", text1, text2);
}

void MessageAddPair(const char* text1, const char* text2, int colour) {
    AddFormatted(SenderLocal, colour, "%s %s", text1, text2);
}

// The length test keeps an empty label from being read at index -1. The translated format used for
// labels without a colon has to take two strings.
void MessageAddLabelled(const char* label, const char* value, int colour) {
    size_t n = std::strlen(label);
    if (n && label[n - 1] == ':')
        AddFormatted(SenderLocal, colour, "%s %s", label, value);
    else
        AddFormatted(SenderLocal, colour, UiTexts[TX_3h_s_coln_s], label, value);
}

void MessageAddSplit(const char* text1, const char* text2, int colour) {
    AddFormatted(SenderLocal, colour, "%s ^L%s", text1, text2);
}

void MessageAddF(const char* format, int value, int colour) {
    AddFormatted(SenderLocal, colour, format, value);
}

// The format needs a floating-point conversion such as %.1f.
void MessageAddFloat(const char* format, float value, int colour) {
    AddFormatted(SenderLocal, colour, format, double(value));
}

void MessageAddV(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    text[kMessageTextSize - 1] = 0;
    MessageAddLine(text, ColourInfo, SenderLocal);
}

void MessageNotice(const char* text) {
    MessageAdd(text, ColourInfo);
    PlayBeep(2);
}

void MessageError(const char* text) {
    MessageAdd(text, ColourError);
    PlayBeep(4);
}

// The string behind c_str() lives until the end of the full expression, long enough for the
// formatting to copy it.
void MessageAddPrefixed(const char* path) {
    AddFormatted(SenderLocal, ColourError, "%s : ^L%s", UiText(53), ShownPath(path).c_str());
}

void MessageAddPrefixed2(const char* path) {
    AddFormatted(SenderLocal, ColourError, "%s : ^L%s", UiText(54), ShownPath(path).c_str());
}

void MessageRemove(int slot) {
    if (slot < 0 || slot >= Messages.count) return;
    MessageLine* h = Messages.history;
    // Drops the oldest history line and opens slot 19 for the removed one, which must be copied
    // before the current bank closes up over it.
    std::memmove(h, h + 1, sizeof(MessageLine) * (kMessageLines - 1));
    h[kMessageLines - 1] = Messages.current[slot];
    MessageLine* c = Messages.current;
    std::memmove(c + slot, c + slot + 1, sizeof(MessageLine) * size_t(kMessageLines - 1 - slot));
    // Without this, removing from a full bank would leave the last line in both slot 18 and slot
    // 19, and AllLines would list it twice.
    c[kMessageLines - 1] = MessageLine{};
    --Messages.count;
    HostWindowRepaint = true;
}

// MessageClock is left alone, so a clock installed earlier keeps working.
void MessagesReset() {
    Messages = MessageBanks{};
    MessageFilter = 0;
    MessageHistoryShown = 0;
    HostWindowRepaint = false;
}

// Taking slot 0 each time hands the lines over oldest first, which keeps the history in order.
void MessagesClear() {
    while (Messages.count > 0 && Messages.current[0].text[0]) MessageRemove(0);
}

void MessagesExpire() {
    uint32_t now = MessageTime();
    for (int i = 0; i < Messages.count;) {
        // Unsigned subtraction gives the right age across a clock wrap: a line stamped 1000 ms
        // before the wrap is 1100 ms old when the clock reads 100. After a removal the next line
        // has moved into slot i, so i stays.
        if (now - Messages.current[i].time > kMessageLifetimeMs)
            MessageRemove(i);
        else
            ++i;
    }
}

// The newest lines that fit between top and bottom, oldest on top.
int MessagesDrawBox(TextPixels& target, int top, int bottom) {
    constexpr int kRowHeight = 11, kRowStep = kRowHeight + 1;
    // The last row needs 11 pixels and each earlier one 12: a height of 35 gives (35 - 11) / 12 +
    // 1 = 3 rows, the third ending exactly at the bottom.
    int rows = bottom - top >= kRowHeight ? (bottom - top - kRowHeight) / kRowStep + 1 : 0;
    int y = top;
    for (int i = std::max(Messages.count - rows, 0); i < Messages.count; ++i) {
        const MessageLine& l = Messages.current[i];
        if (!l.text[0]) continue;
        const UiColour& c = l.colour ? *l.colour : *PaletteColour(7);
        uint32_t rgb = uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
        DrawTextToDC(target, l.text, 0, y, rgb, l.codePage);
        y += kRowStep;
    }
    return kRowHeight;
}

namespace {

// Every line oldest to newest: the history, then the current bank; empty
// slots skipped.
int AllLines(const MessageLine** out) {
    int n = 0;
    for (const MessageLine& l : Messages.history)
        if (l.text[0]) out[n++] = &l;
    for (const MessageLine& l : Messages.current)
        if (l.text[0]) out[n++] = &l;
    return n;
}

int FindSequence(const MessageLine* const* lines, int n, int sequence) {
    for (int i = n - 1; i >= 0; --i)
        if (lines[i]->sequence == sequence) return i;
    return -1;
}

// Returns 0 to 255, so the result cannot be confused with the -1 for "no line".
int Recall(const MessageLine& line, char* buffer, int size, int* codePage) {
    BoundedCopy(buffer, line.text + line.prefixLength, size_t(size));
    *codePage = line.codePage;
    return line.sequence;
}

} // namespace

int MessageHistoryOlder(char* buffer, int sequence, int size, int* codePage) {
    const MessageLine* lines[2 * kMessageLines];
    int n = AllLines(lines);
    if (n == 0) return sequence;
    if (sequence < 0) return Recall(*lines[n - 1], buffer, size, codePage);
    int at = FindSequence(lines, n, sequence);
    if (at < 0) return Recall(*lines[n - 1], buffer, size, codePage);
    if (at == 0) return sequence;
    return Recall(*lines[at - 1], buffer, size, codePage);
}

// From -1 nothing is written. If the line is gone, the walk resumes at the oldest one kept;
// stepping past the newest empties the buffer, returns to the keyboard's code page and gives -1.
int MessageHistoryNewer(char* buffer, int sequence, int size, int* codePage) {
    if (sequence < 0) return -1;
    const MessageLine* lines[2 * kMessageLines];
    int n = AllLines(lines);
    int at = FindSequence(lines, n, sequence);
    int next = at < 0 ? 0 : at + 1;
    if (next < n) return Recall(*lines[next], buffer, size, codePage);
    std::memset(buffer, 0, size_t(size));
    *codePage = KeyboardCodePage;
    return -1;
}
