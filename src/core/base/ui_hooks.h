#pragma once
// What the layers beneath the interface toolkit ask of it and of the text
// drawing, which sit above them: message lines and boxes, text measuring and
// the code pages. A null entry gives the plain behaviour noted beside it, so
// the simulation and the tools run with every entry empty.

#include "core/base/message_colours.h"

#include <cstdint>

struct Screen; // a screen of the interface toolkit, opaque here

struct UiHooks {
    // A message box on a screen with one text, or with a text and a detail
    // joined. Null: nothing is shown.
    void (*showMessage)(Screen* screen, const char* text) = nullptr;
    void (*showMessage2)(Screen* screen, const char* text, const char* detail) = nullptr;
    // A message line in a colour of the message palette (MessageColour).
    // Null: nothing is shown.
    void (*message)(const char* text, int colour) = nullptr;
    // A line on the race display's information line while it shows one, else
    // a message line. Null: a message line.
    void (*infoLine)(const char* text, int colour) = nullptr;
    // A message line in the error colour with the error sound. Null: nothing
    // is shown.
    void (*messageError)(const char* text) = nullptr;
    // A message line in the information colour with the system message sound.
    // Null: nothing is shown.
    void (*notice)(const char* text) = nullptr;
    // A message line whose text is not in the current language (a network
    // debug line, a text from another program): drawn in code page 0. Null:
    // nothing is shown.
    void (*messageRemote)(const char* text, int colour) = nullptr;
    // Width of a text in interface units at a size, in a code page, with the
    // global width scale taken as 1.0. Null: every text measures 0 wide.
    float (*measureText)(const char* text, float size, int codePage) = nullptr;
    // Whether a byte leads a double-byte character in a code page. Null: no
    // code page has lead bytes.
    bool (*isLeadByte)(int codePage, uint8_t byte) = nullptr;
    // A plain label (button type 13, value 0, param 0, param2 1) from (left, top)
    // to (right, bottom); inCodePage draws the text in its own code page (the
    // toolkit's ButtonAddText) rather than the translation code page (ButtonAdd).
    // Null: nothing is added. Filled by the help screen that shows text pages
    // (the front end's help screen).
    void (*addLabel)(float left, float top, float right, float bottom, const char* text,
                     uint32_t colour, bool inCodePage) = nullptr;
    // Whether the character set's code page of that Windows number has no
    // font on this computer. Null: every code page has one.
    bool (*codePageWithoutFont)(int number) = nullptr;
    // The letter of the text escape that selects the character set's code page
    // of that Windows number (the last record with it) when that is one of the
    // code pages 1..9; 0 for code page 0, a later one or an unknown number.
    // Null: every number gives 0.
    char (*codePageLetter)(int number) = nullptr;
};

// Program lifetime. The messages, boxes and code page questions are filled at
// start-up (core/program/services.cpp); measureText and isLeadByte while the
// character set is loaded (ui/charset.cpp); addLabel when the help screen
// first opens (screens/help_screen.cpp).
extern UiHooks Ui;

// The index (0..9) of the code page of the current language's texts; kept by
// the character set when the language changes.
// Program lifetime: kept by the character set whenever the language changes.
extern int TranslationCodePage;

// Message lines for the layers beneath the toolkit and beside it (core base,
// the model formats, sound, render, the world, vehicle, race and net): they
// never include the toolkit's headers.
inline void UiMessage(const char* text, int colour) {
    if (Ui.message) Ui.message(text, colour);
}
inline void UiInfoLine(const char* text, int colour) {
    if (Ui.infoLine)
        Ui.infoLine(text, colour);
    else
        UiMessage(text, colour);
}
inline void UiMessageError(const char* text) {
    if (Ui.messageError) Ui.messageError(text);
}
inline void UiNotice(const char* text) {
    if (Ui.notice) Ui.notice(text);
}
inline void UiShowMessage(Screen* screen, const char* text) {
    if (Ui.showMessage) Ui.showMessage(screen, text);
}
// A formatted message line; the text is cut to fit the line.
void UiMessageF(int colour, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A formatted network debug line (in code page 0), only while the network
// debug option (NetworkDebug, core/base/game_state.h) is on.
void UiNetworkDebugF(int colour, const char* format, ...) __attribute__((format(printf, 2, 3)));
