// libFuzzer target for the readers of untrusted data: the tagged stream in
// every reading mode, the pair list and stored fixed-point forms read through
// it, and the conversions of texts that other players send.
//
// Input layout: byte 0 chooses the source (bits 0-1: 0 memory block, 1
// enciphered block, 2 file read into memory, 3 file read directly); the rest
// is the data. The operations are taken from the data read backwards, so the
// fuzzer steers both the values and the order of the reads.

#include "core/base/fixed_math.h"
#include "core/base/pair_list.h"
#include "core/base/tagged_stream.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

const uint8_t Key[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE,
                         0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};

void Operate(TaggedStream& s, uint8_t op) {
    uint8_t buffer[40];
    switch (op % 10) {
    case 0:
        ReadByte(s);
        break;
    case 1:
        ReadShort(s);
        break;
    case 2:
        ReadInt(s);
        break;
    case 3:
        ReadFloat(s);
        break;
    case 4:
        ReadFloatClamped(s, -1.0f, 1.0f);
        break;
    case 5:
        ReadBytes(s, buffer, op % 40);
        break;
    case 6:
        ReadBlock(s, buffer, op % 40);
        break;
    case 7: {
        PairList list;
        list.ReadPairList(s, 251);
        break;
    }
    case 8:
        ReadTransform(s);
        break;
    case 9:
        TaggedRemaining(s);
        break;
    }
}

void Texts(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    TranslationCodePage = size % 10;
    NameForMessage(text.c_str());
    NameForMessageEnd(text.c_str());
    char out[64];
    CopyWithoutColours(out, text.c_str(), sizeof out, int(size / 2));
    PrefixCodePage(out, sizeof out, int(size % 10));
    CopyWithoutQuotes(out, text.c_str(), sizeof out - 1);
    StripFileNameChars(text.data());
    ParseInt(text.c_str());
    ParseFloat(text.c_str());
}

// The scratch file of the file modes, removed when the fuzzer exits.
struct ScratchFile {
    std::string path = "/tmp/tvn_stream_fuzz_" + std::to_string(getpid()) + ".bin";
    ~ScratchFile() { unlink(path.c_str()); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size == 0) return 0;
    int source = input[0] & 3;
    size--;
    // An exact-size copy, so that the address sanitizer sees any read past it.
    std::unique_ptr<uint8_t[]> data(new uint8_t[size ? size : 1]);
    if (size) memcpy(data.get(), input + 1, size);

    TaggedStream s;
    int version = 0;
    static const ScratchFile scratch;
    const std::string& path = scratch.path;
    if (source == 0) {
        OpenTaggedMemory(s, data.get(), size, version);
    } else if (source == 1) {
        OpenEncipheredMemory(s, data.get(), size, Key);
    } else {
        FILE* f = fopen(path.c_str(), "wb");
        if (!f) return 0;
        fwrite(data.get(), 1, size, f);
        fclose(f);
        const char* magic = size >= 6 ? reinterpret_cast<const char*>(data.get()) : "TVNFUZ";
        char magicText[7] = {};
        memcpy(magicText, magic, 6);
        OpenTaggedFile(s, nullptr, path.c_str(), magicText, version, 251, source == 3);
    }
    for (size_t i = 0; i < size && i < 64; ++i) Operate(s, data[size - 1 - i]);
    CloseTagged(s);
    Texts(data.get(), size);
    return 0;
}
