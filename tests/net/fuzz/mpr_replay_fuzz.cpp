// Reads a multiplayer replay image as the replay list and playback do: the
// head, the missing-skin names (each one ended within its entry), the state
// records, then every frame's records from the start step
// until the replay ends, with a counting pass first. Every record handed out
// must lie inside the image and have a length its kind allows.
//
// Input: the whole file image.

#include "net/mpr_replay.h"
#include "race/missing_skins.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Check : MprRecordSink {
    const std::vector<uint8_t>* image = nullptr;
    void Inside(const uint8_t* data, int length) const {
        const uint8_t* begin = image->data();
        if (data < begin || data + length > begin + image->size()) std::abort();
    }
    void GamePacket(int, const uint8_t* data, int length) override {
        if (length < 1 || length > 256) std::abort();
        Inside(data, length);
    }
    void ImmediatePacket(int, const uint8_t* data, int length) override {
        if (length < 4 || length > 256) std::abort();
        Inside(data, length);
    }
    void Position(uint32_t, int, const uint8_t* packet) override {
        Inside(packet, MprPositionSize);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MprHead head;
    const char* error = nullptr;
    ParseMprHead(data, size, head, &error);
    char names[MissingSkinEntries][MprSkinNameSize];
    const int count = MprSkinNamesOf(data, size, names, MissingSkinEntries);
    if (count > MissingSkinEntries) std::abort();
    for (int i = 0; i < count; ++i)
        if (strnlen(names[i], MprSkinNameSize) >= MprSkinNameSize) std::abort();
    MprReader r;
    auto state = [](const uint8_t* packet, int length, void*) {
        if (length < 4 || packet == nullptr) std::abort();
    };
    if (OpenMprImage(r, std::vector<uint8_t>(data, data + size), state, nullptr) != 0) return 0;
    const uint32_t frames = MprCountFrames(r);
    Check check;
    check.image = &r.data;
    uint32_t frame = r.startStep;
    for (uint32_t i = 0; i <= frames && !PlayMprFrame(r, frame, &check); ++i) ++frame;
    return 0;
}
