// Stand-ins until the main window and the controllers are built.

#include "core/program.h"
#include "core/window.h"

platform::NativeWindow* MainWindow = nullptr;

void SetWindowMode() {}
void UpdateCursorClip() {}
void RequestControllerReset() {}
void FreeControllers() {}
