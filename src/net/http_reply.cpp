/*
 * Cuts a reply header into lines and judges each one as it ends. Feed collects bytes in the reader
 * and calls EndLine at a line end; the first line gives the status, a later one may give the size
 * and the empty line settles the result. The state lives in the reader, so a header may come in
 * pieces of any length.
 */
#include "net/http_reply.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace {

struct StatusCode {
    const char* text;
    int result;
};
// Statuses that end the transfer, and the results they give.
constexpr StatusCode kStatusResults[] = {
    {"404 ", 13}, {"302 ", 14}, {"450 ", 29}, {"452 ", 31}, {"453 ", 32}, {"454 ", 33},
};

} // namespace

void HttpReplyReader::EndLine() {
    line[lineLength] = 0;
    const size_t n = lineLength;
    lineLength = 0;
    if (lines++ == 0) {
        if (n < 9 || strncasecmp(line, "http/", 5) != 0 || line[6] != '.' || line[8] != ' ') {
            result = 16;
            return;
        }
        const char* code = line + 9;
        for (const StatusCode& s : kStatusResults)
            if (std::strncmp(code, s.text, 4) == 0) {
                result = s.result;
                return;
            }
        if (std::strncmp(code, "200 ", 4) == 0)
            status = 200;
        else if (std::strncmp(code, "206 ", 4) == 0)
            status = 206;
        else
            result = 15;
        return;
    }
    if (n == 0) {
        if (!haveSize)
            result = 17;
        else if (expectedSize && size != expectedSize)
            result = 18;
        else if (size > sizeLimit)
            result = 19;
        else
            done = true;
        return;
    }
    constexpr const char kLength[] = "content-length: ";
    constexpr size_t kLengthSize = sizeof kLength - 1;
    if (n <= kLengthSize || strncasecmp(line, kLength, kLengthSize) != 0) return;
    // A value past the limit stays past it, however long.
    uint64_t value = 0;
    const char* p = line + kLengthSize;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return;
    // With a limit of 1000 the digits 12345 stop at 1234: past the limit, and too small to wrap.
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p)
        if (value <= sizeLimit) value = value * 10 + uint64_t(*p - '0');
    haveSize = true;
    // A resumed transfer announces the remaining part: 600 bytes held and 400 announced make a
    // size of 1000.
    size = value + resumeOffset;
}

size_t HttpReplyReader::Feed(const uint8_t* data, size_t length) {
    size_t i = 0;
    while (i < length && !result && !done) {
        if (headerBytes >= headerLimit) {
            result = 25;
            break;
        }
        ++headerBytes;
        const char c = char(data[i++]);
        if (c == '\r' || c == '\n' || c == 0) {
            // The second half of a CR LF or LF CR pair ends nothing.
            if (pendingEnd && c != 0 && c != pendingEnd) {
                // In CR LF CR LF the LF is skipped here, so the next CR ends an empty line; in LF
                // LF the second equals pendingEnd and ends one itself.
                pendingEnd = 0;
                continue;
            }
            pendingEnd = c == 0 ? 0 : c;
            EndLine();
            continue;
        }
        pendingEnd = 0;
        // One byte stays free for the zero that EndLine writes.
        if (lineLength >= sizeof line - 1) {
            result = 25;
            break;
        }
        line[lineLength++] = c;
    }
    return i;
}
