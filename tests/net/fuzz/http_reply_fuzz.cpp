// Feeds a download server's reply header to the reader in two pieces, with
// the resume offset and expected size taken from the first bytes: whatever
// it reads, it takes no byte past the header's end, and a header it accepts
// names a size within the limit.

#include "net/http_reply.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    HttpReplyReader r;
    r.headerLimit = data[0] & 1 ? 768 : 1024;
    r.resumeOffset = data[1];
    r.expectedSize = data[2] & 1 ? 0 : 100;
    r.sizeLimit = 1048576;
    data += 3;
    size -= 3;
    const size_t split = size / 2;
    size_t taken = r.Feed(data, split);
    if (taken > split) std::abort();
    if (taken == split) taken += r.Feed(data + split, size - split);
    if (taken > size || taken > r.headerLimit) std::abort();
    if (r.done && (r.result != 0 || !r.haveSize || r.size > r.sizeLimit)) std::abort();
    if (r.done && r.status != 200 && r.status != 206) std::abort();
    return 0;
}
