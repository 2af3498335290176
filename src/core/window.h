#pragma once
// The main window, as the render engine's display switching uses it.

namespace platform {
struct NativeWindow;
}

extern platform::NativeWindow* MainWindow;

// Gives the window its full-screen or windowed style and place, by the
// "Start Windowed" setting.
void SetWindowMode();
void UpdateCursorClip();
// Asks the main loop to initialise the game controllers again.
void RequestControllerReset();
