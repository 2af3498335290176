// Language files.
//
// A language file is plain text with any line ends; runs of CR, LF and zero
// bytes between lines are skipped. A line longer than 127 characters is cut at
// 127. Lines of 11 characters or fewer are ignored. Otherwise:
//   characters 1..11   the key of a UI text table entry (exact match; unknown
//                      keys are ignored, a later line for the same key wins)
//   character 12       separator, normally a blank
//   characters 13..    the text
// When the entry's English text begins with a blank and the line's text does
// not, the separator becomes a leading blank of the text. A text must be
// shorter than the entry's maximum length and use the same printf conversions
// as the English text; otherwise a message line names the key and the entry
// keeps its text.
//
// The whole file stays in memory as one buffer; the line ends are overwritten
// with zeros and the text variables point into it.

#include "core/base/file_helpers.h"
#include "core/base/file_limits.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text_local.h"
#include "platform/files.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

char LanguageName[32];
char FallbackLanguageName[32];
int LanguageCodePage;

const LanguageRow LanguageDefaults[LANGUAGE_ROW_COUNT] = {
    {7, 0, {}, "Deutsch", -1},
    {22, 1, {2}, "Portuguese", 19},
    {12, 0, {}, "French", -1},
    {11, 0, {}, "Suomi", -1},
    {20, 0, {}, "Norsk", -1},
    {19, 0, {}, "Nederlands", -1},
    {3, 0, {}, "Catalan", -1},
    {31, 0, {}, "Turkish", -1},
    {10, 0, {}, "Castellano", 32},
    {16, 0, {}, "Italiano", -1},
    {6, 0, {}, "Dansk", -1},
    {5, 0, {}, "Czech", -1},
    {25, 0, {}, "Russian", -1},
    {37, 0, {}, "Estonian", -1},
    {26, 4, {2, 3, 6, 7}, "Serbian", 17},
    {8, 0, {}, "Greek", -1},
    {21, 0, {}, "Polski", -1},
    {26, 2, {1, 4}, "Croatian", 14},
    {14, 0, {}, "Hungarian", -1},
    {22, 1, {1}, "Brazilian", 1},
    {29, 0, {}, "Swedish", -1},
    {27, 0, {}, "Slovak", -1},
    {86, 0, {}, "Galego", -1},
    {36, 0, {}, "Slovenski", -1},
    {35, 0, {}, "Belarussian", -1},
    {38, 0, {}, "Latvian", -1},
    {39, 0, {}, "Lithuanian", -1},
    {4, 3, {1, 3, 5}, "Traditional_Chinese", -1},
    {4, 2, {2, 4}, "Simplified_Chinese", -1},
    {17, 0, {}, "Japanese", -1},
    {18, 0, {}, "Korean", -1},
    {2, 0, {}, "Bulgarian", -1},
    {10, 0, {}, "Latino", 8},
};

namespace {

constexpr int KEY_LENGTH = 11;
constexpr int MAX_LINE = 127;

std::vector<uint8_t> languageFile; // the loaded file and a closing zero

bool IsEnglish(const char* name) {
    return strcasecmp(name, "English") == 0;
}

std::string LanguagePath(const char* name) {
    return std::string("data\\language\\") + name + ".txt";
}

// The decimal number at the start of the text (blanks skipped, sign allowed),
// 0 when there is none.
int ParseLeadingInt(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    int sign = 1;
    if (*text == '-' || *text == '+') sign = *text++ == '-' ? -1 : 1;
    long value = 0;
    for (; *text >= '0' && *text <= '9' && value < 100000000; ++text)
        value = value * 10 + (*text - '0');
    return int(sign * value);
}

// Splits the buffer into zero-ended lines in place, cut at MAX_LINE, and calls
// take(line) for each; take returns false to stop.
template <class Take> void ForEachLine(char* data, size_t size, Take take) {
    size_t pos = 0;
    while (pos < size) {
        char c = data[pos];
        if (c == '\r' || c == '\n' || c == 0) {
            ++pos;
            continue;
        }
        size_t start = pos;
        while (pos < size && data[pos] != '\r' && data[pos] != '\n') ++pos;
        data[pos] = 0; // the buffer holds one byte more than the file
        if (pos - start > MAX_LINE) data[start + MAX_LINE] = 0;
        if (!take(data + start)) return;
        ++pos;
    }
}

int FindEntry(const char* key) {
    for (int i = 0; i < UI_TEXT_COUNT; ++i)
        if (memcmp(UiTextTable[i].key, key, KEY_LENGTH) == 0) return i;
    return -1;
}

// The printf conversions of a text as a signature: for each conversion its
// '*' arguments, length modifiers and conversion character. "%%" is no
// conversion.
std::string Conversions(const char* text) {
    std::string out;
    for (const char* p = strchr(text, '%'); p; p = strchr(p, '%')) {
        ++p;
        if (*p == '%') {
            ++p;
            continue;
        }
        while (*p && strchr("-+ #0", *p)) ++p;
        for (; *p && (strchr("*.", *p) || (*p >= '0' && *p <= '9')); ++p)
            if (*p == '*') out += '*';
        while (*p && strchr("hlLqjzt", *p)) out += *p++;
        out += *p ? *p++ : '?';
        out += ',';
    }
    return out;
}

// Applies one line of a language file to the table.
void TakeLanguageLine(char* line) {
    if (strlen(line) <= KEY_LENGTH) return;
    int entry = FindEntry(line);
    if (entry < 0) return;
    const UiTextEntry& e = UiTextTable[entry];
    char* text = line + KEY_LENGTH + 1;
    if (e.english[0] == ' ' && text[0] != ' ') {
        line[KEY_LENGTH] = ' ';
        text = line + KEY_LENGTH;
    }
    char message[128];
    int length = int(strlen(text));
    if (length >= e.maxLength) {
        snprintf(message, sizeof message, "Too long : %s (by %d)", e.key, length - e.maxLength + 1);
        UiMessage(message, ColourWarning);
        return;
    }
    if (Conversions(text) != Conversions(e.english)) {
        snprintf(message, sizeof message, "Wrong format : %s", e.key);
        UiMessage(message, ColourError);
        return;
    }
    UiTexts[entry] = text;
}

void ReportUnreadable(const std::string& path) {
    char message[256];
    snprintf(message, sizeof message, "%s : ^L%s", UiText(53), path.c_str());
    UiMessage(message, ColourError);
}

void ChooseFallback(const char* name) {
    FallbackLanguageName[0] = 0;
    for (const LanguageRow& row : LanguageDefaults)
        if (row.fallback >= 0 && strcasecmp(name, row.name) == 0)
            BoundedCopy(FallbackLanguageName, LanguageDefaults[row.fallback].name,
                        sizeof FallbackLanguageName);
}

} // namespace

