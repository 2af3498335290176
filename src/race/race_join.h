#pragma once
// Leaving a running race for the garage and coming back into it. Every step
// that changes the race is a packet of the race's stream, so each peer takes
// a car off the track and puts it back at the same step, offline too (a
// session of one connection).
//
// Pits packet (type 18, 4 bytes): u8 18, 3 x u8 0. In a running game the
//   sender's human players leave their cars for the garage ("%s^8 pitted");
//   the sender's own peer opens the garage.
// Join request packet (immediate type 3, 68 bytes, to the host): u8 3,
//   3 x u8 0, the 64-byte PlayerInfo of the driver who asks for a place.
// New player packet (type 4, 68 bytes, from the host): u8 4, 3 x u8 0, the
//   PlayerInfo with the id the host gave it; its connection byte must be
//   below the connection count.
// Car info packet (type 5, race/car_choice.h): in a running game it brings
//   the car of a player who has none out of the pit lane ("%s^8 left the
//   pits (%s)").

#include <cstdint>

struct CarInfo;
struct GameSession;
struct RaceEntry;

constexpr int PitsPacketSize = 4;
constexpr int JoinRequestPacketSize = 68;
constexpr int NewPlayerPacketSize = 68;

struct PlayerInfo;
// A join request or new player packet: the type, three zero bytes, then the
// PlayerInfo (64 bytes).
void WritePlayerInfo(uint8_t* packet, uint8_t type, const PlayerInfo& info);

// The running game in which cars run (not a replay being watched), or null.
GameSession* LiveGame();

// The seconds a late join still waits: in the first 12 s of an online race
// (the race step less the start countdown), 12 less the seconds gone; -1 at
// any other time, and always offline.
int JoinCountdownSeconds();
// "%s (%d)" with text and the seconds left while the join countdown runs;
// false (out untouched) when it does not.
bool AppendJoinCountdown(char* out, int size, const char* text);

// While the loaded layout has its own start position: whether any car of
// the race stands within 6 m of it (across the ground), so that a car placed
// there would land on it.
bool IsStartBlocked();
constexpr const char* StartBlockedText = "Could not join : Start is blocked";

// The local requests; true when a packet was sent.
// The own human players leave their cars for the garage (with none, the
// garage opens all the same).
bool RequestEnterPits();
// The local driver asks the host for a place in the running race; his car
// follows once the host has added him (the player's choice through
// GameServices.chosenCarInfo). Refused while the layout's start is blocked
// ("Could not join : Start is blocked") and after a false start until the
// lights are green ("FALSE START").
bool RequestJoinRace();
// The local driver asks the host for a place on the grid or in the running
// race, without the running race's own refusals; a computer driver named
// `name` of this peer does the same. The driver's car follows from this peer
// once the host has added him. False (with "Race is full" shown) when the
// grid is full or the send ring has no room.
bool RequestAddPlayer();
bool RequestAddAI(const char* name);
// The entry's car info, which the caller has filled, goes into the stream;
// false when the send ring has no room for it ("Avoiding buffer overflow").
bool SendCarInfoPacket(const RaceEntry& entry);
// The slot's driver sits at this peer: the peer sends the car he starts in,
// the player's choice for a driver, the computer driver's own for one.
// Nothing for a slot that has its car.
struct RaceRecord;
void SendOwnCarChoice(RaceRecord& race, int slot);

// The packets as they come back; connection is the sender's. The pits
// packet answers whether it is the own connection's garage to open. No game
// running, the host takes join requests onto the grid, a new player takes a
// grid place and a car info packet gives the entry the car it will start in.
bool ApplyPitsPacket(GameSession& game, int connection);
void OnJoinRequestPacket(const uint8_t* packet, int length, int connection);
void OnNewPlayerPacket(const uint8_t* packet, int length, int connection);
void OnCarInfoPacket(const uint8_t* packet, int length, int connection);

// A joining guest takes the host's players before it is a connection: a new
// player packet (every player drives at another peer) and a car info packet
// of the state transfer. False when the packet is refused (bad size or
// record, a player id already there, a full record, an unknown player).
bool OnJoinPlayerPacket(const uint8_t* packet, int length);

// Host: the smallest id from 1 up that no entry, no connection and none of
// the last 64 ids handed out or given back uses; it then counts as handed
// out. RememberPlayerId notes an id given back (a connection that left).
// Session lifetime: ClearRecentPlayerIds.
uint8_t NewPlayerId(const RaceRecord& race);
void RememberPlayerId(uint8_t id);
void ClearRecentPlayerIds();
bool OnJoinCarInfoPacket(const uint8_t* packet, int length);
