#pragma once
// Handing a replay, setup or layout file given on the command line to this
// program, or to a copy of it that is already running.

// Replies of the running copy to a hand-over.
enum HandOverReply {
    kHandOverIgnored = 0,
    kHandOverAccepted = 1, ///< it will open the replay
    kHandOverBusy = 2,     ///< 2 and 3: not in the entry screen
    kHandOverNotNow = 3,
    kHandOverBadName = 4, ///< the name could not be taken
};

// True when another copy of the program runs in the working folder (the
// program folder).
bool OtherInstanceRunning();

// What OpenFileFromCommandLine leaves the program to do.
enum HandOverOutcome {
    kHandOverFailed = -1, ///< end now with a non-zero exit code; the error was shown
    kHandOverDone = 0,    ///< end now: the file was handed over, or the user chose to stop
    kHandOverGoOn = 1,    ///< start up
};

// Handles a command line naming a file: reads the file (a relative name is
// taken from the working folder at the call), makes programFolder (may be "")
// the working folder, copies the file into its data folder and, for a replay,
// sets HandOverKind and HandOverName or hands it to the other copy when one
// runs. A command line beginning with "/" names a file only when that file
// exists (an absolute path); otherwise it holds options. Any command line
// that names no file with a hand-over extension returns kHandOverGoOn and
// changes nothing.
int OpenFileFromCommandLine(const char* commandLine, const char* programFolder);

// A handed-over name is a plain file name of 1..63 characters: no path
// separator, no drive letter (':') and no "..".
bool IsPlainHandOverName(const char* name);

// The receiving side. Start listening once the data folder is known to be
// writable; poll once per frame; stop at shut-down. receive(kind, name) is
// called for every hand-over whose name is plain (a replay's) or empty (a
// setup's or layout's) and gives the reply; any other name is answered with
// kHandOverBadName without calling it.
bool StartHandOverListener();
void PollHandOver(int (*receive)(int kind, const char* name));
void StopHandOverListener();
