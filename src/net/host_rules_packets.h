#pragma once
// The host's rules between the peers. AllowedCarsPacket (frame type 53, 8
// bytes: u8 53, 3 x u8 0, u32 the allowed-cars mask) and HostFlagsPacket
// (frame type 54, 8 bytes: u8 54, 3 x u8 0, u32 the rules flags) come only
// from the host and take effect on every peer in the same net frame. While a
// guest is connecting they are refused on every peer (the joiner is being
// given the rules the others have); the host is told.

// Program lifetime: fills the two packet handlers.
void InstallHostRulesHandlers();
