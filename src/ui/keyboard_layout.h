#pragma once
// The keyboard code page: the code page that typed characters arrive in,
// found from the language the keyboard types in, and for the two Chinese code
// pages the name of the input method that serves them (shown for a while by
// the text entry dialog).

#include <cstdint>

struct KeyboardLayoutState {
    char name[81] = {};     ///< the input method's name, for the Chinese code pages
    bool imeLayout = false; ///< an input method serves the keyboard
    int showTime = 0;       ///< ms the name stays shown: 3000 once found, else 0
};
// Program lifetime: set at start and on every change of the input language.
extern KeyboardLayoutState KeyboardLayout;

// The Windows ANSI code page number of a locale name ("ja_JP.UTF-8" 932,
// "zh_TW" 950, "ru_RU" 1251 ...); 1252 for anything else and for "".
int AnsiCodePageOfLocale(const char* locale);
// Finds the keyboard code page, switches typed text to it and, when it
// changed, announces it: with the flag as a message line, else in the log.
void DescribeKeyboardLayout(int announce);
