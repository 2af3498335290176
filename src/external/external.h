#pragma once
// Telvex services used by the program core.

// The Telvex port setting, decimal text of at most 7 characters.
void SetTelvexPortText(const char* port);
// Opens the Telvex sockets on the port setting; false with a message line on
// failure.
bool TelvexOpen();
// Telvex's own value for "MP Speedup Opt", -1 when it holds none.
int TelvexSpeedupOption();
