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
