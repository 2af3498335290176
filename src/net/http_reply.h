#pragma once
// The header of a download server's reply, read byte by byte with the
// downloader's own checks. Lines end at CR, LF, CR LF, LF CR or a zero byte.
//
//   line 1   "HTTP/x.y NNN ..." (case ignored; '.' at offset 6, ' ' at 8):
//            "200 " and "206 " go on; "404 " 13, "302 " 14, "450 " 29,
//            "452 " 31, "453 " 32, "454 " 33, others 15; a bad line 16
//   lines    "content-length: N" (case ignored) gives the size: N plus the
//            resume offset; other lines are passed over
//   empty    ends the header: no size 17, a size other than the expected one
//            18, a size above the limit 19
// A line of 128 characters without its end, or more header bytes than the
// header buffer holds, gives 25.

#include <cstddef>
#include <cstdint>

struct HttpReplyReader {
    // Set before the first byte.
    size_t headerLimit = 1024; ///< header buffer size: 1024, 768 while a game runs
    uint64_t resumeOffset = 0; ///< bytes already held from an earlier answer
    uint64_t expectedSize = 0; ///< 0: any
    uint64_t sizeLimit = 0;    ///< the kind's largest file
    // Read results.
    int result = 0;    ///< 0 while it reads or when the header was good
    int status = 0;    ///< 200 or 206 once the first line was good
    bool done = false; ///< the empty line came and result stayed 0
    bool haveSize = false;
    uint64_t size = 0; ///< the whole file's size
    // Feeds header bytes; returns how many it took (up to and with the
    // empty line's end). Stops taking bytes once result or done is set.
    size_t Feed(const uint8_t* data, size_t length);

private:
    char line[128] = {};
    size_t lineLength = 0;
    size_t headerBytes = 0;
    int lines = 0;
    char pendingEnd = 0; ///< the CR or LF that ended the last line, its pair still allowed
    void EndLine();
};
