#pragma once
// The race session: game state and the race display's modes.

extern int GameMode;                  ///< 1 no game, 2 live game, 3 replay playback
extern int MultiplayerReplayPlayback; ///< set while a multiplayer replay plays
extern int InfoView;                  ///< 0 off, 1..4
extern int InfoInterfaceShown;        ///< the race display's interface is shown
extern int InfoSubState;
extern int InCarSetupSelection; ///< selected item of the in-car setup panel, 0 none

int InLayoutEditor();
int SessionAcceptsFile();
// Shows the text on the race display's information line, else as a message line.
void InfoLineMessage(const char* text, int colour);
// Starts the head tracker's data when a game runs and tracking is not running.
void StartTrackIR();
