#pragma once
// The host's settings that its commands, its screens and its window change,
// and the services behind them: kicks and bans by user name, the race
// control packets of the player actions, the rule and car packets to the
// guests, and the replies to a requester.

#include <cstddef>
#include <cstdint>

// Host settings kept beside the configuration values (Config). Program
// lifetime: the command line and the host commands set them; nothing clears
// them while the program runs.
struct HostSettingsState {
    int restartMinSeconds = 0; ///< restart allowed this long into a race
    int restartEndSeconds = 0; ///< restart allowed this long after the end
    char raceMessage[64] = {}; ///< the race control message ("rcm")
    char trackListFile[32] = {};
    bool showUserNames = false; ///< the host window lists user names ("names")
};
extern HostSettingsState HostSettings;

// The session's exit state that the entry screen acts on: -1 the program
// ends, 0 nothing, 1 the hosted session ended, 2 restart the host now, 3 a
// restart is pending, 4 an emergency restart (every guest removed first).
// Program lifetime: set by the host commands and the session, cleared by the
// entry screen.
extern int HostExitState;

// What the host commands need of the program above the network layer.
// Program lifetime: filled at start-up; a null entry refuses its command.
struct HostCommandServices {
    // Runs "data\script\NAME.tvn"; false when there is no such script.
    bool (*runScript)(const char* name) = nullptr;
    // Empty name: stops the host log; else the named file (deleted first)
    // becomes it with the version line; false when it cannot be opened.
    bool (*hostLog)(const char* name) = nullptr;
    // The cars option's expression as a 20-bit mask; false for unknown parts.
    bool (*parseCars)(const char* expression, int& mask) = nullptr;
};
extern HostCommandServices HostCommandHooks;

// The requester gets the text: id 0 as a message line here, another
// connection id as a text message packet.
void HostReport(const char* text, int connectionId);
// 0 fine; 46 when the name is shorter than 3 or longer than 23 characters.
int CheckUserName(const char* name);
// "name number": 0, 41 without a number at the end (or no space before it),
// 46 for a name shorter than 3 or longer than 23 characters. The number is the
// run of digits, "^" and "-" at the end (at most 6 characters, a leading
// colour code skipped).
int ParseNameAndNumber(const char* text, char* name, size_t nameSize, int& number);
// A setup screen command while a game runs (reason 50), while a guest is
// connecting (2) or while the track is changing (1); 0 when it may run.
int CommandBusyReason(bool allowedInGame);
// Kicks (ban false) or bans for days (0: 12 hours) the user of that name:
// the ban is stored and shown, and the first connection from index first
// (-1: none) with that user name is marked to be dropped.
void BanUser(const char* userName, bool ban, int days, int first);
// The user name of a session connection ("" when it has none).
const char* ConnectionUserName(int connection);
// The player of the race whose name (or connection's user name) matches; -1
// when none or more than one.
int FindPlayerByUserOrName(const char* name);

// Race actions on a player (0: every player where noted).
void SpectatePlayer(int playerId, bool byHost);
void ShowRaceMessage(int playerId);
void ClearRaceMessage(int playerId);
void GivePenalty(int playerId, int penalty);

// The allowed cars (game packet 53) and the host rules (54) to the guests.
void SetHostCars();
void SendHostSettings();
// Positions per second within the host kind's range: 3..6 on an internet or
// hidden host, 3..12 on a local one.
int LimitPacketRate(int packetsPerSecond, int visibility);

// The host's handling of an admin's kick or ban packet (immediate 83: the
// target's connection id, the days, the kind 0 kick / 1 ban); installed with
// the session's handlers.
void InstallHostAdminHandlers();
