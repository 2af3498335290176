#pragma once
// Screenshots of the frame just drawn: BMP files in "data\shots". The main
// loop calls SaveScreenshot after the scene has ended and before presenting,
// when Timing.screenshotRequest is set and the frame was not skipped.

#include <cstdint>

// A screenshot an outside program asked for, carried out by the next
// screenshot; client 8 or more: none pending. Program lifetime: the request is
// cleared when its reply goes out.
struct TelvexShotRequest {
    int client = 8;
    char name[64] =
        {}; ///< the file name asked for, "" for an automatic name; the name used afterwards
};
extern TelvexShotRequest TelvexScreenshot;

// Saves the back buffer as "data\shots\tvn_<8-digit counter>.bmp" (the counter
// is "Next Shot"), or under the name an outside program asked for.
void SaveScreenshot();
// 0 saved, else a negative value (with a message line).
int SaveBackBuffer(const char* path);
// 38 / n above 38 rows, else 1: the options screens scale list rows by it.
float ListScaleFactor(int n);
