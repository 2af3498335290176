/*
 * Performs one blocking HTTP/1.1 GET or HEAD through libcurl and hands header lines and body bytes
 * to the caller's sink as they arrive. HttpTransfer checks the request, sets up a fresh curl
 * handle and waits in curl_easy_perform, which calls the three callbacks on the same thread. They
 * share one Transfer on HttpTransfer's stack: when the sink refuses data or wants to end, the
 * callback sets its flag and makes curl give up. FromCurl then turns the flag and curl's result
 * into an HttpEnd, with the flag taking precedence.
 */
#include "platform/http.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <curl/curl.h>
#include <mutex>
#include <string>

namespace platform {

namespace {

struct Transfer {
    const HttpSink* sink;
    // Set before a callback makes curl fail, so that FromCurl can tell the sink's wish from a real
    // transfer error.
    bool stopped = false;
};

// curl passes one complete header line per call, the status line included, with its length in n
// and no terminating null. Returning a count other than n makes curl end the transfer.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t->sink->header && !t->sink->header(t->sink->user, data, n)) {
        t->stopped = true;
        return 0;
    }
    return n;
}

// A body arrives in pieces of varying size, so the sink must not expect any particular split.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t->sink->body && !t->sink->body(t->sink->user, reinterpret_cast<uint8_t*>(data), n)) {
        t->stopped = true;
        return 0;
    }
    return n;
}

// curl also calls this while no data moves, so keepGoing can end a transfer that is still
// connecting or stalled. A nonzero result aborts it.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (t->sink->keepGoing && !t->sink->keepGoing(t->sink->user)) {
        t->stopped = true;
        return 1;
    }
    return 0;
}

// A host name goes into the request line's Host header as it is: letters,
// digits, dots and hyphens only.
bool HostNameUsable(const char* host) {
    size_t n = std::strlen(host);
    // The limit also bounds the URL built in HttpTransfer: 7 characters of scheme, 253 of host, a
    // colon, 5 port digits and a slash make 267, which fits its buffer.
    if (n == 0 || n > 253) return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(host[i]);
        if (!std::isalnum(c) && c != '.' && c != '-') return false;
    }
    return true;
}

// The request target: printable characters without spaces, starting with "/".
bool TargetUsable(const char* target) {
    // An empty target fails here too, since its first character is the terminating null.
    if (target[0] != '/') return false;
    // The target is sent unescaped, so a space or line break in it would end the request line
    // early.
    for (const char* p = target; *p; ++p)
        if (static_cast<unsigned char>(*p) <= ' ' || static_cast<unsigned char>(*p) >= 127)
            return false;
    return true;
}

// Needs the handle still alive, because the system's error number is read from it.
HttpEnd FromCurl(CURLcode code, CURL* curl, const Transfer& t) {
    if (t.stopped) return HttpEnd::Stopped;
    long osError = 0;
    switch (code) {
    // An HTTP error status such as 404 ends here as well, because curl is not told to fail on it;
    // the sink sees the status in the header lines.
    case CURLE_OK:
        return HttpEnd::Done;
    case CURLE_COULDNT_RESOLVE_HOST:
        return HttpEnd::Resolve;
    case CURLE_COULDNT_CONNECT:
        return HttpEnd::Connect;
    case CURLE_SEND_ERROR:
        return HttpEnd::Send;
    // The server closed before the announced length had arrived, or without sending any reply.
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
        return HttpEnd::Closed;
    // curl has one code for every failed receive; the system's error number tells the cases apart.
    case CURLE_RECV_ERROR:
        curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osError);
        if (osError == ECONNRESET) return HttpEnd::Reset;
        if (osError == ECONNABORTED) return HttpEnd::Aborted;
        if (osError == ENETDOWN) return HttpEnd::NetDown;
        return HttpEnd::ReceiveError;
    // Covers both the connect timeout and the low-speed limit set in HttpTransfer.
    case CURLE_OPERATION_TIMEDOUT:
        return HttpEnd::TimedOut;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY:
        return HttpEnd::Protocol;
    case CURLE_WRITE_ERROR:
    case CURLE_ABORTED_BY_CALLBACK:
        return HttpEnd::Stopped;
    default:
        return HttpEnd::Other;
    }
}

} // namespace

HttpEnd HttpTransfer(const HttpRequest& request, const HttpSink& sink) {
    static std::once_flag globalInit;
    // The global setup must run once, before the first handle, even when several threads start
    // transfers together. Plain HTTP needs none of the optional parts.
    std::call_once(globalInit, [] { curl_global_init(CURL_GLOBAL_NOTHING); });
    if (!HostNameUsable(request.host)) return HttpEnd::Resolve;
    // Methods are compared with case: "get" is refused with HttpEnd::Send before anything is sent.
    const bool head = std::strcmp(request.method, "HEAD") == 0;
    if ((!head && std::strcmp(request.method, "GET") != 0) || !TargetUsable(request.target))
        return HttpEnd::Send;
    CURL* curl = curl_easy_init();
    if (!curl) return HttpEnd::Socket;
    char url[320];
    std::snprintf(url, sizeof url, "http://%s:%u/", request.host, unsigned(request.port));
    // Replaces curl's own Host line, which would add a port other than 80: for port 8080 curl
    // would write "name:8080", this line only the name.
    std::string host = std::string("Host: ") + request.host;
    curl_slist* headers = curl_slist_append(nullptr, host.c_str());
    // Only the headers of the request as given: no Accept line.
    headers = curl_slist_append(headers, "Accept:");
    char range[32];
    // An open-ended range: 1000 becomes "1000-", from byte 1000 to the end. It is used only when
    // rangeFrom is not zero.
    std::snprintf(range, sizeof range, "%llu-", static_cast<unsigned long long>(request.rangeFrom));
    Transfer t{&sink};
    curl_easy_setopt(curl, CURLOPT_URL, url);
    // Sent in place of the URL's path, which is why the URL above ends in a bare slash.
    curl_easy_setopt(curl, CURLOPT_REQUEST_TARGET, request.target);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_IPRESOLVE, long(CURL_IPRESOLVE_V4));
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    // Keeps curl from using signals for its timeouts, which would not suit a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A redirect is not followed; the sink receives the 3xx reply itself.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, request.userAgent);
    if (head) curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    if (request.rangeFrom) curl_easy_setopt(curl, CURLOPT_RANGE, range);
    // Rounded up to whole seconds, so that a short limit does not become 0, which curl takes as
    // its default connect timeout and as no low-speed check: 1 ms gives 1 s, 1500 ms gives 2 s.
    const long idleSeconds = long((request.idleLimitMs + 999) / 1000);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, idleSeconds);
    // Together with the time below: the transfer fails once it stays under 1 byte per second for
    // idleSeconds. There is no limit on the total time.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, idleSeconds);
    if (request.maxBytesPerSecond)
        curl_easy_setopt(curl, CURLOPT_MAX_RECV_SPEED_LARGE, curl_off_t(request.maxBytesPerSecond));
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    // Progress calls are off by default; without this OnProgress would not run.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    const CURLcode code = curl_easy_perform(curl);
    const HttpEnd end = FromCurl(code, curl, t);
    curl_easy_cleanup(curl);
    // The handle refers to this list without copying it, so the list is freed only after the
    // transfer and the cleanup.
    curl_slist_free_all(headers);
    return end;
}

} // namespace platform