void StoreLanguageCodePage() {
    LanguageCodePage = ParseLeadingInt(UiTexts[TX_tx_codepage]);
}

void FreeLanguageFile() {
    if (languageFile.empty()) return;
    const char* begin = reinterpret_cast<const char*>(languageFile.data());
    const char* end = begin + languageFile.size();
    for (int i = 0; i < UI_TEXT_COUNT; ++i)
        if (UiTexts[i] >= begin && UiTexts[i] < end) UiTexts[i] = UiTextTable[i].english;
    std::vector<uint8_t>().swap(languageFile);
}

void WriteEnglishFile() {
    std::string out = "English.txt - Generated by Tarvolan\n\n";
    for (int i = 0; i < UI_TEXT_COUNT; ++i) {
        const UiTextEntry& e = UiTextTable[i];
        for (int j = i + 1; j < UI_TEXT_COUNT; ++j)
            if (strcmp(e.key, UiTextTable[j].key) == 0)
                UiMessage((std::string("Duplicate : ") + e.key).c_str(), ColourWarning);
        const char* text = e.english[0] == ' ' ? e.english + 1 : e.english;
        out += e.key;
        out += ' ';
        out += text;
        out += '\n';
    }
    if (!platform::WriteWholeFile("data\\language\\English.txt", out.data(), out.size()))
        UiMessage("Could not create English file", ColourError);
}

int LoadLanguage(const char* name, bool report) {
    FreeLanguageFile();
    if (IsEnglish(name)) return 1;
    std::string path = LanguagePath(name);
    std::vector<uint8_t> data;
    if (!NameFitsFileName(name) || !platform::ReadWholeFile(path, data, kLanguageFileLimit)) {
        if (report) ReportUnreadable(path);
        LanguageName[0] = 0;
        return 0;
    }
    ChooseFallback(name);
    size_t size = data.size();
    data.push_back(0);
    languageFile.swap(data);
    ForEachLine(reinterpret_cast<char*>(languageFile.data()), size, [](char* line) {
        TakeLanguageLine(line);
        return true;
    });
    StoreLanguageCodePage();
    // Texts that this computer cannot draw are not taken.
    if (Ui.codePageWithoutFont && Ui.codePageWithoutFont(LanguageCodePage)) {
        if (report) {
            std::string line = std::string(name) + " is not available on your computer";
            UiMessage(line.c_str(), ColourInfo);
        }
        FreeLanguageFile();
        ResetUiTexts();
        LanguageName[0] = 0;
        return 0;
    }
    return 1;
}

void ReadLanguageInfo(const char* name, char* out, size_t outSize) {
    if (IsEnglish(name)) return;
    std::string path = LanguagePath(name);
    std::vector<uint8_t> data;
    if (!NameFitsFileName(name) || !platform::ReadWholeFile(path, data, kLanguageFileLimit)) {
        ReportUnreadable(path);
        return;
    }
    size_t size = data.size();
    data.push_back(0);
    int codePage = 0;
    char nativeName[32] = "";
    bool found = false;
    ForEachLine(reinterpret_cast<char*>(data.data()), size, [&](char* line) {
        if (strlen(line) <= KEY_LENGTH) return true;
        const char* text = line + KEY_LENGTH + 1;
        if (memcmp(line, "tx_codepage", KEY_LENGTH) == 0) codePage = ParseLeadingInt(text);
        if (memcmp(line, "tx_langname", KEY_LENGTH) == 0)
            BoundedCopy(nativeName, text, sizeof nativeName);
        found = codePage != 0 && nativeName[0];
        return !found;
    });
    if (!found) return;
    // A language this computer cannot draw is listed by its file name; one of
    // another code page draws its name in that code page.
    if (Ui.codePageWithoutFont && Ui.codePageWithoutFont(codePage)) {
        BoundedCopy(out, name, outSize);
        return;
    }
    char letter = Ui.codePageLetter ? Ui.codePageLetter(codePage) : 0;
    char shown[40] = "";
    if (letter) snprintf(shown, sizeof shown, "^%c", letter);
    BoundedCopy(shown + strlen(shown), nativeName, sizeof shown - strlen(shown));
    BoundedCopy(out, shown, outSize);
}

void SelectLanguage(const char* name) {
    char chosen[sizeof LanguageName];
    BoundedCopy(chosen, name, sizeof chosen);
    ResetUiTexts();
    if (IsEnglish(chosen)) {
        LanguageName[0] = 0;
        return;
    }
    if (LoadLanguage(chosen, true)) BoundedCopy(LanguageName, chosen, sizeof LanguageName);
}
