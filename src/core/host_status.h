#pragma once
// Text files that tell outside tools about the online session:
// "host<port>.txt" while hosting, "guest.txt" while joined. Neither is
// written or deleted while a multiplayer replay plays.

// Writes the status file of the current session. The host file holds the
// game password and is created owner-only.
void WriteHostStatusFile();
void DeleteHostStatusFile();
