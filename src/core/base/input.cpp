/*
 * Stores the window's input state and runs a first-in, first-out queue of key presses in a fixed
 * array, with the oldest entry at index 0.
 */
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

void QueueKeyPress(int code) {
    constexpr int Size = int(sizeof Input.keyPresses / sizeof Input.keyPresses[0]);
    // When all 32 slots are used, the oldest press is dropped to make room for the new one.
    if (Input.keyPressCount == Size) {
        std::memmove(Input.keyPresses, Input.keyPresses + 1,
                     sizeof Input.keyPresses[0] * (Size - 1));
        --Input.keyPressCount;
    }
    Input.keyPresses[Input.keyPressCount++] = code;
}

int TakeKeyPress() {
    if (Input.keyPressCount == 0) return -1;
    const int code = Input.keyPresses[0];
    // Decremented before the move, so the count is exactly the entries left to shift; taking the
    // last one moves zero bytes.
    --Input.keyPressCount;
    std::memmove(Input.keyPresses, Input.keyPresses + 1,
                 sizeof Input.keyPresses[0] * size_t(Input.keyPressCount));
    return code;
}

void ClearKeyPresses() {
    Input.keyPressCount = 0;
}
