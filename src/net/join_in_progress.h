#pragma once
// A guest that joins while the host's race runs: the host hands over, with
// the players, each car's state and checked timing, the result rows and the
// race progress; the guest keeps them until its own copy of the race starts
// (restored at the host's race step), applies them to its cars and asks the
// host for the start seed, which every peer then takes in the same net frame.
//
// State transfer messages added for a running race (plain framed, from the
// host to the joiner before it is a connection):
// - CarStatePacket (2, 56 bytes) and CarTimingPacket (74, 20 bytes) after a
//   player's car info, for a player with a car; the timing's bytes 4 and 5
//   carry the rest of the checked timing: 4 bit 0 a false start penalised,
//   bit 1 finished; 5 the penalty;
// - ImpactTablePacket (58, 68 bytes) after those, for a car with damage:
//   1 player id, 4..67 up to 16 damage points of 4 bytes each (as in the
//   impact packet: index, strength, direction), in the car's table order,
//   the rest zero;
// - ResultRowPacket (49, 88 bytes): 1 last-row flag, 4..87 one result row;
// - RaceProgressPacket (59, 132 bytes) before the session information;
// - at the end of the net frame that made the joiner a connection, right
//   before the time base: the race progress packets, every car's timing
//   packet and the result rows again, as they stand then.
// StartSeedRequestPacket (immediate 41, 4 bytes) from a guest whose restored
// race has started. ActionVotePacket (frame 85, 52 bytes, host): 1 0 lobby /
// 1 race; 2 pending race action; 3 its countdown in seconds plus 1; 4..51 one
// byte per connection: its ready flag in the lobby, its action vote in a race.

#include <cstdint>
#include <vector>

struct RaceEntry;
struct RaceRecord;

constexpr uint8_t kResultRowType = 49;
constexpr int kResultRowSize = 88;
constexpr uint8_t kImpactTableType = 58;
constexpr int kImpactTableSize = 68;
constexpr int kActionVoteSize = 52;

using StateMessage = std::vector<uint8_t>;

// Host: the running race's part of a player's state (nothing without a car).
void AppendRunningCarState(const RaceEntry& entry, std::vector<StateMessage>& out);
// Host: every result row, the last one marked.
void AppendResultRows(const RaceRecord& race, std::vector<StateMessage>& out);
// Host: the race progress of every car, eight to a message.
void AppendRaceProgress(const RaceRecord& race, std::vector<StateMessage>& out);
// Host, at the end of the net frame that made the joiner a connection: the
// race as the joiner's first frame finds it (every car's progress and
// checked timing, the result rows), which the stages sent before that frame
// may have missed (a line crossed meanwhile).
void AppendJoinFrameState(const RaceRecord& race, std::vector<StateMessage>& out);

// Joiner: a state message of the running race. A result row goes into the
// race record at once; the cars' messages wait for the cars. False for a
// message that is refused (wrong size, a full result table); *last is set for
// the last result row.
bool TakeJoinRaceMessage(const uint8_t* packet, int length, bool* last);
// Joiner, before the time base: a message of the race at the join's frame.
// The first one empties the result table that the rows then fill again.
// False for a message that is not one of them (the session takes it).
bool TakeJoinFrameState(const uint8_t* packet, int length);
// Joiner: the session information names the host's session kind and start
// countdown: a kind other than none means a race under way.
void NoteJoinSessionInfo(const uint8_t* packet, int length);
// Joiner: the host's race is under way and this peer's copy has not started
// yet; the session holds its net frames meanwhile.
bool JoinedRaceWaiting();
// The session kind of the race joined (SessionKindValue).
int JoinedRaceKind();
// Joiner, session lifetime: forgets the race joined.
void ResetJoinedRace();

// Host: queues and sends the action vote packet to every peer (a connection
// was added to a live online session).
void QueueActionVotePacket();

// Fills the handlers and the race's restore hooks (start-up).
void InstallJoinInProgressHandlers();
