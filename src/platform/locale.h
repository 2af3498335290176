#pragma once
// The user's language as the environment names it.

#include <string>

namespace platform {

// The locale name for messages: LC_ALL, else LC_MESSAGES, else LANG, for
// example "de_DE.UTF-8"; "" when none is set or it is "C" or "POSIX".
std::string UserMessagesLocale();

} // namespace platform
