// libFuzzer target for the custom view reader: the input is a whole view file
// (header and body), loaded from disk as the program loads it and read from
// memory; every value read must lie in its range.
#include "core/base/tagged_stream.h"
#include "platform/files.h"
#include "render/custom_view.h"

#include <cstdio>
#include <cstdlib>

namespace {

void Check(bool ok) {
    if (!ok) abort();
}

void CheckRanges(const CustomView& v) {
    Check(v.drawMode <= 2);
    Check(v.customOffset[0] >= -2 && v.customOffset[0] <= 2);
    Check(v.customOffset[1] >= -3 && v.customOffset[1] <= 3);
    Check(v.customOffset[2] >= -0.6f && v.customOffset[2] <= 0.6f);
    Check(v.driverOffset[1] >= 0 && v.driverOffset[1] <= 0.2f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool made = platform::MakeDirectory("data") && platform::MakeDirectory("data\\views");
    (void)made;
    TaggedStream s;
    int version = 0;
    CustomView view;
    if (OpenTaggedBlock(s, data, size, kCustomViewMagic, version, kCustomViewVersion) &&
        ReadCustomViewBody(s, version, view))
        CheckRanges(view);
    CloseTagged(s);

    if (FILE* f = platform::OpenFile("data\\views\\fuz.cvw", "wb")) {
        fwrite(data, 1, size, f);
        fclose(f);
    }
    CarCustomView = CustomView{};
    SelectViewCar("FUZ");
    CheckRanges(CarCustomView);
    CarCustomView = CustomView{}; // nothing changed: nothing is written back
    return 0;
}
