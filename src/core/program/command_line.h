#pragma once
// The command line: start modes and their options, parameter files, the file
// hand-over between two running copies of the program, the host status files
// and the exit code.
//
// Options are words of the form "/name=value" ("/host=My race/pass=x"); a
// parameter file (option cfg) holds the same text, one option per line, with
// "//" comment lines. Any other command line names a replay, setup or layout
// file to hand over (OpenFileFromCommandLine).

#include "core/base/start_mode.h"

#include <string>

// Joins the program's arguments with blanks into one command line.
std::string JoinCommandLine(int argc, char** argv);

// Parses the options of a command line that begins with "/" into the settings;
// on an error StartMode.mode is kStartError with the text in errorText.
void ParseCommandLine(const char* text);

// Parses a cars expression ("ALL-RACE+PEK"); false when it is not valid.
bool ParseCarsOption(const char* expression, int& mask);

// Index of text in list, compared without case; -1 when absent.
int FindStringIndex(const char* text, const char* const* list, int count);

// Makes sure "data\<name>" exists and is writable; 0 on success.
int EnsureDataFolder(const char* name);

// Records the process exit code (once; a recorded 0 counts as none) and asks
// the program to end.
void ExitWithCode(int code);
int RecordedExitCode();
