// libFuzzer target for the text entry line's readers of outside text: escaped
// text from the message history and function-key files (ParseEscapedText),
// pasted clipboard bytes (TypeText) and name matching.
//
// Input layout: byte 0 the entry kind and code page, byte 1 the maximum, the
// rest the text.

#include "ui/text_entry.h"

#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    int kind = data[0] % 3, codePage = (data[0] >> 2) % 12, maximum = data[1] % 100;
    std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    EntryChar chars[kEntrySize];
    char plain[kEntrySize];
    ParseEscapedText(chars, plain, text.c_str(), codePage);
    ResetTextInput(maximum, text.c_str(), -1, kind);
    TypeText(text.c_str());
    RebuildTextInput(codePage);
    if (std::strlen(TextEntry.text) >= kEntrySize) __builtin_trap();
    NormaliseForMatch(text.c_str());
    MatchesName(plain);
    return 0;
}
