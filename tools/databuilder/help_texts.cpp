// The help texts: data\language\help.txt, one topic after each backslash line.
#include "help_texts.h"

#include "platform/files.h"

#include <cstdio>

namespace {

constexpr const char* kHelpText =
    "\\agreement\n"
    "TVN is free to use for driving, practising and racing with others.\n"
    "\n"
    "You may share replays, setups, layouts and screenshots you made with it.\n"
    "Do not use it to harm other players: no cheating in online races, no\n"
    "offensive names or messages, and no attacks on hosts or the master server.\n"
    "\n"
    "TVN comes without any warranty. Choose \"agree\" to go on, or \"exit\" to\n"
    "leave the program.\n";

} // namespace

bool WriteHelpTexts() {
    FILE* file = platform::OpenFile("data\\language\\help.txt", "wb");
    if (!file) {
        std::fprintf(stderr, "tvn_databuilder: cannot write the help texts\n");
        return false;
    }
    bool ok = std::fputs(kHelpText, file) >= 0;
    return std::fclose(file) == 0 && ok;
}
