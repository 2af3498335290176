#pragma once
// The program's online session recording its multiplayer replay (the format
// and the recorder are mpr_replay.h). Session lifetime: recording begins
// when an online race's steps start ("MPR Auto Save" not 0) and ends with
// the game.

#include <cstdint>

void StartSessionMprRecording();
// The records of the session's traffic, stamped with the race step.
void StashSessionGamePacket(int connection, const uint8_t* packet, int length);
void StashSessionImmediatePacket(int connection, const uint8_t* packet, int length);
void StashSessionPosition(uint32_t raceStep, const uint8_t* packet);
// After each net frame: every frame before the race step is complete.
void FlushSessionMprFrames();
// The game ended: the recording is written as "temp_mpr", and saved under its
// automatic name unless the session was short or "MPR Auto Save" is not 2.
void StopSessionMprRecording(bool shortSession);
// Key 2's prompt and the host's save_mpr: the open recording ends here and
// is kept under name (or name_2 ...), the outcome shown. False when no
// recording was open or it could not be written or kept.
bool SaveSessionMprAs(const char* name);

// Playback. Session lifetime: OpenSessionMpr begins it, CloseSessionMpr ends
// it. The replay plays as a live race that this peer watches from a
// connection of its own: every car is moved by the recorded position
// packets and every race decision by the recorded game packets, handed to
// the handlers of live traffic at the race step they were recorded at.
struct MprHead;
// Reads "data\mpr\<name>.mpr" whole and makes it the current replay (its
// missing-skin list becomes the program's): 0, else 6 (it cannot be read),
// 7 (a later or obsolete replay) or 8 (damaged), the reason shown.
int OpenSessionMpr(const char* name);
const MprHead& SessionMprHead();
// The replay from its start: the session is cleared and set to play it, the
// state records give it their connections and the current race record its
// players, cars and settings. 0, else 6 (nothing open) or 8 ("Corrupted
// file"). The game's multiplayer replay hook (RaceNet.readMultiplayerReplay).
int ReadSessionMprState();
// The session's part of a game frame in playback: for every 10 ms of the game
// clock, the records of the race step's frame, the session logic and the
// step. At the end of the records the game plays the replay again. Returns
// the steps run.
int MprPlaybackFrame();
bool SessionMprPlaying();
void CloseSessionMpr();
