#include "core/base/input.h"

#include <cstring>

InputState Input;
MouseEvent CurrentMouseEvent;
int TypingMode = 0;

platform::NativeWindow* MainWindow = nullptr;
int WindowWidth = 0, WindowHeight = 0;
int DesktopWidth = 0, DesktopHeight = 0;

void ResetInputState() {
    Input = InputState{};
    CurrentMouseEvent = MouseEvent{};
    TypingMode = 0;
}

void ClearKeyHits() {
    std::memset(Input.keyHits, 0, sizeof Input.keyHits);
}
