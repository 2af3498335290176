#pragma once
// The toolkit's dialogs as the buttons and the standard keys open them: the
// text entry (also the chat line and the value entry of sliders) and the
// message box. Each refuses to open while the calling screen has a child.

#include <cstdint>

struct Screen;

// Result of a text entry: (the screen, the entered text, the value given).
using TextEntryResult = void (*)(Screen* screen, const char* text, intptr_t value);

// Opens the text entry dialog over the screen; returns the dialog, the screen
// itself when it already has a child, or null without graphics.
Screen* OpenTextEntry(Screen* screen, TextEntryResult result, const char* prompt, int maxLength,
                      intptr_t value, const char* initialText, int protectedLength, int kind,
                      const char* pathFormat);
// The editor of a text field: the entered text is copied into the buffer.
Screen* OpenTextEntryForButton(Screen* screen, int maxLength, char* buffer, const char* prompt,
                               int kind);
// The chat and command line, with an optional protected start ("/").
void OpenChatEntry(Screen* screen, const char* initialText);
// A message box over the screen; a message line when there is no screen or it
// has a child.
void ShowMessage(Screen* screen, const char* text);
