#pragma once
// Drivers hand each other their car's setup. The setup itself already
// reaches every peer with its car; the setup sent packet tells one peer that
// it may keep it.
//
// Setup sent packet (game packet 35, 4 bytes): u8 35, u8 the receiving
// connection's index, two zero bytes.

// The own setup to that connection: the packet and the notice "Sent setup".
void SendSetupTo(int connection);
// Whether that connection sent its setup to this peer (until it leaves).
bool SetupReceivedFrom(int connection);
void InstallSetupExchangeHandlers();
