#pragma once
// Program-wide services of start-up.

// Releases the game controllers when graphics are on.
void FreeControllers();
