#pragma once
// The program entry: start-up, the main loop and shut-down.

// Returns the process exit code.
int TvnMain(int argc, char** argv);
