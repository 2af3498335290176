#pragma once
// The user's language as a language id: a primary language (Bulgarian 2,
// Chinese 4, German 7, Spanish 10, Japanese 17, Korean 18, ...) and a
// sub-language (the country or script variant). Language files and the
// default "Language" setting are chosen from it.

#include <string_view>

struct LanguageId {
    int primary = 0; ///< 0 when unknown
    int sub = 0;
};

// The id for a locale name such as "pt_BR.UTF-8" or "sr_RS@latin".
LanguageId LanguageIdFromLocale(std::string_view locale);
// The id of the user's locale.
LanguageId UserLanguageId();
// The default language name for an id: "Castellano" or "Latino" for Spanish,
// else the best row of the language defaults; "" (English) when none matches.
const char* DefaultLanguageName(LanguageId id);
