#include "platform/locale.h"

#include <cstdlib>

namespace platform {

std::string UserMessagesLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = getenv(name);
        if (!value || !*value) continue;
        std::string s = value;
        if (s == "C" || s == "POSIX" || s.rfind("C.", 0) == 0) return "";
        return s;
    }
    return "";
}

} // namespace platform
