#pragma once
// Typed commands and scripts. A line that begins with "/" is a command, any
// other line is chat. The function-key messages are in core/base/small_files.h.
//
// Every line carries its origin. Commands that reach files, programs or
// sockets (run, log, exec, wait, loadkb, savekb, setup, colour, player,
// telvex, spr, mpr) do nothing for a remote line, and every name that becomes
// part of a path is refused when it holds a path separator, drive colon or
// "..". A remote line keeps its origin through everything it sets off: a line
// it says, and any command that a key press it simulates sends
// (KeyPressOrigin), so it cannot set a function-key text and then trigger it
// as a local line.

#include "core/base/command_origin.h"

#include <cstddef>
#include <cstdint>

constexpr int kCommandErrorSize = 96; ///< at most 95 characters
constexpr int kMaxScriptDepth = 16;
constexpr uint32_t kScriptFileLimit = 2048; ///< bytes
constexpr int kScriptLineLimit = 95;        ///< characters, the slash included

// Program lifetime: the quiet error text, the nesting of scripts and the two
// flood-guard times (never reset).
struct CommandState {
    char errorText[kCommandErrorSize] = {};
    int scriptDepth = 0; ///< 0..16
    uint32_t lastLimited = 0;
    uint32_t lastGuestLine = 0;
};
extern CommandState Commands;
// The millisecond clock of the guards. Program lifetime: filled with the
// platform timer at start-up; tests set their own. Null: always 0.
extern uint32_t (*CommandClock)();
// The origin of the key press that SimulateKeyPress is running; OriginLocal at
// every other time (program lifetime, set and restored around the press).
extern int KeyPressOrigin;

// Runs one line as the user typed it: a slash command or chat. quiet = 1 for
// scripts and "say": errors go to Commands.errorText and the line is not
// recorded.
void ClientCommand(const char* text, int quiet, int origin);
// Runs "data\script\<name>.tvn" line by line; a missing file does nothing.
void RunScript(const char* name, int origin);

// quiet: the text becomes the error text; else an error-coloured message line.
void ReportCommandError(const char* text, int quiet);
// 1 when the argument is not empty, else reports "This command needs a
// parameter" and gives 0.
int RequireArgument(const char* argument, int quiet);
// Copies the word that begins one character after text up to a blank, '=' or
// the end (at most size - 1 characters) into word, skips the separator and any
// blanks after it and returns the rest.
const char* NextCommandWord(int size, char* word, const char* text);
// 0, or 41 when there is no word: the first word as a decimal number, the rest
// copied (restSize bytes).
int ParseIntArg(const char* text, int& number, char* rest, int restSize);
// 0; 41 without a word; 47 when the word has more than one character. code is
// the character in upper case; the rest is copied (16 bytes).
int ParseCharArg(const char* text, int& code, char* rest);

// 1 (and the time noted) when more than 500 ms passed since the last accepted
// call, else the invalid-key beep and 0.
int CommandFloodGuard();
// 1 at once on a host or alone; on a guest the 500 ms rule with its own time.
int GuestCommandGuard();
// 1 when the line may be sent now. exempt: plain chat is not limited.
int ChatFloodGuard(const char* text, int exempt);
// m 1, find 2, w 3, ws 4, i 5, any other 0.
int CommandClass(const char* word);
// qual 1, laps 2, hours 3, wind 4, any other 0.
int HostSettingClass(const char* word);
// The key code of a key name (F1..F12, up, down, ...), 0 when unknown.
int KeyCodeOf(const char* name);
// The display name of a control's key code.
void KeyNameOf(int code, char* out, size_t size);

// The command words; 1 when the word was taken (commands.cpp runs the rest as
// chat or for the host when none is).
int RunCommandWord(const char* word, const char* rest, int quiet, int origin);
