#pragma once
// The UI text table and language files.

void ResetUiTexts();
// report: 1 shows load errors as message lines.
int LoadLanguage(const char* name, int report);
