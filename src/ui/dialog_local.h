#pragma once
// Shared between the files of the dialogs.

#include "ui/dialogs.h"

#include <cstddef>
#include <cstdint>

// The format with its first "%s" replaced by the name (no other conversion is
// read); false when there is no "%s" or the result does not fit.
bool ApplyPathFormat(const char* format, const char* name, char* out, size_t size);

// Text entry dialog.
void RefreshEntryFiles();
void ScrollEntryToText();
// value 0 cancels; any other value confirms (the OK button's value is the
// dialog's value + 1, and the result receives value - 1).
void TextEntryCommit(intptr_t value);
// 9 sort by name, 10 by date, 11 rename, 12 delete, -1 the code page chooser,
// -2 the character table, 0..8 the typing colour.
void TextEntryAction(int value);
// A click on a list row: takes its name, or confirms when it is the text.
void TextEntryListPick(int entry);
// The dialog's buttons for this frame.
void AddTextEntryPanel();
// "Select default code page" over the dialog.
void OpenCodePageChooser(Screen* screen);
