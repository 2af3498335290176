#include "core/base/ui_text_local.h"

#include <cstring>

const char* UiTexts[UI_TEXT_COUNT];

namespace {

// Entry of each message number, -1 for unused numbers.
int16_t messageEntry[NUMBERED_MESSAGE_COUNT];

// Gives every entry without an English text its own: the numbered messages
// from their number, the others from the program's own texts. Runs once.
void CompleteEnglishTexts() {
    if (UiTextTable[FIRST_NUMBERED_MESSAGE].english) return;
    for (int i = 0; i < UiOwnTextCount; ++i)
        UiTextTable[UiOwnTexts[i].id].english = UiOwnTexts[i].english;
    for (int16_t& entry : messageEntry) entry = -1;
    for (int i = FIRST_NUMBERED_MESSAGE; i < UI_TEXT_COUNT; ++i) {
        int number = UiTextTable[i].messageNumber;
        UiTextTable[i].english = NumberedMessageTexts[number];
        messageEntry[number] = int16_t(i);
    }
}

int MessageEntry(int messageNumber) {
    if (messageNumber < 0 || messageNumber >= NUMBERED_MESSAGE_COUNT) return -1;
    if (!UiTextTable[FIRST_NUMBERED_MESSAGE].english) return -1; // not reset yet
    return messageEntry[messageNumber];
}

void SetEnglishTexts() {
    CompleteEnglishTexts();
    for (int i = 0; i < UI_TEXT_COUNT; ++i) UiTexts[i] = UiTextTable[i].english;
}

// Every text is English from the program's start, so that a text read before
// the first ResetUiTexts (by a tool, a test or a file error at start-up) is
// never missing. The tables it reads are constant-initialized.
[[maybe_unused]] const bool englishAtStart = (SetEnglishTexts(), true);

} // namespace

void ResetUiTexts() {
    FreeLanguageFile();
    SetEnglishTexts();
    StoreLanguageCodePage();
}

const char* UiText(int messageNumber) {
    int entry = MessageEntry(messageNumber);
    return entry < 0 ? "" : UiTexts[entry];
}

const char* UiTextByKey(const char* key) {
    if (!key || !key[0]) return nullptr;
    for (int i = 0; i < UI_TEXT_COUNT; ++i)
        if (std::strncmp(UiTextTable[i].key, key, sizeof UiTextTable[i].key) == 0)
            return UiTexts[i];
    return nullptr;
}

const char* UiDefaultText(int messageNumber) {
    int entry = MessageEntry(messageNumber);
    return entry < 0 ? "" : UiTextTable[entry].english;
}

const char* LocaliseKnownText(const char* text, int& found) {
    for (int n = 0; n < NUMBERED_MESSAGE_COUNT; ++n) {
        if (MessageEntry(n) < 0 || strcmp(text, UiDefaultText(n)) != 0) continue;
        found = 1;
        return UiText(n);
    }
    return text;
}

const char* LocaliseText(const char* text) {
    int found = 0;
    return LocaliseKnownText(text, found);
}
