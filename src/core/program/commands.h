#pragma once
// Typed commands and the function-key messages.

enum CommandOrigin : int { OriginLocal = 0, OriginRemote = 1 };

// Runs one line as the user typed it: a slash command or chat.
void ClientCommand(const char* text, int quiet, int origin);
// 1 when the line may be sent now (500 ms between limited lines).
int ChatFloodGuard(const char* text, int exempt);

// The 32 texts sent with function keys, 63 characters each at most.
extern char FKeyMessages[32][64];
