#pragma once
// Where a typed line comes from. Local: typed by the user (entry box, the
// dedicated host window), a function-key text, a local script. Remote: another
// player through the game session or an outside program. A remote line never
// reaches files or the system; see core/program/commands.h.

enum CommandOrigin : int { OriginLocal = 0, OriginRemote = 1 };
