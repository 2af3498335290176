#pragma once
// The main window and its procedure; the input records they fill are in
// core/base/input.h.
//
// Every window event goes through MainWindowProc on the main thread, from
// PumpWindowMessages in the main loop. Tests post events with
// platform::PostEvent and pump them the same way.

#include "core/base/input.h"

// Creates the window: without graphics a framed window at (64, 32) of 200 x 400
// shown at once; with graphics the window is placed by SetWindowMode. Returns 0
// on failure (the reason is in platform::LastWindowError).
int CreateMainWindow(bool noGraphics);
// Closes the window, when there is one, at the program's end.
void DestroyMainWindow();
// Framed at the "Window" rectangle when "Start Windowed" is 1, else borderless
// at (0, 0, WindowWidth, WindowHeight).
void SetWindowMode();
void CentreCursor();
void ClipCursorToWindow();
void ReleaseCursorClip();
void UpdateCursorClip();
void ToggleCursorClip();

void RequestQuit();
// reason 0: the user closed the program; other reasons are left for the entry
// screen. Does nothing once an exit was requested.
void RequestExit(int reason);
void RequestFullScreenMode(int modeIndex);
void RequestControllerReset();
void SelectInfoView(int n);
void SimulateKeyPress(bool ctrl, bool shift, bool alt, int key);
// A key an outside program sends: to the input screen (without graphics the
// host window) with the modifiers given, as a remote press (a command it
// sets off runs with a remote line's rights).
void RemoteKeyPress(int key, bool shift, bool ctrl);
bool CanAcceptFile();
// A file handed over by another instance: kind 1 or 2 a replay (name without
// extension, at most 63 characters), 3 a setup. Returns 1 taken, 3 refused
// while busy, 4 bad name, 0 otherwise.
int OnFileHandOver(int kind, const char* name);

// Handles one window event; returns 0.
int MainWindowProc(const platform::Event& event);

// The main loop's message pump, once per frame after presenting: clears the
// wheel key states, then, unless a quit was asked already, takes every waiting
// event in turn (each sets the redraw flag; Quit calls RequestQuit and is not
// dispatched; every other event goes to MainWindowProc). Returns the quit flag.
// The caller then restarts input methods when Input.inputLanguageChanged is
// set, and clears it.
bool PumpWindowMessages();
