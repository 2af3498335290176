#pragma once
// The screen framework. Every interactive page is a Screen; a concrete screen
// is a record that begins with these fields and adds its own state behind them.
//
// Frame protocol: the main loop empties the button list, calls the root
// screen's frame callback and keeps what it returns as the next root (null ends
// the program). Every frame callback has this shape:
//   if (!screen->alive) { undo, release, return nullptr; }
//   RunScreenChild(screen);
//   if (ScreenPoll(screen)) return screen;   // a child is open or drawing is skipped
//   ... update state, add this frame's buttons ...
//   return screen;                           // or a screen that replaces it
// A child therefore runs inside its parent's frame callback. Key and mouse
// events between frames go to the input screen only (core/program/window.h).

#include <cstdint>

struct MouseEvent;
struct Screen;

using ScreenFrameFn = Screen* (*)(Screen* screen);
using ScreenKeyFn = void (*)(Screen* screen, int key);
using ScreenMouseFn = int (*)(Screen* screen, MouseEvent* event);

struct Screen {
    Screen* parent = nullptr;      ///< the screen that opened this one; null for the root
    Screen* child = nullptr;       ///< sub-screen or dialog open over this one
    uint8_t alive = 0;             ///< 1 from InitScreen until CloseScreen
    uint8_t modal = 0;             ///< 1: receives key-down codes; 0: typed characters
    const char* name = nullptr;    ///< background picture name; null keeps the current one
    ScreenFrameFn frame = nullptr; ///< once per frame; returns the screen to run next
    ScreenKeyFn key = nullptr;
    ScreenMouseFn mouse = nullptr;
};

// Where the message lines are drawn relative to the buttons: 0 normal, 1 an
// in-race menu is shown, 2 a dialog is open (a dialog saves the mode when it
// opens and restores it when it closes).
// Program lifetime: set by screens that draw message lines themselves.
extern int MessageLayerMode;

// Fills the common part; modal is forced to 0 without graphics. Called while a
// key-down code is delivered, a non-modal screen swallows the character of the
// same key press. Does not make the screen the input screen (ShowScreen does).
Screen* InitScreen(Screen* screen, Screen* parent, ScreenFrameFn frame, ScreenKeyFn key,
                   ScreenMouseFn mouse, const char* name, int modal);
// Ends a replay bar drag, then stores a non-null child. Returns child.
Screen* SetScreenChild(Screen* screen, Screen* child);
// Runs the child's frame callback and keeps what it returns as the child.
void RunScreenChild(Screen* screen);
// Gives the input back to the parent and marks the screen dead; its own frame
// callback tears it down on its next call.
void CloseScreen(Screen* screen);
// Drops the child, leaves typing mode and makes the screen the input screen.
void ActivateScreen(Screen* screen);
// Makes the screen (null: none) the input screen and shows its background.
void ShowScreen(Screen* screen);
// 1 when the screen has a child; otherwise closes the screen once an exit was
// requested and returns whether drawing is skipped this frame.
int ScreenPoll(Screen* screen);
// Standard keys: Enter, Esc, Q and X close; H toggles the message history;
// Shift+N toggles sound; T and '/' open the chat line; others go to the game.
void ScreenDefaultKey(Screen* screen, int key);
// The default mouse callback: the event goes to the button list.
int ScreenDefaultMouse(Screen* screen, MouseEvent* event);
