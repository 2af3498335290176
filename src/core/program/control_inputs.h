#pragma once
// The controller configuration at work (see core/base/controls.h for the
// assignments themselves).
//
// Call order: DefaultControlAssignments at start-up, LoadControllerConfig once
// the controllers are first opened, PollControllerInputs once a frame,
// SaveControllerConfig when the controls screens are left and at shut-down.

struct AnalogueControlValues;

// The file of the one attached controller model ("data\misc\<model>.con"), or
// "DEFAULT" with none or several; remembered for saving. Without a readable
// file one attached controller gets the defaults of its kind.
void LoadControllerConfig();
// Writes the file whole under the remembered path; nothing before a load.
void SaveControllerConfig();
// Polls the controllers, presses Ctrl or Alt function keys for their buttons
// once per press, and refreshes AnalogueControls. Does nothing while the
// controllers are released or not reporting yet.
void PollControllerInputs();
// Counts every Ctrl and Alt function-key button as held, so that a button
// just assigned does not send its message until it is pressed again.
void HoldFunctionKeyButtons();
// The analogue values from the current axis readings.
void ReadAnalogueControls(AnalogueControlValues& out);
// 1 when the function's button is down or, with allowKeys, its key; else 0.
int ControlPressed(int function, int allowKeys);
// As ControlPressed, and also 1 when, with allowKeys, the function's key went
// down since the key hits were last cleared (a tap between two race steps).
int ControlHit(int function, int allowKeys);
// The key is assigned to one of the driving functions (steering to the
// seventh gear) of the keyboard set.
bool KeyDrivesCar(int key);
