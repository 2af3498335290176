#pragma once
// Readers shared by the key-matched text configuration files ("cfg.txt",
// "card_cfg.txt", "update_cfg.txt", "interface_cfg.txt").
//
// File layout: free text in which a setting is a key followed by one blank and
// its value ("Show FPS 1"). A key counts when the characters last read equal
// the key text with its trailing blank; the value is read at once from the
// characters after it. Text that forms no key is ignored, keys come in any
// order, a later copy of a key wins and missing keys keep their defaults.

#include <cstddef>
#include <string>
#include <string_view>

// A whole text file held in memory, read one character at a time. Line ends
// are LF whatever the file used.
class TextConfigFile {
public:
    TextConfigFile() = default;
    explicit TextConfigFile(std::string text) : text_(std::move(text)) {}
    // False when the file does not exist or cannot be read.
    bool Open(std::string_view path);

    // The next character (0..255), or -1 at the end.
    int Get() { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_++]) : -1; }
    int Peek() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; }
    void Unget() {
        if (pos_ > 0) --pos_;
    }

private:
    std::string text_;
    size_t pos_ = 0;
};

// The most recently read characters, newest first (window[0] is the newest).
constexpr int kKeyWindowSize = 64;
struct KeyWindow {
    char chars[kKeyWindowSize] = {};
    void Push(char c);
};

// Index of the first key, in table order, that the newest characters spell
// (each key ends with its blank); count when none does or when the newest
// character is not a blank. Keys are compared with case.
int MatchKeyAtEnd(const KeyWindow& window, const char* const* keys, int count);

// Reads the rest of the line into buf (size n, cleared first): characters
// below 32 are dropped, at most n - 1 are kept, the rest of the line is read
// and dropped, the line end is consumed.
void ReadTextLine(TextConfigFile& file, char* buf, size_t n);
// As ReadTextLine, but also drops the nine characters that file names cannot
// hold, and stops once n - 1 characters are kept, leaving the rest of the line.
void ReadTextLineFiltered(TextConfigFile& file, char* buf, size_t n);

// Reads a decimal integer (leading white space, line ends included, is
// skipped) and clamps it to low..high. When no number can be read the value
// keeps what it held, clamped.
void ReadClampedInt(TextConfigFile& file, int& value, int low, int high);
// Reads a decimal integer and ANDs it with mask; no number leaves the value.
void ReadMaskedInt(TextConfigFile& file, int& value, int mask);
// Reads a decimal real and clamps it as ReadClampedInt does.
void ScanFloatClamped(TextConfigFile& file, float& value, float low, float high);
// Reads a decimal integer without limits; false when there is none.
bool ReadDecimalInt(TextConfigFile& file, int& value);

// Scans a whole file, calling onKey(index) for every key found; onKey reads
// the key's value from the file at once.
template <typename OnKey>
void ScanTextConfig(TextConfigFile& file, const char* const* keys, int count, OnKey onKey) {
    KeyWindow window;
    for (int c = file.Get(); c >= 0; c = file.Get()) {
        window.Push(static_cast<char>(c));
        int k = MatchKeyAtEnd(window, keys, count);
        if (k < count) onKey(k);
    }
}
