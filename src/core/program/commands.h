#pragma once
// Typed commands. The function-key messages are in core/base/small_files.h.

enum CommandOrigin : int { OriginLocal = 0, OriginRemote = 1 };

// Runs one line as the user typed it: a slash command or chat.
void ClientCommand(const char* text, int quiet, int origin);
// 1 when the line may be sent now (500 ms between limited lines).
int ChatFloodGuard(const char* text, int exempt);
