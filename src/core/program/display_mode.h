#pragma once
// Switching the display while the program runs; the main loop carries out the
// requests between frames, with the sound stopped around the first two.

// Full screen in the display mode of that index. Returns 1.
int GoFullScreen(int modeIndex);
// 0 when windowed mode is refused.
int GoToWindow();
int OnWindowResize();
