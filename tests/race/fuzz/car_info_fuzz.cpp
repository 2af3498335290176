// Feeds game packet 5 bodies of any content into a player slot, as a peer
// might send them: the slot takes a car info only with a known car name and a
// colour name that can be part of a file name.
//
// Input: the packet's bytes (missing bytes are 0, extra bytes ignored).

#include "race/car_choice.h"
#include "race/race_record.h"

#include <algorithm>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t packet[CarInfoPacketSize] = {};
    std::memcpy(packet, data, std::min(size, sizeof packet));
    RaceEntry slot;
    if (UnpackPlayerCarInfo(slot, packet, sizeof packet)) {
        if (slot.carInfo.carName[sizeof slot.carInfo.carName - 1] != 0) __builtin_trap();
        if (!ColourNameSafe(reinterpret_cast<const char*>(slot.carInfo.colour), 16) &&
            slot.carInfo.colour[0] != 0)
            __builtin_trap();
    }
    return 0;
}
