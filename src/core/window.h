#pragma once
// Main window services used by the command line.

// Asks the program to end (reason 0) or to return to the entry screen.
void RequestExit(int reason);
