// libFuzzer target for the setup reader: a setup file, header included (the
// magic is not checked; a version above the known one is refused as the file
// open does). What is read must come out of validation within its ranges.

#include "core/base/tagged_stream.h"
#include "vehicle/car_setup.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    TaggedStream s;
    int version = 0;
    if (!OpenTaggedMemory(s, input, size, version) || version > SetupFileVersion) return 0;
    CarSetup setup{};
    if (!ReadCarSetup(setup, s, version)) return 0;
    CarSetup again = setup;
    ValidateCarSetup(again);
    if (CompareCarSetups(setup, again)) abort(); // validation is idempotent on a read setup
    return 0;
}
