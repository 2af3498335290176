/*
 * Keeps one chat room in the global Room and translates between it and the byte messages of the
 * master server. RoomHandlePacket sorts a message by its length, updates users, chat lines or host
 * users, and returns what the screen has to do. A chat line copies its sender's name from the user
 * list when it is added, so the order of adding lines and changing users matters. Missing names
 * are requested one at a time through RoomNameRequest, and RoomRenameUser spreads the reply.
 * Outgoing messages are only built here; the caller sends them.
 */
#include "net/meeting_room.h"

#include "core/base/car_table.h"
#include "core/base/packet.h"
#include "core/base/small_files.h"
#include "core/base/text.h"
#include "core/base/ui_text.h"
#include "net/net.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

int RoomMode = 0;
MeetingRoom Room;

void RoomInit() {
    Room = MeetingRoom{};
}

// The result points into Room.users, so it holds only until the list next changes. An unknown id
// gives an empty string, not null.
const char* RoomUserName(uint32_t id) {
    for (int i = 0; i < Room.userCount; ++i)
        if (Room.users[i].id == id) return Room.users[i].name;
    return "";
}

// Later users move down in order, so users[0] stays the one added first, which RoomAddUser drops
// when the room is full. The freed tail is cleared, and an unknown id changes nothing.
void RoomRemoveUser(uint32_t id) {
    int n = 0;
    for (int i = 0; i < Room.userCount; ++i)
        if (Room.users[i].id != id) Room.users[n++] = Room.users[i];
    for (int i = n; i < Room.userCount; ++i) Room.users[i] = RoomUser{};
    Room.userCount = n;
}

void RoomAddUser(uint32_t id, const char* name) {
    if (Room.userCount >= kRoomUsers) {
        // The line goes in before the removal because RoomAddChatLine looks the name up in the
        // user list.
        RoomAddChatLine(Room.users[0].id, RoomNotice, "left the room");
        RoomRemoveUser(Room.users[0].id);
    }
    RoomUser& u = Room.users[Room.userCount++];
    u.id = id;
    if (!name) { // a user the master did not name: the name it gave before, if any
        const UserNameRecord* known = FindUserName(int32_t(id));
        name = known ? known->name : "";
    }
    BoundedCopy(u.name, name, sizeof u.name);
}

bool RoomAddChatLine(uint32_t id, int type, const char* text) {
    // Moves the 59 newer lines up one place over the oldest, which frees index 59 for the new
    // line.
    std::memmove(&Room.lines[0], &Room.lines[1], sizeof Room.lines[0] * (kRoomLines - 1));
    RoomLine& l = Room.lines[kRoomLines - 1];
    l = RoomLine{};
    // The tests stop at the first mismatch, so a text shorter than four characters is not read
    // past its terminator. "/me waves" is stored as "waves" with type RoomAction.
    if (type == RoomChat && text[0] == '/' && (text[1] == 'm' || text[1] == 'M') &&
        (text[2] == 'e' || text[2] == 'E') && text[3] == ' ') {
        text += 4;
        type = RoomAction;
    }
    l.id = id;
    l.type = uint8_t(type);
    BoundedCopy(l.text, text, sizeof l.text);
    BoundedCopy(l.name, RoomUserName(id), sizeof l.name);
    // This user's own lines give true as well; RoomHandlePacket compares the names before it asks
    // for a sound.
    return (type == RoomChat || type == RoomAction) && id != 0;
}

void RoomRenameUser(uint32_t id, const char* name) {
    for (int i = 0; i < Room.userCount; ++i)
        if (Room.users[i].id == id)
            BoundedCopy(Room.users[i].name, name, sizeof Room.users[i].name);
    // Chat lines hold their own copy of the name, so lines that came before the name was known are
    // filled in here.
    for (RoomLine& l : Room.lines)
        if (l.id == id) BoundedCopy(l.name, name, sizeof l.name);
    for (int i = 0; i < Room.host.count; ++i)
        if (Room.host.users[i].id == id)
            BoundedCopy(Room.host.users[i].name, name, sizeof Room.host.users[i].name);
}

bool RoomNameRequest(uint8_t out[8]) {
    // The flag stays set until a 32-byte name reply clears it or the room is reset.
    if (Room.nameAsked) return false;
    uint32_t id = 0;
    for (int i = 0; i < Room.userCount && !id; ++i)
        if (!Room.users[i].name[0]) id = Room.users[i].id;
    for (int i = 0; i < Room.host.count && !id && Room.host.complete; ++i)
        if (!Room.host.users[i].name[0]) id = Room.host.users[i].id;
    if (!id) return false;
    PacketWriter w(out, 8);
    w.U8(1);
    w.Zeros(3);
    w.U32(id);
    Room.nameAsked = true;
    return true;
}

