#pragma once
// The interface toolkit as the main loop and start-up see it.

#include "ui/messages.h"
#include "ui/screen.h"

// Empties the button list of the frame and resets button input.
void ButtonsResetInput();
// Draws the frame's buttons and message lines.
void DrawButtonsAndMessages();

// Screen geometry from the window size (pixels) and the view geometry's
// multipliers; a zero size gives ratios of 1 and pixel sizes of 0.
void UpdateScreenGeometry(int width, int height);

// Per-frame resets of the toolkit: message-line start height and caption flag.
void ResetFrameUiState();
// Ends a value drag on a key press; true when the key was taken for that.
bool CancelValueDrag();
// Takes the translation code page from the loaded language.
void SetTranslationCodePage();
