/*
 * Opens the tracker's client library at run time, binds its entry points into one shared table and
 * registers the main window with it. RetryHeadTracker drives the loading and keeps the result in
 * HeadTrackerState, which decides whether a later call tries again. The start, stop and data calls
 * reach the client only after a successful load.
 */
#include "core/program/head_tracker.h"

#include "core/base/log.h"
#include "core/program/window.h"
#include "platform/library.h"
#include "platform/native_window.h"
#include "race/race.h"

#include <cstdlib>
#include <cstring>
#include <string>

int HeadTrackerState = HeadTrackerNotLoaded;

namespace {

// The program's identifier registered with the tracker's vendor.
constexpr uint16_t ProfileId = 2101;
constexpr int DataMask = 6;
constexpr const char* LocationVariable = "TVN_NPCLIENT_LOCATION";
constexpr const char* ClientName = "NPClient.so";

using NoArgs = int (*)();
using WindowArg = int (*)(uintptr_t);
using U16Arg = int (*)(uint16_t);
using U16Out = int (*)(uint16_t*);
using DataOut = int (*)(HeadTrackerData*);

// Once loading has ended the table is either empty or fully bound, so a non-null library is enough
// to know that the pointers can be called.
struct Client {
    platform::Library* library = nullptr;
    WindowArg registerWindowHandle = nullptr;
    NoArgs unregisterWindowHandle = nullptr;
    U16Arg registerProgramProfileId = nullptr;
    U16Out queryVersion = nullptr;
    U16Arg requestData = nullptr;
    DataOut getData = nullptr;
    NoArgs startCursor = nullptr, stopCursor = nullptr, reCenter = nullptr;
    NoArgs startDataTransmission = nullptr, stopDataTransmission = nullptr;
};

Client client;

template <typename F> bool Bind(F& f, const char* name) {
    f = reinterpret_cast<F>(platform::LibrarySymbol(client.library, name));
    return f != nullptr;
}

// Every entry point is required, also those the program never calls.
bool BindAll() {
    // The single & runs every Bind even after one has failed; the result is true only when all
    // symbols were found.
    return Bind(client.registerWindowHandle, "NP_RegisterWindowHandle") &
           Bind(client.unregisterWindowHandle, "NP_UnregisterWindowHandle") &
           Bind(client.registerProgramProfileId, "NP_RegisterProgramProfileID") &
           Bind(client.queryVersion, "NP_QueryVersion") &
           Bind(client.requestData, "NP_RequestData") & Bind(client.getData, "NP_GetData") &
           Bind(client.startCursor, "NP_StartCursor") & Bind(client.stopCursor, "NP_StopCursor") &
           Bind(client.reCenter, "NP_ReCenter") &
           Bind(client.startDataTransmission, "NP_StartDataTransmission") &
           Bind(client.stopDataTransmission, "NP_StopDataTransmission");
}

bool Register() {
    uint16_t version = 0;
    return client.registerWindowHandle(platform::NativeWindowId(MainWindow)) == 0 &&
           client.queryVersion(&version) == 0 && client.requestData(DataMask) == 0 &&
           client.registerProgramProfileId(ProfileId) == 0;
}

void FreeClient() {
    platform::CloseLibrary(client.library);
    // The bound pointers lead into the closed library, so they are cleared together with it.
    client = Client{};
}

} // namespace

int HeadTrackerLoad() {
    const char* folder = std::getenv(LocationVariable);
    // The terminator counts: 255 characters pass, 256 return 1.
    if (!folder || std::strlen(folder) + 1 > 256) return 1;
    // No separator is added, so "/opt/np/" works and "/opt/np" does not.
    client.library = platform::OpenLibrary(std::string(folder) + ClientName);
    if (!client.library) return 1;
    if (!BindAll() || !Register()) {
        FreeClient();
        return 2;
    }
    return 0;
}

void HeadTrackerUnload() {
    if (!client.library) return;
    // Has to precede FreeClient, which clears this pointer.
    client.unregisterWindowHandle();
    FreeClient();
    HeadTrackerState = HeadTrackerNotLoaded;
}

// Without a loaded client every call fails with -1.
int HeadTrackerGetData(HeadTrackerData* record) {
    return client.library ? client.getData(record) : -1;
}
int HeadTrackerStart() {
    return client.library ? client.startDataTransmission() : -1;
}
int HeadTrackerStop() {
    return client.library ? client.stopDataTransmission() : -1;
}

void RetryHeadTracker() {
    if (HeadTrackerState != HeadTrackerNotLoaded) return;
    // The return code doubles as the state: 1 ends the retries, while 2, a client found but not
    // bound or registered, equals HeadTrackerNotLoaded and is tried again at the next call.
    HeadTrackerState = HeadTrackerLoad();
    if (HeadTrackerState == HeadTrackerLoaded) {
        LogLine("TrackIR initialised");
        StartTrackIR();
    } else if (HeadTrackerState == HeadTrackerNotLoaded) {
        LogLine("TrackIR not initialised");
    }
}
