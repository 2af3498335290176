#pragma once
// The interface toolkit: screens, message lines and the character set, as far
// as the window code uses them.

struct MouseEvent;

// The common part of every screen.
struct Screen {
    Screen* parent = nullptr;
    Screen* child = nullptr;
    unsigned char alive = 0;
    unsigned char modal = 0;    ///< 1: receives key-down codes; 0: typed characters
    const char* name = nullptr; ///< background picture; null keeps the current one
    Screen* (*frame)(Screen*) = nullptr;
    void (*key)(Screen*, int key) = nullptr;
    int (*mouse)(Screen*, MouseEvent*) = nullptr;
};

// Ends a value drag on a key press; true when the key was taken for that.
bool CancelValueDrag();
void MessagesClear();
void MessageAdd(const char* text, int colour);
void MessageAddF(const char* format, int value, int colour);
// Takes the translation code page from the loaded language.
void SetTranslationCodePage();
