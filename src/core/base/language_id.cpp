/*
 * Maps a locale name to a pair of numbers, and such a pair to a language name. The locale text is
 * split into language, country and script; one table gives the primary number and a second refines
 * the sub-language. The name lookup then scores the rows of a third table against the pair. The
 * tables are constant and no state is kept here between calls.
 */
#include "core/base/language_id.h"

#include "platform/locale.h"

#include <string>

namespace {

// Locale language code, primary id and the sub-language per country (or
// script) where the default language depends on it.
struct LocaleLanguage {
    const char* code;
    int primary;
};

const LocaleLanguage kLocaleLanguages[] = {
    {"bg", 2},  {"ca", 3},  {"zh", 4},  {"cs", 5},  {"da", 6},  {"de", 7},  {"el", 8},
    {"en", 9},  {"es", 10}, {"fi", 11}, {"fr", 12}, {"hu", 14}, {"it", 16}, {"ja", 17},
    {"ko", 18}, {"nl", 19}, {"nb", 20}, {"nn", 20}, {"no", 20}, {"pl", 21}, {"pt", 22},
    {"ru", 25}, {"hr", 26}, {"sr", 26}, {"sk", 27}, {"sv", 29}, {"tr", 31}, {"be", 35},
    {"sl", 36}, {"et", 37}, {"lv", 38}, {"lt", 39}, {"gl", 86},
};

struct SubLanguage {
    const char* language;
    const char* country; ///< or "@latin" for a script
    int sub;
};

const SubLanguage kSubLanguages[] = {
    {"zh", "TW", 1}, {"zh", "CN", 2}, {"zh", "HK", 3},     {"zh", "SG", 4}, {"zh", "MO", 5},
    {"es", "ES", 3}, {"pt", "BR", 1}, {"pt", "PT", 2},     {"hr", "HR", 1}, {"hr", "BA", 4},
    {"sr", "RS", 3}, {"sr", "ME", 3}, {"sr", "@latin", 2},
};

struct LanguageDefault {
    int primary;
    int subs[4]; ///< sub-languages that score 2, 0-terminated
    const char* name;
};

const LanguageDefault kLanguageDefaults[] = {
    {7, {}, "Deutsch"},
    {22, {2}, "Portuguese"},
    {12, {}, "French"},
    {11, {}, "Suomi"},
    {20, {}, "Norsk"},
    {19, {}, "Nederlands"},
    {3, {}, "Catalan"},
    {31, {}, "Turkish"},
    {10, {}, "Castellano"},
    {16, {}, "Italiano"},
    {6, {}, "Dansk"},
    {5, {}, "Czech"},
    {25, {}, "Russian"},
    {37, {}, "Estonian"},
    {26, {2, 3, 6, 7}, "Serbian"},
    {8, {}, "Greek"},
    {21, {}, "Polski"},
    {26, {1, 4}, "Croatian"},
    {14, {}, "Hungarian"},
    {22, {1}, "Brazilian"},
    {29, {}, "Swedish"},
    {27, {}, "Slovak"},
    {86, {}, "Galego"},
    {36, {}, "Slovenski"},
    {35, {}, "Belarussian"},
    {38, {}, "Latvian"},
    {39, {}, "Lithuanian"},
    {4, {1, 3, 5}, "Traditional_Chinese"},
    {4, {2, 4}, "Simplified_Chinese"},
    {17, {}, "Japanese"},
    {18, {}, "Korean"},
    {2, {}, "Bulgarian"},
    {10, {}, "Latino"},
};

} // namespace

LanguageId LanguageIdFromLocale(std::string_view locale) {
    LanguageId id;
    // With no separator the search gives npos, so the whole text is the language.
    std::string language(locale.substr(0, locale.find_first_of("_.@")));
    for (const auto& l : kLocaleLanguages)
        if (language == l.code) id.primary = l.primary;
    // Set before the table loop so that a matching row can replace it: "es_ES" ends with 3, while
    // "es_MX" has no row and keeps 2.
    if (id.primary == 10) id.sub = 2; // Spanish outside Spain
    size_t underscore = locale.find('_');
    std::string country =
        underscore == std::string_view::npos ? "" : std::string(locale.substr(underscore + 1, 2));
    bool latin = locale.find("@latin") != std::string_view::npos;
    for (const auto& s : kSubLanguages) {
        if (language != s.language) continue;
        // A Latin script marker hides the country, so "sr_RS@latin" gives 2 and not the 3 of "RS".
        if ((latin && std::string(s.country) == "@latin") || (!latin && country == s.country))
            id.sub = s.sub;
    }
    return id;
}

LanguageId UserLanguageId() {
    return LanguageIdFromLocale(platform::UserMessagesLocale());
}

const char* DefaultLanguageName(LanguageId id) {
    if (id.primary == 10) return id.sub == 1 || id.sub == 3 ? "Castellano" : "Latino";
    const char* best = "";
    int bestScore = 0;
    for (const auto& row : kLanguageDefaults) {
        if (row.primary != id.primary) continue;
        int score = 1;
        // All four slots are visited, so a full row such as {2, 3, 6, 7} needs no terminator.
        // Zeros are skipped, or sub 0 would match the padding.
        for (int s : row.subs)
            if (s != 0 && s == id.sub) score = 2;
        // Strictly greater, so the earlier row wins a tie and table order matters: {22, 0} gives
        // "Portuguese", but {22, 1} scores 2 on the later "Brazilian".
        if (score > bestScore) {
            bestScore = score;
            best = row.name;
        }
    }
    return best;
}
