// The layout's circle list and the circles of layout files.
#include "world/layout_circles.h"

#include "core/base/fixed_math.h"
#include "core/base/tagged_stream.h"
#include "world/layout_file.h"
#include "world/layout_objects.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Holds the process-wide circle list and turns 8-byte layout records into entries in it. Files and
// memory blocks both pass through ReadCircles, which hands circle records to LayoutAddCircle; that
// refuses overlaps and keeps route check orders distinct while it appends. LayoutMakeCircle and
// LayoutWriteCircles go the other way, building a record and writing a file made of circles.
// LayoutReadCircles adds to whatever the list holds, while LayoutLoadTrackCircles empties it
// first.
LayoutCircleList LayoutCircles;

namespace {

constexpr int MaxLayoutRecords = 4096; ///< more than any layout holds

bool IsRouteCheck(const LayoutCircle& c) {
    return !LayoutCircleRestricted(c);
}

int ReadCircles(TaggedStream& s) {
    // The mask keeps the count in 0..65535 even if the short comes back negative.
    int count = ReadShort(s) & 0xffff;
    ReadByte(s); // race length: the layout's, not the circles'
    ReadByte(s); // flags: generated sites have no old scale
    int added = 0;
    for (int i = 0; i < count && i < MaxLayoutRecords; ++i) {
        uint8_t record[LayoutRecordSize];
        ReadBytes(s, record, sizeof record);
        // Tested after the read, so a record cut off by the end of the data is never added.
        if (s.overrun) break;
        if (record[6] == 255 && LayoutAddCircle(record)) ++added;
    }
    return added;
}

} // namespace

void LayoutClearCircles() {
    LayoutCircles = LayoutCircleList{};
}

bool LayoutAddCircle(const uint8_t record[LayoutRecordSize]) {
    // A quarter metre is 16384 in 16.16, hence the shift by 14: a stored -3 becomes -49152, which
    // is -0.75 m. The trip through uint32_t avoids shifting a negative value.
    return LayoutAddCircle(record, int32_t(uint32_t(int32_t(int8_t(record[4]))) << 14));
}

bool LayoutAddCircle(const uint8_t record[LayoutRecordSize], int32_t z) {
    LayoutCircleList& list = LayoutCircles;
    if (record[6] != 255 || list.count >= MaxLayoutCircles - 1) return false;
    const LayoutObjectRecord placed = LayoutRecordFromBytes(record);
    const int16_t x = placed.x, y = placed.y;
    int radius = (record[5] >> 2) & 15;
    for (int i = 0; i < list.count; ++i) {
        const LayoutCircle& c = list.circles[i];
        const LayoutObjectRecord other = LayoutRecordFromBytes(c.record);
        // Distances are in 1/16 m, so d * 4096 is 16.16 like the radii. With radii 3 and 2 the
        // limit is 5 * 65536 = 327680: d = 79 is refused, d = 80 (circles just touching) is
        // accepted.
        int64_t d = IntHypot2(int32_t(other.x) - x, int32_t(other.y) - y);
        if (d * 4096 < int64_t(LayoutCircleRadius(c) + radius) * 65536) return false;
    }
    LayoutCircle& n = list.circles[list.count];
    std::memcpy(n.record, record, LayoutRecordSize);
    n.x = int32_t(uint32_t(int32_t(x)) << 12);
    n.y = int32_t(uint32_t(int32_t(y)) << 12);
    n.z = z;
    // Only route checks are renumbered; in a restricted area byte 7 is a heading and must stay as
    // it is.
    if (IsRouteCheck(n)) {
        bool taken = false;
        for (int i = 0; i < list.count; ++i)
            taken = taken ||
                    (IsRouteCheck(list.circles[i]) && list.circles[i].record[7] == n.record[7]);
        if (taken)
            for (int i = 0; i < list.count; ++i) {
                // Inserting order 2 into 1, 2, 3 turns the old ones into 1, 3, 4. The new circle
                // is not yet counted, so it keeps its 2. A free order moves nothing, and gaps
                // stay.
                LayoutCircle& c = list.circles[i];
                if (IsRouteCheck(c) && c.record[7] >= n.record[7]) c.record[7] += 1;
            }
    }
    list.count += 1;
    return true;
}

int LayoutCountRouteChecks() {
    int n = 0;
    for (int i = 0; i < LayoutCircles.count; ++i) n += IsRouteCheck(LayoutCircles.circles[i]);
    return n;
}

void LayoutMakeCircle(uint8_t record[LayoutRecordSize], double x, double y, int radius,
                      bool restricted, int orderOrHeading) {
    // Positions are rounded to the nearest 1/16 m, so 10.5 becomes 168. They must lie within about
    // 2048 m of the origin to fit 16 bits.
    int16_t sx = int16_t(std::lround(x * 16));
    int16_t sy = int16_t(std::lround(y * 16));
    record[0] = uint8_t(sx), record[1] = uint8_t(uint16_t(sx) >> 8);
    record[2] = uint8_t(sy), record[3] = uint8_t(uint16_t(sy) >> 8);
    record[4] = 0;
    // A restricted area of radius 5 gives 5 << 2 | 0x80 = 0x94. The figure bits stay 0.
    record[5] = uint8_t(((radius & 15) << 2) | (restricted ? 0x80 : 0));
    record[6] = 255;
    record[7] = uint8_t(orderOrHeading);
}

int LayoutReadCircles(const uint8_t* body, size_t size) {
    TaggedStream s;
    OpenBlockMemory(s, body, size);
    int added = ReadCircles(s);
    CloseTagged(s);
    return added;
}

int LayoutLoadTrackCircles(const char* layoutName) {
    LayoutClearCircles();
    char path[96];
    LayoutFilePath(path, sizeof path, layoutName);
    TaggedStream s;
    int version = 0;
    // A nonzero result means the file was not opened; the list has already been emptied by then.
    if (OpenTagged(s, path, "TVNLYT", version, 251)) return 0;
    int added = ReadCircles(s);
    CloseTagged(s);
    return added;
}

bool LayoutWriteCircles(const char* path, const std::vector<LayoutCircle>& circles) {
    TaggedStream s;
    CreateTaggedFile(s, nullptr, path, "TVNLYT", 251);
    if (!s.file) return false;
    WriteShort(s, int(circles.size()));
    WriteByte(s, 1);
    WriteByte(s, 1);
    for (const LayoutCircle& c : circles) WriteBytes(s, c.record, LayoutRecordSize);
    // The result of closing is what the caller gets as success or failure of the write.
    return CloseTagged(s);
}
