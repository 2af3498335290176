/*
 * Copies text into fixed-size buffers, either with the colour escapes taken out or plainly, and
 * fills what is left of the buffer with zeros.
 */
#include "core/text.h"

#include <cstring>

int CopyWithoutColours(char* out, const char* text, int n, int inputPos) {
    int o = 0, i = 0, result = 0;
    auto put = [&](char c) {
        // A two-character escape that meets the last free byte is cut to its first character.
        if (o < n) out[o++] = c;
    };
    while (o < n) {
        if (i == inputPos) result = o;
        char c = text[i];
        // i stays on the terminator, so the input is not read past its end while the loop writes
        // zeros.
        if (c == 0) {
            put(0);
            continue;
        }
        if (c == '^') {
            char d = text[i + 1];
            if ((d >= '0' && d <= '7') || d == '9') {
                i += 2;
                continue;
            }
            if (d == '8' || d == ':') {
                put('^');
                put('L');
                i += 2;
                continue;
            }
            if (d == '^') {
                put('^');
                put('^');
                i += 2;
                continue;
            }
        }
        put(c);
        ++i;
    }
    return result;
}

void BoundedCopy(char* field, const char* text, size_t size) {
    if (size == 0) return;
    size_t len = strnlen(text, size - 1);
    memcpy(field, text, len);
    memset(field + len, 0, size - len);
}
