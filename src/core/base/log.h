#pragma once
// The debug log: one time-stamped line per event, opened and closed for every
// line so that each line is on disk at once. Also the fatal error box and the
// program's version text.

#include <string>

// "0.5Z19", built by FormatVersionText.
// Program lifetime: formatted once at start-up.
extern char VersionText[16];

void FormatVersionText();

// Deletes the log file and turns on logging of error boxes.
void ClearDebugLog();
// Writes "TVN : <version>".
void LogVersion();
// Appends one line to "deb.log", and to the second log while one is set: a
// 16-character date-time stamp, then the text without colour codes and code
// page escapes, cut to 127 characters. A log that cannot be opened loses the
// line silently.
void LogLine(const char* text);
void LogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A message line shown to the user: logged only to the second log.
void LogMessageLine(const char* text);

// The second log name (at most 31 characters); empty for none. While it is
// set, it receives every log line and the message lines too.
void SetSecondLogName(const char* name);
const char* SecondLogName();
// Deletes the file, makes it the second log and begins it with the version
// line.
void StartSecondLog(const char* name);
// Whether a file may become the second log, which deletes it first: only a
// name that holds no file yet, or a log that this program started (its first
// line is the version line), so that no other file is lost.
bool CanStartLogFile(const char* path);

// Logs the text when logging is on, then shows a modal error box without a
// caption.
void ShowErrorBox(const char* text);
// A warning box with a caption, as start-up shows for installation problems;
// logged like ShowErrorBox.
void ShowWarningBox(const char* text, const char* caption);