void RoomForgetHostUsers() {
    Room.host = RoomHostUsers{};
}

void RoomAskHostUsers(uint32_t ip, uint16_t port, const char* hostName, uint8_t out[8]) {
    RoomForgetHostUsers();
    // An empty hostName means that no list is shown, so an unnamed host is kept as "?" and
    // FormatHostUsers still prints its header.
    BoundedCopy(Room.host.hostName, hostName && hostName[0] ? hostName : "?",
                sizeof Room.host.hostName);
    PacketWriter w(out, 8);
    w.U8(8);
    w.U8(0);
    w.U16(port);
    w.U32(ip);
}

void RoomSetHostUsers(const uint8_t* data, int length) {
    // 4 head bytes and 24 entries of 8 bytes make 196.
    if (length != 196) return;
    PacketReader in(data, 196);
    RoomHostUsers& h = Room.host;
    const uint8_t first = in.U8();
    // A new list keeps hostName, which RoomAskHostUsers set and the message does not carry.
    if (first == 9) {
        h.count = 0;
        h.complete = false;
        std::memset(h.users, 0, sizeof h.users);
    }
    h.raceLength = in.U8();
    h.qualifyMinutes = in.U8();
    const uint8_t more = in.U8();
    for (int i = 0; i < 24; ++i) {
        // The whole entry is read before it may be skipped, so the reader stays in step with the
        // 8-byte entries.
        uint32_t id = in.U32();
        uint8_t car = in.U8(), laps = in.U8();
        in.Skip(2);
        if (!id || h.count >= kRoomHostUsers) continue;
        RoomHostUser& u = h.users[h.count++];
        u.id = id;
        u.car = car;
        u.laps = laps;
        const UserNameRecord* known = FindUserName(int32_t(id));
        BoundedCopy(u.name, known ? known->name : "", sizeof u.name);
    }
    if (more == 0) h.complete = true;
}

int FormatHostUsers(char lines[7][160]) {
    const RoomHostUsers& h = Room.host;
    if (!h.hostName[0]) return 0;
    char length[48], connections[48];
    if (h.qualifyMinutes)
        FormatQualifyLength(length, sizeof length, h.qualifyMinutes);
    else
        FormatRaceLength(length, sizeof length, h.raceLength);
    std::snprintf(connections, sizeof connections, UiTexts[TX_3a_cons_num], h.count);
    std::snprintf(lines[0], 160, "^L%s^8 : %s (%s)", h.hostName, length, connections);
    if (h.count == 0) return 1;
    const int raceLaps = h.qualifyMinutes ? 0 : RaceLengthToLaps(h.raceLength);
    const char lapLetter =
        char(std::toupper(static_cast<unsigned char>(UiTexts[TX_3a_smalllap][0])));
    // Rounds up so that 6 lines are enough: 13 users give (13 + 5) / 6 = 3 a line, so 5 lines with
    // one user on the last, and the result is 6 with the header.
    const int perLine = (h.count + 5) / 6;
    int n = 1;
    for (int first = 0; first < h.count; first += perLine, ++n) {
        char* out = lines[n];
        out[0] = 0;
        size_t used = 0;
        for (int i = first; i < std::min(first + perLine, h.count); ++i) {
            const RoomHostUser& u = h.users[i];
            const char* name = u.name[0] ? u.name : "?";
            const char* gap = i + 1 < std::min(first + perLine, h.count) ? "^7,  " : "";
            int w;
            if (u.car >= CarCount) {
                w = std::snprintf(out + used, 160 - used, "%s%s", name, gap);
            } else {
                const char colour = raceLaps > 0 && u.laps > raceLaps ? '6' : '3';
                w = std::snprintf(out + used, 160 - used, "%s ^%c(%s-%c%d)%s", name, colour,
                                  CarNameTable[u.car].code, lapLetter, u.laps, gap);
            }
            if (w < 0) break;
            // snprintf returns the length it wanted, which may be more than the room left. The cap
            // at 159 keeps 160 - used at 1 or above.
            used = std::min(used + size_t(w), size_t(159));
        }
    }
    return n;
}

namespace {

void Notice(uint32_t id, const char* text) {
    RoomAddChatLine(id, RoomNotice, text);
}

} // namespace

