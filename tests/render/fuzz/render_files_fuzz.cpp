// libFuzzer target for the image and 3D object readers: ".raw" textures with
// and without their alpha companion (and the DDS cache they write and read),
// DDS skins, JPEG pictures and their grey ".jbw" form, loaded through the
// texture loader onto a recording render device; and 3D object records read
// from memory.
//
// Input layout: byte 0 chooses the reader (modulo 8); byte 1 shapes the case
// (an alpha suffix, where the colour and alpha files split); the rest is the
// file. Files are written into the working folder, which the fuzz test makes
// fresh for every run.

#include "core/base/config.h"
#include "core/base/tagged_stream.h"
#include "platform/files.h"
#include "platform/record/recording_device.h"
#include "render/device.h"
#include "render/model/object3d.h"
#include "render/texture.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

std::unique_ptr<platform::GraphicsDevice> MakeRecording() {
    return std::make_unique<platform::RecordingDevice>();
}

bool MakeDevice() {
    DevSetFactory(&MakeRecording);
    if (DevInit(true, -1, 0) != 0 || DevCreate(nullptr, false, -1) != 0) abort();
    RenderDev.caps.maxTextureSize = 64; // small textures: the readers are the target, not squish
    for (const char* folder : {"data", "data\\pic", "data\\skins", "data\\skins_dds", "data\\dds"})
        platform::MakeDirectory(folder);
    return true;
}

void Write(const std::string& path, const uint8_t* data, size_t size) {
    if (FILE* f = platform::OpenFile(path, "wb")) { // no flush to disk: thousands a second
        fwrite(data, 1, size, f);
        fclose(f);
    }
}

void LoadTexture(const char* name) {
    Texture* t = nullptr;
    TexLoadByKind(name, &t, 1);
    TexFreeAll(true);
}

void RawWithCompanion(uint8_t shape, const uint8_t* data, size_t size) {
    static const char* const suffixes[] = {"ATEST", "ALP15", "ALPHA", "ALP24", "AONLY"};
    std::string name = std::string("Wall") + suffixes[shape % 5];
    size_t split = size * (shape >> 3) / 31;
    Write("data\\pic\\" + name + ".raw", data, split);
    if (shape & 4)
        Write("data\\pic\\Wall.raw", data + split, size - split);
    else
        platform::RemoveFile("data\\pic\\Wall.raw");
    LoadTexture(name.c_str());
}

void Object(const uint8_t* data, size_t size, uint8_t shape) {
    TaggedStream s;
    int version = 0;
    if (!OpenTaggedMemory(s, data, size, version) || version > Object3DVersion) return;
    Object3D object;
    InitObject3D(&object);
    ReadObject3D(&object, s, version, shape & 1, shape >> 1 & 3, shape >> 3 & 1, "XFG");
    FreeObject3D(&object);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 2) return 0;
    static const bool ready = MakeDevice();
    (void)ready;
    uint8_t shape = input[1];
    const uint8_t* data = input + 2;
    size -= 2;
    TexLoad = TextureLoadSettings{};
    TexLoad.compression = shape & 1;
    Config.halfTexRes = shape >> 1 & 1;
    Config.textureSizeLimit = 256;
    platform::RemoveFile("data\\dds\\Sign.dds");
    switch (input[0] % 8) {
    case 0:
        Write("data\\pic\\Sign.raw", data, size);
        LoadTexture("Sign");
        break;
    case 1:
        RawWithCompanion(shape, data, size);
        break;
    case 2: // a DDS cache copy beside a small valid raw image
        TexLoad.compression = true;
        Write("data\\pic\\Sign.raw", data, 3 * 4 * 4 <= size ? 48 : 0);
        Write("data\\dds\\Sign.dds", data, size);
        LoadTexture("Sign");
        break;
    case 3:
        TexLoad.kind = 1;
        TexLoad.compression = true;
        Write("data\\skins_dds\\XRG_Fuzz.dds", data, size);
        LoadTexture("XRG_Fuzz");
        break;
    case 4:
        Write("data\\pic\\bkg_fuzz.jpg", data, size);
        LoadTexture("bkg_fuzz.jpg");
        break;
    case 5:
        Write("data\\pic\\bkg_fuzz.jpg", data, size);
        LoadTexture("bkg_fuzz.jbw");
        break;
    case 6: {
        TexLoad.memoryImage = data;
        TexLoad.memoryImageSize = size;
        Texture* t = nullptr;
        TexLoadFile("XRG_Mem", "data\\skins_dds\\XRG_Mem.dds", &t, 1, 0);
        TexFreeAll(true);
        TexLoad.memoryImage = nullptr;
        break;
    }
    case 7:
        Object(data, size, shape);
        break;
    }
    return 0;
}
