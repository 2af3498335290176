/*
 * Reads the user's locale and input method from environment variables, returning an empty string
 * where none applies.
 */
#include "platform/locale.h"

#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

std::string FirstLocale(const char* const (&names)[3]) {
    for (const char* name : names) {
        const char* value = getenv(name);
        if (!value || !*value) continue;
        std::string s = value;
        // A plain C locale ends the search instead of passing to the next variable: LC_ALL=C with
        // LANG=de_DE gives an empty result.
        if (s == "C" || s == "POSIX" || s.rfind("C.", 0) == 0) return "";
        return s;
    }
    return "";
}

} // namespace

std::string UserMessagesLocale() {
    static const char* const names[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    return FirstLocale(names);
}

std::string KeyboardLocale() {
    static const char* const names[3] = {"LC_ALL", "LC_CTYPE", "LANG"};
    return FirstLocale(names);
}

std::string InputMethodName() {
    std::string name;
    if (const char* m = getenv("SDL_IM_MODULE"); m && *m) {
        name = m;
    } else if (const char* x = getenv("XMODIFIERS")) {
        const char* at = strstr(x, "@im=");
        // Skips the four characters of the marker: "@im=abc" gives "abc".
        if (at) name = at + 4;
    }
    return name.substr(0, 80);
}

} // namespace platform
