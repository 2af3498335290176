#pragma once
// What the race and the network session tell the programs outside: the
// control server's clients and the two telemetry outputs, which stand above
// both (src/external). Each event names a race entry (its index in the race
// record, valid during the call) and up to three values; an event about an
// entry that is about to go carries its player id instead.
//
// Program lifetime: the external subsystem fills it at start-up
// (InstallExternal); tests fill their own. A null entry tells nothing.

#include <cstdint>

struct GameSession;

enum class OutsideEvent : uint8_t {
    GameEnded,         ///< the game ended
    PlayersCleared,    ///< the race entries were cleared
    LayoutCleared,     ///< a layout edit cleared the layout
    LayoutLoaded,      ///< a list of layout objects was applied
    RaceAction,        ///< a: the race action decided (1 end, 2 restart, 3 qualify)
    ActionVoteCleared, ///< a pending race action vote was cleared
    Vote,              ///< a: the connection's new vote (0 withdrawn), b: its connection id
    RaceStarted,       ///< the race (re)started
    NewPlayer,         ///< entry: joined the race
    PlayerLeft,        ///< a: the player id of the entry being removed
    Pitted,            ///< entry: went to the garage
    CarReset,          ///< entry: put back on the track
    TimePenalty,       ///< entry: seconds added for a reason of its own
    Lap,               ///< entry; a lap time, b total time (1/100 s), c laps done
    Split,             ///< entry; a line (3 the first split), b split time, c total time (1/100 s)
    PitStop,           ///< entry; a, b: the two values of the pit stop packet
    PitTime,           ///< entry; a: the time of the pit time packet (1/100 s)
    PitLane,           ///< entry; a: the pit lane fact byte
    ViewChanged,       ///< entry; a: the player's new view byte
    Penalty,           ///< entry; a old penalty, b new penalty, c reason
    TakeOver,          ///< entry; a old connection id, b new connection id
    RaceFlag,          ///< entry; a on (1) or off, b flag bits, c byte 3 of the packet
    PlayerFlags,       ///< entry: its control flags changed
    Rename,            ///< a: the connection id; text: 24 bytes name, 8 bytes plate
    Finish,            ///< entry; a: the result row
    Result,            ///< a: the result row, b: its place (255: not entered)
    NewConnection,     ///< a: the session connection index, b: the connections
    ConnectionLeft,    ///< a: the session connection index, b: connections left, c: reason
    OnlineStarted,     ///< a: 1 on a host
    OnlineEnded,       ///< the online session ended
    HiddenMessage,     ///< a connection id, b player id (0 none); text: the message
    ReplaySeekEnded,   ///< a: 0 the target was reached, 11 the replay ended first
};

struct OutsideReport {
    OutsideEvent event;
    int entry = -1;
    int32_t a = 0, b = 0, c = 0;
    const char* text = nullptr;
};

struct OutsideReportHooks {
    void (*report)(const OutsideReport& report) = nullptr;
    // Whether the control server is open to hear reports.
    bool (*listening)() = nullptr;
    // After each 10 ms race step of a running game.
    void (*afterStep)() = nullptr;
    // After the steps of a game frame: the datagrams of the viewed car.
    void (*frameOutputs)(GameSession& game) = nullptr;
    // A game started (the outputs connect) and ended (they disconnect).
    void (*gameStarted)() = nullptr;
    void (*gameEnded)() = nullptr;
};
extern OutsideReportHooks OutsideReports;

void ReportOutside(OutsideEvent event, int entry = -1, int32_t a = 0, int32_t b = 0, int32_t c = 0,
                   const char* text = nullptr);
