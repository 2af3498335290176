#pragma once
// Skins between the peers of an online session. A peer whose download of
// another driver's skin found it missing on the skin server tells the host
// (SkinRequestPacket, immediate type 65: 4 car code, 8 skin name, 24 bytes;
// car code "HEL" for a helmet). The host passes the request on to every
// connection whose driver uses that skin, at most once in 6 s per
// connection; that peer asks the skin server whether it has its own skin and
// tells its user when it has not. The host's DownloadFlagsPacket (frame type
// 72: u16 at byte 2, bit 0 no skin downloads) switches downloads off for the
// session.

#include "net/session.h"

#include <cstdint>

constexpr uint32_t kSkinForwardGapMs = 6000;

// Program lifetime: fills the two packet handlers.
void InstallSessionSkinHandlers();
// After each flush of an online session that has not ended: starts the next
// queued download, shows the downloader's pending lines and announces a skin
// the server did not have to the host.
void ServiceSessionSkins(NetSession& s);
