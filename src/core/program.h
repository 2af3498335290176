#pragma once
// How the program was started and what was handed over to it.

extern bool Graphics;     ///< false for a dedicated host without graphics
extern int DedicatedMode; ///< 0 no, 1 yes, 2 without graphics, 3 invisible
extern int HandOverKind;  ///< 0 none, 1 single-player replay, 2 multiplayer replay,
                          ///< 3 setup, 4 layout
extern char HandOverName[64];

// Releases the game controllers when graphics are on.
void FreeControllers();
