#pragma once
// The terminal a program without a window runs in (a dedicated host started
// over ssh): its standard input read without waiting, character by
// character while it is a terminal, and a page written to standard output.

#include <cstddef>

namespace platform {

bool StandardInputIsTerminal();
bool StandardOutputIsTerminal();
// A terminal on standard input gives each key at once and echoes nothing;
// the old mode comes back with RestoreTerminalMode and at exit.
void EnterCharacterMode();
void RestoreTerminalMode();
// What standard input holds now, without waiting: the bytes read (0 for
// none), -1 once it has ended or failed.
int ReadStandardInput(char* buffer, int size);
// Writes all of the text to standard output (partial writes retried).
void WriteStandardOutput(const char* text, size_t length);

} // namespace platform
