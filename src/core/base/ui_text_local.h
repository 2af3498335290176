#pragma once
// The UI text table as the text and language files see it.

#include "core/base/ui_text.h"

struct UiTextEntry {
    char key[12];          ///< eleven characters and a zero
    uint8_t maxLength;     ///< a text must be shorter than this many bytes
    uint8_t messageNumber; ///< numbered messages only
    const char* english;   ///< completed by the first ResetUiTexts where empty
};

struct UiOwnText {
    UiTextId id;
    const char* english;
};

// Program lifetime: ResetUiTexts returns every entry to English.
extern UiTextEntry UiTextTable[UI_TEXT_COUNT];
extern const char* const NumberedMessageTexts[NUMBERED_MESSAGE_COUNT];
extern const UiOwnText UiOwnTexts[];
extern const int UiOwnTextCount;

// Stores the number of the current tx_codepage text in LanguageCodePage.
void StoreLanguageCodePage();
