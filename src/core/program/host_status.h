#pragma once
// Text files that tell outside tools about the online session:
// "host<port>.txt" while hosting, "guest.txt" while joined. Neither is
// written or deleted while a multiplayer replay plays.

#include <string>
#include <vector>

// The session as the status files report it.
struct SessionReport {
    bool hosting = false;
    bool online = false;
    bool inGame = false;                  ///< a live game runs
    std::vector<std::string> connections; ///< player names, the host first
    std::string joinedHost;
    std::string trackCode;
    int qualifyingMinutes = 0;
    int raceLengthCode = 0;
};

// The report of the current session, from the multiplayer and race state.
SessionReport CurrentSessionReport();
// The name and text of the status file for a report.
std::string HostStatusFileName(const SessionReport& report);
std::string HostStatusText(const SessionReport& report);

// Writes the status file of the current session. The host file holds the
// game password and is created owner-only.
void WriteHostStatusFile();
void WriteHostStatusFile(const SessionReport& report);
void DeleteHostStatusFile();
