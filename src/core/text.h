#pragma once
// Text utilities: colour and code-page escapes, bounded copies.

#include <cstddef>

// Writes exactly n bytes of text into out with colour codes removed: "^0".."^7"
// and "^9" are dropped, "^8" and "^:" become "^L" (the text goes on in code page
// 0), "^^" is kept, and once the text ends the rest is zeros. Returns the output
// position at which the input reached inputPos, 0 when it never stopped exactly
// there (pass -1 when not needed). The text must end within n bytes for the
// result to end in a zero.
int CopyWithoutColours(char* out, const char* text, int n, int inputPos);

// Copies at most size - 1 characters and zeros the rest of the field.
void BoundedCopy(char* field, const char* text, size_t size);
