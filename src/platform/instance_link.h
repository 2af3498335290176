#pragma once
// The link between two running copies of the program on one machine: the
// first copy listens on a local socket file; a second copy connects to it to
// hand over a file and waits for a one-byte reply.
//
// Wire layout (one request per connection):
//   request: kind (u8), name length n (u8, at most 63), n name bytes
//   reply:   one byte
// Only a peer running under the same user is answered.

#include <functional>
#include <string_view>

namespace platform {

class InstanceLink; // the listening side, opaque

// Listens at path (created owner-only). A stale socket file left by a copy
// that ended is replaced. Returns null when another copy listens there or the
// socket cannot be made.
InstanceLink* InstanceLinkListen(std::string_view path);
// Stops listening and removes the socket file.
void InstanceLinkClose(InstanceLink* link);

// Never blocks: accepts waiting connections, and answers each complete request
// with the reply that answer(kind, name) gives. A connection that has not sent
// its whole request within a second is dropped.
void InstanceLinkPoll(InstanceLink* link,
                      const std::function<int(int kind, std::string_view name)>& answer);

// True when another copy listens at path.
bool InstanceLinkPeerRunning(std::string_view path);

// Sends one request and waits at most timeoutMs for the reply; -1 when there
// is no listener, the send fails or no reply comes in time.
int InstanceLinkSend(std::string_view path, int kind, std::string_view name, int timeoutMs);

} // namespace platform
