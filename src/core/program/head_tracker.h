#pragma once
// Head tracking through the tracker vendor's optional client library, loaded at
// run time. Without the client the program runs unchanged.

#include <cstdint>

// The client's data record. The program reads status, frame signature and the
// six values; the rest belongs to the client.
struct HeadTrackerData {
    uint16_t status = 0;         ///< 0 good
    uint16_t frameSignature = 0; ///< changes with every new tracker frame
    uint32_t reserved = 0;
    float roll = 0, pitch = 0, yaw = 0; ///< yaw +-16383 is +-180 degrees
    float x = 0, y = 0, z = 0;
    float clientValues[16] = {};
};

enum HeadTrackerStates : int {
    HeadTrackerLoaded = 0,
    HeadTrackerNotInstalled = 1,
    HeadTrackerNotLoaded = 2
};

// Initially HeadTrackerNotLoaded; not installed is not retried during the run.
// Program lifetime: the head tracker's state.
extern int HeadTrackerState;

// The client is "<folder>NPClient.so", the folder taken from the environment
// variable TVN_NPCLIENT_LOCATION (at most 256 bytes). Returns 0 loaded and
// registered, 1 not installed, 2 present but unusable.
int HeadTrackerLoad();
void HeadTrackerUnload();
int HeadTrackerGetData(HeadTrackerData* record);
int HeadTrackerStart();
int HeadTrackerStop();

// On a controller reset: loads the client while it was not tried, logs the
// result and starts tracking when loaded.
void RetryHeadTracker();
