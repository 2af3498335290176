/*
 * Turns the locale of the keyboard into a code page number and its index in Charset.codePages,
 * passes the number to the platform and reports the index if it differs from the last one. For the
 * two Chinese indices it also stores the input method's name and a display time. KeyboardCodePage
 * carries the index from call to call, so it has to be compared before it is overwritten.
 */
#include "ui/keyboard_layout.h"

#include "core/base/log.h"
#include "core/base/ui_text.h"
#include "platform/events.h"
#include "platform/locale.h"
#include "ui/charset.h"
#include "ui/messages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

KeyboardLayoutState KeyboardLayout;

namespace {

constexpr int kTraditionalChinese = 7, kSimplifiedChinese = 8;

struct LanguagePage {
    const char* language; ///< "xx" or "xx_YY"; the longer match wins
    int codePage;
};
const LanguagePage kLanguagePages[] = {
    {"ja", 932},  {"zh", 936},  {"zh_TW", 950}, {"zh_HK", 950}, {"zh_MO", 950}, {"ko", 949},
    {"th", 874},  {"cs", 1250}, {"pl", 1250},   {"hu", 1250},   {"sk", 1250},   {"sl", 1250},
    {"hr", 1250}, {"ro", 1250}, {"sq", 1250},   {"bs", 1250},   {"ru", 1251},   {"uk", 1251},
    {"be", 1251}, {"bg", 1251}, {"sr", 1251},   {"mk", 1251},   {"kk", 1251},   {"ky", 1251},
    {"mn", 1251}, {"tt", 1251}, {"el", 1253},   {"tr", 1254},   {"az", 1254},   {"uz", 1254},
    {"he", 1255}, {"yi", 1255}, {"ar", 1256},   {"fa", 1256},   {"ur", 1256},   {"et", 1257},
    {"lv", 1257}, {"lt", 1257}, {"vi", 1258},
};

const char* CodePageName(int index) {
    // The order follows the code page index, so entries 7 and 8 must stay the pair that
    // kTraditionalChinese and kSimplifiedChinese stand for.
    static const UiTextId names[kLetteredCodePages] = {
        TX_3h_cp_latin, TX_3h_cp_cente, TX_3h_cp_turki, TX_3h_cp_balti, TX_3h_cp_japan,
        TX_3h_cp_cyril, TX_3h_cp_greek, TX_3h_cp_tr_ch, TX_3h_cp_si_ch, TX_3h_cp_korea};
    return UiTexts[names[index]];
}

} // namespace

int AnsiCodePageOfLocale(const char* locale) {
    int best = 1252;
    size_t bestLength = 0;
    for (const LanguagePage& lp : kLanguagePages) {
        size_t n = std::strlen(lp.language);
        // Skipping matches that are not longer makes the table order irrelevant: for
        // "zh_TW.UTF-8", "zh" first gives 936, then "zh_TW" replaces it with 950.
        if (n <= bestLength || std::strncmp(locale, lp.language, n) != 0) continue;
        // "zh" must not match "zha": the language ends at "_", "." or "@".
        char next = locale[n];
        if (next && next != '_' && next != '.' && next != '@') continue;
        best = lp.codePage;
        bestLength = n;
    }
    return best;
}

void DescribeKeyboardLayout(int announce) {
    int number = AnsiCodePageOfLocale(platform::KeyboardLocale().c_str());
    int index = -1;
    // The smaller of the two sizes keeps the index valid for both Charset.codePages and the name
    // table.
    int n = int(std::min<size_t>(Charset.codePages.size(), kLetteredCodePages));
    for (int i = 0; i < n; ++i) {
        if (Charset.codePages[size_t(i)].number == number) index = i;
    }
    // Stays -1 for a page that was not found, so the report can say so although the index falls
    // back to 0.
    int found = index;
    if (index < 0) index = 0;
    platform::SetTextInputCodePage(number);
    if (index != KeyboardCodePage) {
        if (announce) {
            const char* name = found >= 0 ? CodePageName(found) : UiTexts[TX_3a_unkntype];
            MessageAddLabelled(UiTexts[TX_3a_heyb_hdr], name, ColourInfo);
        } else {
            LogPrintf("kb : %s", found >= 0 ? CodePageName(found) : "?");
        }
    }
    KeyboardCodePage = index;
    // Clearing first matters because both early returns below leave the state as it is here.
    KeyboardLayout = KeyboardLayoutState{};
    if (index != kTraditionalChinese && index != kSimplifiedChinese) return;
    std::string ime = platform::InputMethodName();
    if (ime.empty()) return;
    KeyboardLayout.imeLayout = true;
    std::snprintf(KeyboardLayout.name, sizeof KeyboardLayout.name, "%s", ime.c_str());
    KeyboardLayout.showTime = 3000;
}
