#pragma once
// UI texts and language files.
//
// Every text the program shows is an entry of the UI text table (see
// ui_text_ids.h for the keys). UiTexts[id] holds the text of the current
// language; code reads it at the moment it needs the text, so switching the
// language only redirects these variables. A language file
// "data\language\<name>.txt" replaces texts by key.
//
// The texts are English from the program's start. Call order: ResetUiTexts
// once the settings are read; after the character set is loaded,
// WriteEnglishFile, then LoadLanguage (LanguageName, false) when LanguageName
// is not empty. FreeLanguageFile at shut-down. Main thread only, between
// frames.

#include "core/base/ui_text_ids.h"

#include <cstddef>
#include <cstdint>

// Current-language text of each entry, indexed by UiTextId.
extern const char* UiTexts[UI_TEXT_COUNT];

// Numbered messages: texts that travel between programs. The sender puts the
// English text (UiDefaultText) on the wire, the receiver shows its own text
// for it (LocaliseKnownText).
constexpr int NUMBERED_MESSAGE_COUNT = 58;

// The current-language text of a numbered message; "" for an unused number.
const char* UiText(int messageNumber);
// The current-language text of a table key ("3a_lostmast"); null for a key
// the table does not hold.
const char* UiTextByKey(const char* key);
// Its English text; "" for an unused number.
const char* UiDefaultText(int messageNumber);
// Compares the text exactly with the English texts of the numbered messages in
// number order; on the first match sets found to 1 and returns that message's
// current-language text. Otherwise returns the text and leaves found alone.
const char* LocaliseKnownText(const char* text, int& found);
const char* LocaliseText(const char* text);

// Frees the language file and sets every text to English.
void ResetUiTexts();

// The current language (the "Language" setting): empty for English.
// Program lifetime: chosen by the settings and the language screen.
extern char LanguageName[32];
// The related language whose help and lesson files serve when the current one
// has none; empty when there is none.
// Program lifetime: chosen with the language.
extern char FallbackLanguageName[32];
// The code page number that the current texts name (tx_codepage).
extern int LanguageCodePage;

// The languages the program knows, with the Windows language identifiers that
// choose them by default. The file list numbers languages by row + 1
// (English 0).
struct LanguageRow {
    uint16_t primaryId;
    uint8_t subLanguageCount;
    uint8_t subLanguages[4]; ///< sub-language ids that match more closely
    const char* name;        ///< the language file's name
    int8_t fallback;         ///< row of the fallback language, -1 none
};
constexpr int LANGUAGE_ROW_COUNT = 33;
extern const LanguageRow LanguageDefaults[LANGUAGE_ROW_COUNT];

// Frees the loaded language file; texts that pointed into it return to English.
void FreeLanguageFile();
// Writes "data\language\English.txt" from the table, for translators.
void WriteEnglishFile();
// Loads "data\language\<name>.txt" over the current texts (callers reset them
// first). "English" (any case) loads nothing and succeeds. A missing file
// empties LanguageName and, when report is set, gives a message line.
// Returns 1 on success, 0 on failure.
int LoadLanguage(const char* name, bool report);
// For the language list: the language's own name from its file (tx_langname).
// Leaves out untouched for English or when the file does not name itself.
void ReadLanguageInfo(const char* name, char* out, size_t outSize);
// Resets the texts and switches to the language; "English" (any case) empties
// LanguageName.
void SelectLanguage(const char* name);
