#pragma once
// The program entry: start-up in a fixed order, the main loop, and shut-down
// in a fixed order.

#include <string>

namespace platform {
class Clock;
}

// Chooses the working folder (see working_folder.h), brings the default data
// into it and runs the program. Returns the process exit code.
int TvnMain(int argc, char** argv);

// Start-up, main loop and shut-down in the working folder. Returns the exit
// code: non-zero when start-up failed, else the code recorded by ExitWithCode.
int RunProgram(const std::string& commandLine, platform::Clock& clock);

// The process exit code after a normal shut-down.
// Program lifetime: recorded once, returned by the program.
extern int ExitCode;

// The description of the adapter in use; "" once graphics are shut down.
std::string CurrentAdapterName();

// Writes cfg.txt, card_cfg.txt (naming adapterName), interface_cfg.txt and the
// player profile.
void SaveConfiguration(const char* adapterName);
// Every settings file the shut-down saves: calibrations (with graphics),
// controls, views and the configuration.
void SaveShutDownFiles(const char* adapterName);

// Opens the game controllers and, after the first call, force feedback.
void InitControllersAndEffects();

// The display-mode choice at start-up: fills the preset and full-screen mode
// indices and "Screen Info" from the adapter's mode list.
void ChooseDisplayMode();
