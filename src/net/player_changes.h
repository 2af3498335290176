#pragma once
// A driver's own changes on the options pages reach every peer: a new name
// or number plate, driver body, helmet skin and driving side each travel as
// a frame packet that every peer applies in the same net frame.
//
// Rename packet (type 6, 36 bytes): u8 6, u8 1 for a take-over, 2 x u8 0,
//   the sender's new name (24) and number plate (8).
// Driver model packet (type 8, 4 bytes): u8 8, u8 player id, u8 body, u8 0.
// Driver side packet (type 9, 4 bytes): u8 9, u8 1 left-hand, 2 x u8 0; the
//   sender's own driver.
// Helmet skin packet (type 55, 24 bytes): u8 55, u8 player id, 2 x u8 0,
//   u32 1 when the skin file exists, char[16] skin name.
// Each names only the sender's own players; a packet naming another's is
// passed over.

#include <cstdint>

// The page that changed the driver closes: false (with the reason shown)
// while a guest connects or when the new name is another driver's, and the
// page stays open; else the changes went out.
bool SendPlayerChanges();

void InstallPlayerChangeHandlers();
