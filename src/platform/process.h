#pragma once
// Process: SIGINT, SIGTERM and SIGHUP ask the program to close, as the window's close
// button does. The main loop polls the request once per frame.

namespace platform {

void InstallQuitSignals();
// True once a quit signal arrived; the flag is cleared by reading it.
bool TakeQuitSignal();

// Numbers in text files and messages are always written and read in the C
// locale; the program never switches LC_NUMERIC to the user's locale.
void UseClassicNumberFormat();

} // namespace platform
