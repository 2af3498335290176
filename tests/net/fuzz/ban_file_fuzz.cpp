// Feeds a ban file image to the ban list's reader: every count and entry must
// stay within the list, and the names it keeps end within their field.

#include "net/bans.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ClearBans();
    ReadBanImage(data, size);
    if (Bans.count < 0 || Bans.count > kMaxBans) std::abort();
    for (int i = 0; i < Bans.count; ++i)
        if (std::memchr(Bans.entries[i].userName, 0, sizeof Bans.entries[i].userName) == nullptr)
            std::abort();
    DropExpiredBans(0);
    return 0;
}
