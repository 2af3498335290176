#pragma once
// The character set "data\abc\tvn.abc", made from the outlines of DejaVu Sans.

#include <cstdint>

// The character a byte of the symbol page (code page 10) draws instead of the
// Latin page's; 0 for a byte that draws as on the Latin page.
char32_t SymbolPageCharacter(uint8_t byte);

// fontPath: the TrueType file of the font. False (with a message on stderr)
// when the font cannot be read or a shape does not fit the file's limits.
bool WriteCharacterSet(const char* fontPath);
