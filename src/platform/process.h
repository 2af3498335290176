#pragma once
// Process: SIGINT, SIGTERM and SIGHUP ask the program to close, as the window's close
// button does. The main loop polls the request once per frame.

#include <cstddef>

namespace platform {

void InstallQuitSignals();
// True once a quit signal arrived; the flag is cleared by reading it.
bool TakeQuitSignal();
// Set while a modal box waits for the user: no frame runs then to take the
// request, so a quit signal ends the program at once, as its default does.
void SetModalWait(bool waiting);

// Numbers in text files and messages are always written and read in the C
// locale; the program never switches LC_NUMERIC to the user's locale.
void UseClassicNumberFormat();

// Starts a program found through PATH (or at the path given) with one
// argument (none when empty), without a shell. wait: returns when it has
// ended. False when it cannot be started.
bool StartProgram(const char* program, const char* argument, bool wait);

// Starts a detached thread running entry(argument) with a stack of the given
// size; false when it cannot be started.
bool StartDetachedThread(void (*entry)(void*), void* argument, size_t stackBytes);

} // namespace platform
