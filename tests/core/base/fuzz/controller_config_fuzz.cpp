// libFuzzer target for the controller configuration file reader. The input is
// a whole file. A file that reads must write back to a file that reads to the
// same assignments.

#include "core/base/controls.h"

#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    // An exact-size copy, so that the address sanitizer sees any read past it.
    std::unique_ptr<uint8_t[]> data(new uint8_t[size ? size : 1]);
    if (size) memcpy(data.get(), input, size);
    ControllerConfig first{};
    if (!ReadControllerConfig(data.get(), size, first)) return 0;
    for (const ControlAssignment& f : first.functions)
        if (f.button >= AssignableButtonCount || f.key >= AssignableKeyCount) abort();
    for (const AxisAssignment& a : first.axes)
        if (a.axis < AxisMouseX || a.axis >= AxisRecordCount || a.invert < 0 || a.invert > 1)
            abort();
    std::vector<uint8_t> file;
    WriteControllerConfig(first, file);
    ControllerConfig second{};
    if (!ReadControllerConfig(file.data(), file.size(), second)) abort();
    if (memcmp(first.functions, second.functions, sizeof first.functions) != 0 ||
        memcmp(first.axes, second.axes, sizeof first.axes) != 0 ||
        first.pedalMode != second.pedalMode)
        abort();
    return 0;
}
