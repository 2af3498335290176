#include "net/meeting_room.h"

#include "core/base/packet.h"
#include "core/base/small_files.h"
#include "core/base/text.h"
#include "core/base/ui_text.h"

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

const char* RoomUserName(uint32_t id) {
    for (int i = 0; i < Room.userCount; ++i)
        if (Room.users[i].id == id) return Room.users[i].name;
    return "";
}

void RoomRemoveUser(uint32_t id) {
    int n = 0;
    for (int i = 0; i < Room.userCount; ++i)
        if (Room.users[i].id != id) Room.users[n++] = Room.users[i];
    for (int i = n; i < Room.userCount; ++i) Room.users[i] = RoomUser{};
    Room.userCount = n;
}

void RoomAddUser(uint32_t id, const char* name) {
    if (Room.userCount >= kRoomUsers) {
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
    std::memmove(&Room.lines[0], &Room.lines[1], sizeof Room.lines[0] * (kRoomLines - 1));
    RoomLine& l = Room.lines[kRoomLines - 1];
    l = RoomLine{};
    if (type == RoomChat && text[0] == '/' && (text[1] == 'm' || text[1] == 'M') &&
        (text[2] == 'e' || text[2] == 'E') && text[3] == ' ') {
        text += 4;
        type = RoomAction;
    }
    l.id = id;
    l.type = uint8_t(type);
    BoundedCopy(l.text, text, sizeof l.text);
    BoundedCopy(l.name, RoomUserName(id), sizeof l.name);
    return (type == RoomChat || type == RoomAction) && id != 0;
}

void RoomRenameUser(uint32_t id, const char* name) {
    for (int i = 0; i < Room.userCount; ++i)
        if (Room.users[i].id == id)
            BoundedCopy(Room.users[i].name, name, sizeof Room.users[i].name);
    for (RoomLine& l : Room.lines)
        if (l.id == id) BoundedCopy(l.name, name, sizeof l.name);
}

bool RoomNameRequest(uint8_t out[8]) {
    if (Room.nameAsked) return false;
    for (int i = 0; i < Room.userCount; ++i) {
        if (Room.users[i].name[0]) continue;
        PacketWriter w(out, 8);
        w.U8(1);
        w.Zeros(3);
        w.U32(Room.users[i].id);
        Room.nameAsked = true;
        return true;
    }
    return false;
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
            Notice(id, "left the room");
            RoomRemoveUser(id);
        } else {
            RoomAddUser(id, nullptr);
            Notice(id, "entered the room");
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
            bool other = RoomAddChatLine(id, RoomChat, chat) &&
                         strcasecmp(RoomUserName(id), ownName ? ownName : "") != 0;
            return other ? RoomSound : RoomNothing;
        }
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
        Room.nameAsked = false;
        if (!name[0]) return RoomNothing;
        if (!FindUserName(int32_t(id))) AddUserName(int32_t(id), name);
        RoomRenameUser(id, name);
        return RoomNothing;
    }
    case 132: {
        in.Skip(4);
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
        return RoomNothing; // a host's users: not shown by this room
    default:
        BoundedCopy(text, "Unexpected size packet", 96);
        return RoomError;
    }
    BoundedCopy(text, active ? "Unexpected meeting packet" : "Unexpected reply", 96);
    return RoomError;
}

int BuildRoomChat(const char* text, uint8_t out[100]) {
    while (*text == ' ') ++text;
    size_t n = strnlen(text, 95);
    while (n > 0 && text[n - 1] == ' ') --n;
    int length = n < 24 ? 28 : n < 64 ? 68 : 100;
    std::memset(out, 0, 100);
    std::memcpy(out + 4, text, std::min<size_t>(n, size_t(length - 5)));
    return length;
}
