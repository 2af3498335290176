/*
 * Finds keys in configuration text and reads the values behind them. The scanning loop pushes each
 * character into a KeyWindow and asks MatchKeyAtEnd for a key; the readers then take the value
 * from the same TextConfigFile, moving its shared position on. Characters taken by a reader
 * therefore never enter the window.
 */
#include "core/base/text_config.h"

#include "core/base/file_limits.h"
#include "platform/files.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

bool TextConfigFile::Open(std::string_view path) {
    text_.clear();
    pos_ = 0;
    return platform::ReadTextFile(path, text_, kSettingsFileLimit);
}

void KeyWindow::Push(char c) {
    memmove(chars + 1, chars, kKeyWindowSize - 1);
    chars[0] = c;
}

int MatchKeyAtEnd(const KeyWindow& window, const char* const* keys, int count) {
    if (window.chars[0] != ' ') return count;
    // The first match wins, so a key that is the tail of a longer one must come after it in the
    // table, or the longer one is never reported.
    for (int k = 0; k < count; ++k) {
        int len = static_cast<int>(strlen(keys[k]));
        if (len > kKeyWindowSize) continue;
        bool same = true;
        // The window is newest first, so the key is compared from its last character, the blank,
        // backwards.
        for (int i = 0; i < len && same; ++i) same = keys[k][len - 1 - i] == window.chars[i];
        if (same) return k;
    }
    return count;
}

namespace {

bool IsLineEnd(int c) {
    return c < 0 || c == 0 || c == '\r' || c == '\n';
}

bool IsFileNameForbidden(int c) {
    // The test for c > 0 is needed because strchr also finds the string's closing zero.
    return c > 0 && strchr("\\/:*?\"<>|", c) != nullptr;
}

void SkipWhiteSpace(TextConfigFile& file) {
    while (file.Peek() == ' ' || file.Peek() == '\t' || file.Peek() == '\n' ||
           file.Peek() == '\r' || file.Peek() == '\v' || file.Peek() == '\f')
        file.Get();
}

// Collects the characters of a number that from_chars can parse: an optional
// sign, then characters from allowed.
std::string TakeNumberText(TextConfigFile& file, const char* allowed) {
    SkipWhiteSpace(file);
    std::string s;
    if (file.Peek() == '+' || file.Peek() == '-') s += static_cast<char>(file.Get());
    while (file.Peek() > 0 && strchr(allowed, file.Peek())) s += static_cast<char>(file.Get());
    return s;
}

} // namespace

void ReadTextLine(TextConfigFile& file, char* buf, size_t n) {
    memset(buf, 0, n);
    size_t kept = 0;
    for (int c = file.Get(); !IsLineEnd(c); c = file.Get())
        if (c >= 32 && kept + 1 < n) buf[kept++] = static_cast<char>(c);
}

void ReadTextLineFiltered(TextConfigFile& file, char* buf, size_t n) {
    memset(buf, 0, n);
    size_t kept = 0;
    // Only kept characters count towards the limit. When the buffer fills, even the line end stays
    // unread for the caller's next read.
    while (kept + 1 < n) {
        int c = file.Get();
        if (IsLineEnd(c)) return;
        if (c >= 32 && !IsFileNameForbidden(c)) buf[kept++] = static_cast<char>(c);
    }
}

bool ReadDecimalInt(TextConfigFile& file, int& value) {
    std::string s = TakeNumberText(file, "0123456789");
    // from_chars accepts a minus sign but no plus, so a plus is stepped over.
    const char* first = s.data() + (!s.empty() && s[0] == '+');
    long long v = 0;
    auto [end, ec] = std::from_chars(first, s.data() + s.size(), v);
    if (end == first) return false;
    // On overflow from_chars leaves v at 0, so the sign picks the extreme that the clamp then
    // brings into the int range.
    if (ec == std::errc::result_out_of_range) v = s[0] == '-' ? LLONG_MIN : LLONG_MAX;
    value = static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
    return true;
}

void ReadClampedInt(TextConfigFile& file, int& value, int low, int high) {
    ReadDecimalInt(file, value);
    value = std::clamp(value, low, high);
}

void ReadMaskedInt(TextConfigFile& file, int& value, int mask) {
    // Without a number the old value stays unmasked; with mask 3, a read 6 becomes 2.
    if (ReadDecimalInt(file, value)) value &= mask;
}

void ScanFloatClamped(TextConfigFile& file, float& value, float low, float high) {
    std::string s = TakeNumberText(file, "0123456789.eE");
    const char* first = s.data() + (!s.empty() && s[0] == '+');
    double v = 0;
    auto [end, ec] = std::from_chars(first, s.data() + s.size(), v);
    if (end != first) {
        if (ec == std::errc::result_out_of_range) v = s[0] == '-' ? -HUGE_VAL : HUGE_VAL;
        value = static_cast<float>(std::clamp(v, double(low), double(high)));
    }
    // Also brings a value that was not replaced into the range.
    value = std::clamp(value, low, high);
}
