#pragma once
// State shared by the button list's files: the press and drag of the mouse.

#include "ui/buttons.h"

// Drag kinds; none while no drag runs.
enum DragState : int { DragNone = 0, DragFloat = 1, DragByte = 2, DragWord = 3, DragScroll = 4 };

// The press, the drag and the pending right-click value entry. The press
// survives from the press to the release across frames.
struct ButtonInteraction {
    int pressCode = 0; ///< MouseEvent press code, 0 none
    float pressX = 0, pressY = 0;
    bool handled = false; ///< a click was carried out this frame
    int drag = DragNone;
    Screen* context = nullptr;
    ButtonCallback callback = nullptr;
    int startPixel = 0, lastPixel = 0;
    int span = 0; ///< pixels over the whole range; 0 leaves the value at its start
    void* value = nullptr;
    float startFloat = 0, minFloat = 0, maxFloat = 0;
    int startInt = 0, minInt = 0, maxInt = 0;
    float step = 0;
    // The value entry's record fields: the shown range of byte and 16-bit
    // sliders, the byte range and the 16-bit flag.
    float shownMin = 0, shownMax = 0;
    int low = 0, high = 0;
    int wordFlag = 0;
    int visible = 0, total = 0; ///< scroll thumb drags
};
// Program lifetime: the press and drag in progress; ButtonsResetInput clears the per-frame part.
extern ButtonInteraction ButtonInput;

inline bool ButtonContains(const ButtonRecord& r, float x, float y) {
    return r.left <= x && x <= r.right && r.top <= y && y <= r.bottom;
}

// The interface area width in pixels (the window width times the horizontal
// scale of the interface transform).
float InterfacePixelWidth();
