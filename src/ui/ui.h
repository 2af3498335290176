#pragma once
// The interface toolkit: screens, buttons, message lines, standard rows and
// their drawing.
//
// Per frame the main loop calls ButtonsResetInput, UpdateScreenGeometry and
// ResetFrameUiState before the root screen's frame callback, and
// DrawButtonsAndMessages after it, inside the scene.

#include "ui/buttons.h"
#include "ui/colours.h"
#include "ui/dialogs.h"
#include "ui/messages.h"
#include "ui/rows.h"
#include "ui/screen.h"

#include <cstdint>

// The interface area of this frame. The ratios make corners square; a pixel
// is one pixel in interface units; the wide factor narrows text on wide
// windows.
struct InterfaceGeometry {
    float heightRatio = 1, widthRatio = 1;
    float pixelX = 0, pixelY = 0;
    float wideFactor = 1;
};
// Frame lifetime: UpdateScreenGeometry recomputes it every frame.
extern InterfaceGeometry UiGeometry;

// Top of the message lines: -1 each frame, -0.85 under a screen title.
extern float MessageAreaTop;

// From the window size in pixels and the view geometry's interface scale; a
// zero size gives ratios of 1 and pixel sizes of 0.
void UpdateScreenGeometry(int width, int height);
// Per-frame resets of the toolkit: the message-line start height.
void ResetFrameUiState();

// Expires message lines, then draws the button list and the message lines in
// two layers. Does nothing while the program is stopping.
void DrawButtonsAndMessages();

// Panels: nine-slice from the rounded panel textures. dim darkens a pressed
// button; styles 0 and 1 use the button alpha (the big alpha with bigAlpha),
// styles 2 and 3 are opaque.
void DrawPanel(const UiColour& colour, bool dim, float left, float top, float right, float bottom,
               int style, bool bigAlpha);
// DrawPanel with alpha blending on around it.
void DrawPanelBlended(const UiColour& colour, bool dim, float left, float top, float right,
                      float bottom, int style, bool bigAlpha);
// The panel of ButtonFadeLeft: it fades out over 0.1 to the left of left.
void DrawFadePanel(const UiColour& colour, bool dim, float left, float top, float right,
                   float bottom, bool bigAlpha);
// An untextured rectangle; edges on the screen border reach one pixel past it.
void DrawRect(float left, float top, float right, float bottom, uint32_t argb);
// The dark tab behind a screen title in the top-left corner.
void DrawTitleTab(const char* text, float bottom);
// ARGB of a panel: each channel less 24 when dim; the button alpha when
// translucent, else opaque.
uint32_t PanelColour(bool dim, int red, int green, int blue, bool translucent);
// Draws the open screen-space batch and closes it.
void Draw2DFlush();

// Takes the translation code page from the loaded language.
void SetTranslationCodePage();
