#pragma once
// External control and telemetry: what the program core asks of it.

// Closes the control server and the outputs it started; nothing when closed.
void TelvexShutdown();
