/*
 * Turns track outline images into TrackOutline values and back. Loading builds a path from the
 * site code and configuration, pulls the file into memory and passes the bytes to the reader,
 * which checks header, count and start index before it sizes the node list. The length is not part
 * of the image, so the reader works it out from the positions once the nodes are in.
 */
#include "world/track_outline.h"

#include "core/base/fixed_math.h"
#include "core/base/tagged_stream.h"
#include "platform/files.h"

#include <cstdio>

namespace {

constexpr const char* OutlineMagic = "TVNPTH";
constexpr int OutlineVersion = 0;
constexpr size_t OutlineFileLimit = 4 * 1024 * 1024;

FixedVector At(const OutlineNode& n) {
    // With the height fixed at 0, lengths are measured in plan.
    return FixedVector{n.x, n.y, 0};
}

} // namespace

float OutlineLength(const std::vector<OutlineNode>& nodes) {
    float length = 0;
    // The modulus joins the last node to the first; an empty list never reaches it.
    for (size_t i = 0; i < nodes.size(); ++i)
        length += FixedDistance(At(nodes[i]), At(nodes[(i + 1) % nodes.size()]));
    return length;
}

bool ReadTrackOutline(const uint8_t* data, size_t size, TrackOutline& out) {
    out = TrackOutline{};
    TaggedStream s;
    int version = 0;
    if (!OpenTaggedBlock(s, data, size, OutlineMagic, version, OutlineVersion)) return false;
    const int32_t count = ReadInt(s);
    const int32_t start = ReadInt(s);
    // Dividing the bytes left avoids multiplying an unchecked count: 100 bytes allow 2 nodes. An
    // empty outline fails too, as no start index is below 0.
    if (s.overrun || count < 0 || start < 0 || start >= count ||
        size_t(count) > TaggedRemaining(s) / TrackOutlineNodeSize)
        return false;
    out.nodes.resize(size_t(count));
    for (OutlineNode& n : out.nodes) {
        n.x = ReadInt(s);
        n.y = ReadInt(s);
        ReadInt(s);
        n.dirX = ReadFloatClamped(s, -1, 1);
        n.dirY = ReadFloatClamped(s, -1, 1);
        // The writer stores these spares as float zeros, which have the same width.
        for (int i = 0; i < 3; ++i) ReadInt(s);
        n.left = ReadFloatClamped(s, -1000, 1000);
        n.right = ReadFloatClamped(s, -1000, 1000);
    }
    if (s.overrun) {
        out = TrackOutline{};
        return false;
    }
    out.start = start;
    out.length = OutlineLength(out.nodes);
    return true;
}

bool LoadTrackOutline(const char* siteCode, int configuration, TrackOutline& out) {
    out = TrackOutline{};
    char path[64];
    std::snprintf(path, sizeof path, "data\\smx\\%.3s%d.pth", siteCode, configuration);
    std::vector<uint8_t> image;
    if (!platform::ReadWholeFile(path, image, OutlineFileLimit)) return false;
    return ReadTrackOutline(image.data(), image.size(), out);
}

void WriteTrackOutline(const TrackOutline& outline, std::vector<uint8_t>& out) {
    TaggedStream s;
    CreateTaggedMemory(s, out, OutlineMagic, OutlineVersion);
    WriteInt(s, int32_t(outline.nodes.size()));
    WriteInt(s, outline.start);
    for (const OutlineNode& n : outline.nodes) {
        WriteInt(s, n.x);
        WriteInt(s, n.y);
        WriteInt(s, 0);
        WriteFloat(s, n.dirX);
        WriteFloat(s, n.dirY);
        for (int i = 0; i < 3; ++i) WriteFloat(s, 0);
        WriteFloat(s, n.left);
        WriteFloat(s, n.right);
    }
    CloseTagged(s);
}
