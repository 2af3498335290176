#pragma once
// The host's screens: Start New Host with its options panel and upload
// budget, the Connections screen a running host opens from its connection
// rows, and the ban editor.

#include <cstddef>
#include <cstdint>

struct Screen;

// The upload budget of a host's options. status 0: the figures hold; 1 the
// custom upload is below 16 kbit/s, 2 above 8192 (no figures then).
struct UploadBudget {
    int status = 0;
    float availableKBs = 0; ///< available upload, KB/s
    float bytesPerCar = 0;  ///< per car per second
    int cars = 0;           ///< car updates sent per position round
    float requiredKBs = 0;  ///< KB/s
    bool enough = false;    ///< the available upload covers the required
};
// connectionType 0 56k modem, 1 512/128 cable, 2 1m/256 cable, 3 custom (the
// custom upload in kbit/s).
UploadBudget ComputeUploadBudget(int connectionType, float customKbits, int packetsPerSecond,
                                 int maxConnections, int maxCars, int carsOnHost, int carsPerGuest,
                                 bool dedicated);

// Start New Host: the host's settings and the start; a local host goes online
// and the screen closes (the multiplayer menu then shows the race setup).
// startNow presses the start at once (a start to host).
Screen* CreateHostScreen(Screen* parent, bool startNow);
// The options panel's rows in the right column from y: the connection type,
// the limits, the budget lines, the dedicated switch (fixed when readOnly)
// and the rules; true when the budget suffices.
bool HostOptionsPanel(Screen* screen, float y, bool readOnly);

// The Connections screen of a running host: its master link, the bans and
// the host settings that may change while hosting.
Screen* CreateConnectionsScreen(Screen* parent);

// The ban editor over the ban list.
Screen* CreateBanEditor(Screen* parent);
constexpr int kBansPerPage = 60;
// The time a ban has left: "%d:%.2d" (hours, minutes), "1 day %d:%.2d" or
// "%d days %d:%.2d" (days capped at 999). Times in 100 ns units.
void FormatBanTimeLeft(char* out, size_t size, uint64_t banTime, uint32_t hours, uint64_t now);
// The first ban shown after a page step: back not below 0, forward only
// while bans remain beyond the page.
int BanPageStep(int first, int count, bool forward);
// The ban's new length after shorten (up false) or lengthen: by 24 hours, or
// by 1 with the right button; never below 0.
uint32_t BanLengthStep(uint32_t hours, bool up, bool oneHour);

// The race setup's connection rows from (left, y) downwards, online.
void DrawSetupConnections(Screen* screen, float left, float y);
// The connection list over the race view, its buttons on the screen that
// owns the game; online adds the drivers' columns. Without a screen the list
// is passive: the names only, nothing to click.
void DrawConnectionList(Screen* screen, bool online);
