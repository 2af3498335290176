// Chat lines and text messages of an online session.

#include "net/session_chat.h"

#include "core/base/message_colours.h"
#include "core/base/packet.h"
#include "core/base/packet_types.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "net/guest_join.h"
#include "net/net.h"
#include "race/game_session.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Moves chat lines and host text messages between peers and turns them into display calls, sounds
// and host commands. A guest's line goes to connection 0, where ApplyChatPacket cleans it, offers
// a slash line to HostCommand, then shows and relays what is left. A command's reply returns
// through SendTextMessage and ends in ApplyTextMessagePacket. The small helpers test each hook
// before calling it, so the rest can call them freely.
SessionChatHooks SessionChat;

namespace {

constexpr int kChatHeader = 4;
constexpr int kReplySize = 64;
constexpr const char kCodePageLetters[] = "LETBJCGHSK";

void Sound(int sound) {
    if (GameServices.beep) GameServices.beep(sound);
}

bool Blocked() {
    return SessionChat.messagesBlocked && SessionChat.messagesBlocked();
}

bool OutsidePrefix(char c) {
    return SessionChat.isOutsidePrefix && SessionChat.isOutsidePrefix(c);
}

void Show(const uint8_t* packet, int c) {
    if (SessionChat.show) SessionChat.show(packet, c);
}

// The line's text: the packet's size byte bounds it and the catalogue has
// checked that it ends within.
void ChatText(const uint8_t* packet, int length, char* out, size_t size) {
    PacketReader in(packet, size_t(std::max(length, 0)));
    in.Skip(1);
    // The smaller of the size byte and the received length wins: size byte 12 in a 40-byte packet
    // leaves 8 text bytes after the header.
    size_t total = std::min<size_t>(in.U8(), size_t(std::max(length, 0)));
    PacketReader text(packet, total);
    text.Skip(kChatHeader);
    text.Text(out, size, text.Remaining());
}

} // namespace

void SendChatPacket(NetSession& s, const uint8_t* packet, int size) {
    if (size < kChatHeader + 1 || s.replayPlayback || !s.link) return;
    if (!s.online) return;
    if (!s.isHost) {
        s.link->SendImmediate(0, packet, size);
        return;
    }
    // The size check above guarantees this byte exists. A guest's line skips this test and is held
    // back by the host in ApplyChatPacket.
    if (OutsidePrefix(char(packet[kChatHeader]))) return;
    for (int c = 1; c < s.connectionCount; ++c)
        if (!s.conns[c].leaving) s.link->SendImmediate(c, packet, size);
}

void SendTextMessage(NetSession& s, int c, const char* text, uint8_t code) {
    uint8_t packet[kTextMessageSize];
    PacketWriter out(packet);
    out.U8(ImmediateTextMessage);
    out.U8(code);
    // These are the join flag and the code page, so the receiver treats the text as neither a join
    // message nor code page text.
    out.Zeros(2);
    out.Text(text, kReplySize);
    HostSendToConnection(s, c, packet, int(out.Length()));
}

void ApplyChatPacket(NetSession& s, int c, const uint8_t* packet, int length) {
    if (c < 0 || c >= s.connectionCount || length < kChatHeader + 1) return;
    if (!s.isHost || s.replayPlayback) {
        if (!Blocked()) Sound(1);
        Show(packet, c);
        return;
    }
    // A copy without control characters: a line can carry colour codes to
    // the other peers but cannot end early and start another.
    uint8_t line[104] = {};
    int size = std::min(int(packet[1]), length);
    // The copy holds 104 bytes; a longer line is dropped whole, not cut.
    if (size > int(sizeof line)) return;
    std::memcpy(line, packet, size_t(size));
    for (int i = kChatHeader; i < size && line[i]; ++i)
        if (line[i] < 32) line[i] = ' ';
    char text[100];
    ChatText(line, size, text, sizeof text);
    if (text[0] == '/' && c != s.ownIndex) {
        char reply[kReplySize] = {};
        int result = HostCommand(text + 1, c, reply, sizeof reply);
        // Result 2 sends the reply to the sender alone. Any nonzero result uses up the line; 0
        // lets it go on as ordinary chat.
        if (result == 2) SendTextMessage(s, c, reply);
        if (result != 0) return;
    }
    Show(line, c);
    // Blocking silences only this peer's sound; the line is still relayed to the other guests.
    if (!Blocked()) Sound(1);
    if (OutsidePrefix(text[0]) || !s.link) return;
    for (int to = 1; to < s.connectionCount; ++to)
        if (to != c && !s.conns[to].leaving) s.link->ForwardImmediate(c, to, line, size);
}

void ApplyTextMessagePacket(NetSession& s, int c, const uint8_t* packet, int length) {
    if (c != 0 || length < kTextMessageSize) return;
    PacketReader in(packet, size_t(length));
    in.Skip(1);
    uint8_t code = in.U8(), forJoin = in.U8(), codePage = in.U8();
    char text[kReplySize] = {};
    in.Bytes(text, sizeof text);
    if (in.Overflowed()) return;
    text[sizeof text - 1] = 0;
    // Stored before any return below, because CheckHostLink leaves out its lost connection message
    // when this is 1.
    s.lastTextCode = code;
    // These first bytes send the text straight to UiMessage, ahead of the join check, the lookup
    // and the code page.
    if (text[0] == ':' || uint8_t(text[0]) == 139 || uint8_t(text[0]) == 155) {
        UiMessage(text, ColourInfo);
    } else if (forJoin && GuestJoinRunning()) {
        // The join's own handling shows it and gives up the join.
        return;
    } else {
        int found = 0;
        const char* shown = LocaliseKnownText(text, found);
        if (found) {
            UiMessage(shown, ColourInfo);
        } else if (codePage >= 1 && codePage < sizeof kCodePageLetters - 1) {
            // Room for the two-character prefix, up to 63 text characters and the final zero.
            char escaped[kReplySize + 2];
            // Code page 1 picks E, so "abc" becomes "^Eabc"; index 0 means no prefix.
            std::snprintf(escaped, sizeof escaped, "^%c%s", kCodePageLetters[codePage], text);
            if (Ui.messageRemote) Ui.messageRemote(escaped, ColourInfo);
        } else if (Ui.messageRemote) {
            Ui.messageRemote(text, ColourInfo);
        }
    }
    Sound(2);
}

void ApplyMessageBlockPacket(NetSession& s, int c, const uint8_t* packet, int length) {
    if (c < 0 || c >= s.connectionCount || length < 2) return;
    char name[33] = {};
    // The 33rd byte stays zero, so a name filling all 32 still ends.
    std::memcpy(name, s.conns[c].name, 32);
    char text[128];
    std::snprintf(text, sizeof text, UiTexts[packet[1] ? TX_3g_x_blkmsg : TX_3g_x_unblkm], name);
    UiMessage(text, ColourInfo);
}

void SessionSendChat(const uint8_t* packet, int size) {
    SendChatPacket(Session, packet, size);
}

int OwnConnectionIndex() {
    return Session.ownIndex;
}
