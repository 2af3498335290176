#pragma once
// The meeting room: a chat among the users connected to the master server
// from their List of Hosts screen. The master sends the room's users, their
// arrivals and departures, their names on request and their chat lines; this
// side sends its chat lines, asks for unknown names and keeps the room alive.
// All ids are the master's u32 user ids; every message is read by its length
// and checked before anything is taken.

#include <cstddef>
#include <cstdint>

constexpr int kRoomUsers = 32;
constexpr int kRoomLines = 60;
constexpr int kRoomFirstLine = 44; ///< shows the newest 16 of the 60 lines

enum RoomLineType : uint8_t { RoomNotice = 0, RoomText = 1, RoomChat = 2, RoomAction = 3 };

struct RoomUser {
    uint32_t id;
    char name[24]; ///< empty until the master names it
};
struct RoomLine {
    uint32_t id; ///< 0 none
    uint8_t type;
    char name[24];
    char text[96];
};
// The users on one host, as the master tells them on request.
constexpr int kRoomHostUsers = 48;
struct RoomHostUser {
    uint32_t id;
    uint8_t car;  ///< car table row; 20 or more: no car
    uint8_t laps; ///< laps done in the host's race
    char name[24];
};
struct RoomHostUsers {
    bool complete = false;
    char hostName[32] = {}; ///< the host asked about; empty: none shown
    uint8_t raceLength = 0; ///< the host's race length code
    uint8_t qualifyMinutes = 0;
    int count = 0;
    RoomHostUser users[kRoomHostUsers] = {};
};
struct MeetingRoom {
    int firstLine = kRoomFirstLine;
    int userCount = 0;
    RoomUser users[kRoomUsers] = {};
    RoomLine lines[kRoomLines] = {}; ///< oldest first
    bool nameAsked = false;          ///< one name request at a time
    int beep = -1;                   ///< the interface sound the last message asks for; -1 none
    RoomHostUsers host;
};
// 0 not in the room, 1 the full layout, 3 the compact one. Program lifetime;
// RoomInit clears the room, the List of Hosts screen sets the mode.
extern int RoomMode;
extern MeetingRoom Room;

void RoomInit();
// Without a name the user takes its name from the user-name cache (empty
// when unknown, which a name request then asks for).
void RoomAddUser(uint32_t id, const char* name);
void RoomRemoveUser(uint32_t id);
// Adds a line (a "/me " chat becomes an action); true when it is another
// user's chat line, which the room marks with the message sound.
bool RoomAddChatLine(uint32_t id, int type, const char* text);
// Names the user in the room, its chat lines and the host users.
void RoomRenameUser(uint32_t id, const char* name);
const char* RoomUserName(uint32_t id);
// The first user without a name, else the first host user without one once
// the host's list is whole: the request {1, 0, 0, 0, u32 id}; false when
// every name is known or one was asked already.
bool RoomNameRequest(uint8_t out[8]);

// Asks the master for the users on a host: {8, 0, u16 port, u32 IPv4}. The
// host's name heads the list when it comes; the old list is forgotten.
void RoomAskHostUsers(uint32_t ip, uint16_t port, const char* hostName, uint8_t out[8]);
void RoomForgetHostUsers();
// Takes one 196-byte host users message: {first (9 starts a new list), race
// length, qualifying minutes, more (0: the list is whole), then 24 entries of
// u32 id, u8 car, u8 laps, 2 spare}; entries past the limit are dropped.
void RoomSetHostUsers(const uint8_t* data, int length);
// The header lines of the host users: the host, its race length and its
// connections, then the users spread over at most 6 lines. Gives the count.
int FormatHostUsers(char lines[7][160]);

// What a master message asks of the screen.
enum RoomEvent : int {
    RoomNothing = 0,
    RoomCloseLink = 1,    ///< {4}: the link closes on the next frame
    RoomRequestEnded = 2, ///< {10}, or the users' list
    RoomStatusText = 3,   ///< a master text while the room is not active
    RoomError = 4,        ///< the screen stops with the text
    RoomSound = 5,        ///< another user's chat line came
};
// One master message while the screen waits on the room (the host list's
// pages are read elsewhere). active: the room is entered; ownName: this
// user's name (its own lines make no sound); text receives a status or
// error text (96 bytes); hostName names a user's target host by address and
// port ("a host" when null).
int RoomHandlePacket(const uint8_t* data, int length, bool active, const char* ownName,
                     char text[96], const char* (*hostName)(uint32_t ip, uint16_t port));
// A chat message of the trimmed text: 4 zero bytes, then the text in 28
// bytes below 24 characters, 68 below 64, else 100. Gives its length.
int BuildRoomChat(const char* text, uint8_t out[100]);