int RoomHandlePacket(const uint8_t* data, int length, bool active, const char* ownName,
                     char text[96], const char* (*hostName)(uint32_t ip, uint16_t port)) {
    text[0] = 0;
    PacketReader in(data, size_t(std::max(length, 0)));
    switch (length) {
    case 4:
        if (data[0] == 4) return RoomCloseLink;
        if (data[0] == 10) return RoomRequestEnded;
        break;
    case 8: {
        uint8_t kind = in.U8();
        in.Skip(3);
        uint32_t id = in.U32();
        if (!active || (kind != 2 && kind != 3)) break;
        if (kind == 2) {
            // Leaving is told before the user is removed, and entering after the user is added,
            // since the line takes its name from the list.
            Notice(id, "left the room");
            RoomRemoveUser(id);
            Room.beep = 0;
        } else {
            RoomAddUser(id, nullptr);
            Notice(id, "entered the room");
            Room.beep = 2;
        }
        return RoomNothing;
    }
    case 12: {
        if (data[0] != 6 || !active) break;
        bool female = data[1] != 0;
        in.Skip(2);
        uint16_t port = in.U16();
        uint32_t ip = in.U32();
        uint32_t id = in.U32();
        const char* host = hostName ? hostName(ip, port) : nullptr;
        char line[96];
        std::snprintf(line, sizeof line,
                      female ? "is making her way to ^L%s^8" : "is making his way to ^L%s^8",
                      host ? host : "a host");
        Notice(id, line);
        RoomRemoveUser(id);
        Room.beep = 0;
        return RoomNothing;
    }
    case 28:
    case 68:
    case 100: {
        uint32_t id = in.U32();
        char chat[97];
        in.Text(chat, sizeof chat, size_t(length - 4));
        if (id != 0) {
            if (!active) return RoomNothing;
            // The left operand adds the line, so it has to stay first; the name comparison only
            // decides about the sound.
            bool other = RoomAddChatLine(id, RoomChat, chat) &&
                         strcasecmp(RoomUserName(id), ownName ? ownName : "") != 0;
            if (other) Room.beep = 1;
            return other ? RoomSound : RoomNothing;
        }
        // An id of 0 stands for no user. The text is tried as a key of the interface texts, and a
        // translation is shown as RoomNotice, anything else as RoomText.
        const char* translated = UiTextByKey(chat);
        if (!active) {
            BoundedCopy(text, translated ? translated : chat, 96);
            return RoomStatusText;
        }
        RoomAddChatLine(0, translated ? RoomNotice : RoomText, translated ? translated : chat);
        return RoomNothing;
    }
    case 32: {
        if (data[0] != 7) {
            in.Text(text, 32, 32); // its last byte ends it
            return RoomError;
        }
        in.Skip(4);
        uint32_t id = in.U32();
        char name[24];
        in.Text(name, sizeof name, 24);
        // Cleared before the name is looked at, so an empty reply also lets the next request go
        // out.
        Room.nameAsked = false;
        if (!name[0]) return RoomNothing;
        if (!FindUserName(int32_t(id))) AddUserName(int32_t(id), name);
        RoomRenameUser(id, name);
        return RoomNothing;
    }
    case 132: {
        in.Skip(4);
        // 4 bytes and 32 ids of 4 bytes make 132; an id of 0 is an unused place.
        for (int i = 0; i < 32; ++i) {
            uint32_t id = in.U32();
            if (id) RoomAddUser(id, nullptr);
        }
        char line[96];
        if (Room.userCount < 2)
            BoundedCopy(line, "Welcome!  You are the first racer in the room", sizeof line);
        else
            std::snprintf(line, sizeof line, "Welcome!  There are %d racers in the room",
                          Room.userCount);
        Notice(0, line);
        return RoomRequestEnded;
    }
    case 196:
        RoomSetHostUsers(data, length);
        return RoomNothing;
    default:
        BoundedCopy(text, "Unexpected size packet", 96);
        return RoomError;
    }
    // Reached by the breaks above: an unknown first byte, or a message of 8 or 12 bytes while the
    // room is not active.
    BoundedCopy(text, active ? "Unexpected meeting packet" : "Unexpected reply", 96);
    return RoomError;
}

int BuildRoomChat(const char* text, uint8_t out[100]) {
    while (*text == ' ') ++text;
    size_t n = strnlen(text, 95);
    while (n > 0 && text[n - 1] == ' ') --n;
    // Each size leaves a zero after the text: 23 characters fit the 24 text bytes of a 28-byte
    // message, 24 already need 68, and 64 need 100.
    int length = n < 24 ? 28 : n < 64 ? 68 : 100;
    std::memset(out, 0, 100);
    std::memcpy(out + 4, text, std::min<size_t>(n, size_t(length - 5)));
    return length;
}
