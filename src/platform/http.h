#pragma once
// One HTTP/1.1 request over TCP to an IPv4 server, run to its end on the
// calling thread (a worker: it blocks). The request is exactly
//   "<method> <target> HTTP/1.1", "Host: <host>", "Range: bytes=<from>-" (only
//   when rangeFrom is not 0), "User-Agent: <agent>", each ending in CR LF,
//   then an empty line.
// The reply's header bytes and body bytes go to the sink as they arrive; the
// caller reads and checks them itself (nothing is followed, nothing decoded
// but the transfer coding).

#include <cstddef>
#include <cstdint>

namespace platform {

struct HttpRequest {
    const char* host = ""; ///< server name or dotted quad
    uint16_t port = 80;
    const char* method = "GET"; ///< "GET" or "HEAD"
    const char* target = "/";   ///< the path as sent, already escaped
    uint64_t rangeFrom = 0;     ///< resume offset; 0: no range line
    const char* userAgent = "";
    uint32_t idleLimitMs = 16000;   ///< no data for longer: HttpEnd::TimedOut
    uint32_t maxBytesPerSecond = 0; ///< 0: no limit
};

struct HttpSink {
    void* user = nullptr;
    // Raw header bytes, one whole line with its end each call (status line,
    // header lines, the empty line). False stops the transfer (HttpEnd::Stopped).
    bool (*header)(void* user, const char* data, size_t length) = nullptr;
    // Body bytes in order. False stops the transfer.
    bool (*body)(void* user, const uint8_t* data, size_t length) = nullptr;
    // Asked now and then; false cancels (HttpEnd::Stopped).
    bool (*keepGoing)(void* user) = nullptr;
};

// How a transfer ended. Closed: the server closed the connection before the
// body it announced was complete; Reset and Aborted likewise by a reset or an
// aborted connection.
enum class HttpEnd {
    Done,
    Resolve,
    Socket,
    Connect,
    Send,
    Closed,
    Reset,
    Aborted,
    NetDown,
    ReceiveError,
    Protocol,
    TimedOut,
    Stopped,
    Other,
};

HttpEnd HttpTransfer(const HttpRequest& request, const HttpSink& sink);

} // namespace platform
