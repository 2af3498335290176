// The per-frame drawing of the interface: button list and message lines in two
// layers, and the geometry of the interface area.
#include "core/base/config.h"
#include "core/base/input.h"
#include "platform/render_states.h"
#include "render/frame.h"
#include "render/state_cache.h"
#include "render/view.h"
#include "ui/draw_local.h"
#include "ui/draw_text.h"
#include "ui/text.h"
#include "ui/ui.h"

#include <algorithm>
#include <cmath>

InterfaceGeometry UiGeometry;
float MessageAreaTop = -1;

// Every value derives from the pixel size after the view's interface scale. At 1920 by 1080 with
// both scales 1, heightRatio is 0.5625, pixelX is 2 / 1920 because the interface spans -1 to 1,
// and wideFactor is sqrt(1.333 / 1.778), about 0.866.
void UpdateScreenGeometry(int width, int height) {
    InterfaceGeometry& g = UiGeometry;
    g = InterfaceGeometry{}; // a zero size: ratios and factor 1, pixel sizes 0
    if (width != 0 && height != 0) {
        float w = float(width) * View.interfaceScaleX, h = float(height) * View.interfaceScaleY;
        g.heightRatio = h / w;
        g.widthRatio = w / h;
        g.pixelX = 2 / w;
        g.pixelY = 2 / h;
        g.wideFactor = std::min(std::sqrt(1.333f / (w / h)), 1.0f);
    }
    // Copied on the zero-size path too, so these do not keep the values of an earlier size.
    Frame.pixelX = FramePixelX = g.pixelX;
    Frame.pixelY = FramePixelY = g.pixelY;
    TextWidthScale = g.wideFactor;
}

void ResetFrameUiState() {
    MessageAreaTop = -1;
    // The "Drop shadows" choice of the display options (a bit of "Screen Flags").
    constexpr int DropShadows = 0x4000;
    TextShadowOption = (Config.screenFlags & DropShadows) != 0;
}

namespace {

// Both message layers walk the lines through here, so a background and its text get the same y. A
// skipped line takes no room: with a top of -1, a size of 0.05 and the second line hidden, the
// first and third land at -1 and -0.95.
template <typename Fn> void ForEachShownLine(Fn fn) {
    float y = MessageAreaTop;
    auto bank = [&](const MessageLine* lines) {
        for (int i = 0; i < kMessageLines; ++i) {
            const MessageLine& l = lines[i];
            if (!l.text[0] || (l.flags & 1)) continue;
            fn(l, y);
            y += Config.messageSize;
        }
    };
    if (MessageHistoryShown) bank(Messages.history);
    bank(Messages.current);
}

} // namespace

void DrawMessageBackgrounds() {
    float L = Config.messageSize;
    uint32_t alpha = MessageLayerMode == 1 ? 0x40000000u : 0x60000000u;
    ForEachShownLine([&](const MessageLine& l, float y) {
        float width = MeasureText(l.text, L / 2, l.codePage);
        // The text starts 0.1 L in from the edge, so 0.2 L leaves the same margin on its right.
        DrawRect(-1, y, -1 + L * 0.2f + width, y + L, alpha);
    });
}

void DrawMessageTexts() {
    float L = Config.messageSize;
    uint32_t alpha = MessageLayerMode == 1 ? 0xA0u : 0xFFu;
    ForEachShownLine([&](const MessageLine& l, float y) {
        const UiColour& c = l.colour ? *l.colour : *PaletteColour(7);
        uint32_t colour = Argb(c, alpha);
        DrawText(l.text, -1 + L * 0.1f, y, L / 2, L, 0, colour, colour, -1, l.codePage);
    });
}

void DrawButtonsAndMessages() {
    if (Input.exitState != ExitRunning) return;
    MessagesExpire();
    int mode = CurrentScreenMode();
    bool scene = mode != 0 && mode != 1;
    SetRenderStateCached(rs::kAlphaBlendEnable, 1);
    // The mark splits the queued texts: those before it go out in the first glyph pass, the rest
    // in the second. Each Draw2DFlush puts a layer's panels out before its glyphs, and the layer
    // handled second ends up on top: messages in mode 0, buttons otherwise.
    if (MessageLayerMode == 0) {
        DrawButtonTexts(scene);
        MarkTextQueue();
        DrawMessageTexts();
        DrawButtonBackgrounds(scene);
        Draw2DFlush();
        FlushGlyphsFirstPass();
        DrawMessageBackgrounds();
        Draw2DFlush();
        FlushGlyphsSecondPass();
    } else {
        DrawMessageTexts();
        MarkTextQueue();
        DrawButtonTexts(scene);
        DrawMessageBackgrounds();
        Draw2DFlush();
        FlushGlyphsFirstPass();
        DrawButtonBackgrounds(scene);
        Draw2DFlush();
        FlushGlyphsSecondPass();
    }
    SetRenderStateCached(rs::kAlphaBlendEnable, 0);
}
