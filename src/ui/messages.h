#pragma once
// Message lines: short coloured lines at the top left of the screen. Colours
// index the 24-colour message palette: 9 errors, 8 system lines, 18 plain
// information.

// Adds a local line.
void MessageAdd(const char* text, int colour);
void MessageAddF(const char* format, int value, int colour);
// Moves every current line to the history.
void MessagesClear();
