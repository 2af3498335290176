#pragma once
// The user's language as the environment names it.

#include <string>

namespace platform {

// The locale name for messages: LC_ALL, else LC_MESSAGES, else LANG, for
// example "de_DE.UTF-8"; "" when none is set or it is "C" or "POSIX".
std::string UserMessagesLocale();
// The locale the keyboard types in: LC_ALL, else LC_CTYPE, else LANG, for
// example "ja_JP.UTF-8"; "" when none is set or it is "C" or "POSIX".
std::string KeyboardLocale();
// The input method that serves text input, as the environment names it
// (SDL_IM_MODULE, else the "@im=" of XMODIFIERS), at most 80 bytes; "" for none.
std::string InputMethodName();

} // namespace platform
