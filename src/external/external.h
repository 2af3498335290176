#pragma once
// The outside-program control server as the program core sees it.

// Closes every client and both sockets; nothing when the server is not open.
void TelvexShutdown();
