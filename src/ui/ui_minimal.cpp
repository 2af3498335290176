// Least behaviour of what the toolkit needs from areas still to come: the text
// drawing and character set, the message palette, the panel textures and the
// dialogs.
#include "core/command_line.h"
#include "ui/dialogs.h"
#include "ui/draw_text.h"
#include "ui/ui.h"

#include <cstring>

void UpdateBlinkingColours(bool) {}
void SetTranslationCodePage() {}
void SetColourPacker(int, int) {}

// Until the character set exists every character measures 0.8 of the size.
float TextWidthScale = 1;
float TextShift = 0;
float MeasureText(const char* text, float size, int) {
    return text ? float(std::strlen(text)) * size * 0.8f : 0.0f;
}
float DrawText(const char* text, float x, float, float size, float, int, uint32_t, uint32_t, int,
               int codePage) {
    return x + MeasureText(text, size, codePage);
}
void QueueGlyph(int, float, float, float, float, int, uint32_t, uint32_t) {}
void MarkTextQueue() {}
void FlushGlyphsFirstPass() {}
void FlushGlyphsSecondPass() {}
int KeyboardCodePageNow() {
    return 0;
}

const UiColour* PaletteColour(int index) {
    static const UiColour palette[24] = {
        {0, 0, 0},       {255, 0, 0},     {0, 255, 0},     {255, 255, 0},   {0, 0, 255},
        {255, 0, 255},   {0, 255, 255},   {255, 255, 255}, {148, 148, 148}, {250, 140, 120},
        {160, 255, 160}, {255, 255, 160}, {160, 160, 255}, {250, 160, 250}, {160, 250, 250},
        {255, 160, 60},  {255, 210, 160}, {255, 200, 80},  {200, 200, 200}, {32, 32, 32},
        {16, 16, 16},    {230, 110, 90},  {100, 220, 60},  {120, 150, 220}};
    return &palette[index < 0 ? 0 : index > 23 ? 23 : index];
}

Material* PanelMaterial(const char*) {
    return nullptr;
}

// Until the dialogs exist, messages become message lines and entries do not
// open.
Screen* OpenTextEntry(Screen* screen, TextEntryResult, const char*, int, intptr_t, const char*, int,
                      int, const char*) {
    if (!StartMode.graphics) return nullptr;
    return screen;
}
Screen* OpenTextEntryForButton(Screen* screen, int maxLength, char* buffer, const char* prompt,
                               int kind) {
    return OpenTextEntry(screen, nullptr, prompt, maxLength, maxLength, buffer, 0, kind, nullptr);
}
void OpenChatEntry(Screen*, const char*) {}
void ShowMessage(Screen*, const char* text) {
    MessageAdd(text, 9);
}
