// libFuzzer target for the engine file reader, whole and parameters only.
//
// Input layout: byte 0 bit 0 chooses parameters only; the rest is an engine
// file, header included; the magic is not checked, a version above the known
// one is refused as the file open does.

#include "core/base/tagged_stream.h"
#include "vehicle/engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size == 0) return 0;
    TaggedStream s;
    int version = 0;
    if (!OpenTaggedMemory(s, input + 1, size - 1, version) || version > EngineFileVersion) return 0;
    EngineModel engine;
    ReadEngine(engine, s, version, input[0] & 1);
    return 0;
}
