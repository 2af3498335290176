#pragma once
// The character set "data\abc\tvn.abc", made from the outlines of DejaVu Sans.

// fontPath: the TrueType file of the font. False (with a message on stderr)
// when the font cannot be read or a shape does not fit the file's limits.
bool WriteCharacterSet(const char* fontPath);
