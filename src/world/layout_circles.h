#pragma once
// The layout's circles: restricted areas a car must not enter and route
// checks it must drive through in order each lap. Each travels as an 8-byte
// layout record (the same in layout files and packets):
//   s16 x, s16 y (1/16 m), s8 z (1/4 m), u8 flags (bit 7 restricted area,
//   bits 2..5 radius in whole metres, bits 0..1 marshal figure), u8 index
//   (255 for a circle), u8 heading (a route check's order number instead).
//
// Process lifetime: the list outlives a track; LayoutClearCircles empties it
// (a new layout, the layout removed).

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int MaxLayoutCircles = 96;
constexpr int LayoutRecordSize = 8;

struct LayoutCircle {
    uint8_t record[LayoutRecordSize];
    int32_t x, y; ///< 16.16 centre
    int32_t z;    ///< 16.16 ground height at the centre; the stored height without ground
};

struct LayoutCircleList {
    int count = 0;
    LayoutCircle circles[MaxLayoutCircles] = {};
};
extern LayoutCircleList LayoutCircles;

inline bool LayoutCircleRestricted(const LayoutCircle& c) {
    return (c.record[5] & 0x80) != 0;
}
inline int LayoutCircleRadius(const LayoutCircle& c) {
    return (c.record[5] >> 2) & 15;
}
// A route check's order number.
inline int LayoutCircleOrder(const LayoutCircle& c) {
    return c.record[7];
}
// A restricted area's marshal figure: 0 none, 1 standing, 2 pointing left,
// 3 pointing right.
inline int LayoutCircleFigure(const LayoutCircle& c) {
    return LayoutCircleRestricted(c) ? c.record[5] & 3 : 0;
}

void LayoutClearCircles();
// Adds a circle record standing at height z (16.16); false when the list is
// full, the record is not a circle or it overlaps a circle already there. A
// route check whose order is taken pushes that one and those after it one
// place on.
bool LayoutAddCircle(const uint8_t record[LayoutRecordSize], int32_t z);
// The same at the record's own stored height.
bool LayoutAddCircle(const uint8_t record[LayoutRecordSize]);
int LayoutCountRouteChecks();

// A circle record of centre (metres), radius (whole metres, 0..15), kind and
// order (route checks) or heading byte (restricted areas).
void LayoutMakeCircle(uint8_t record[LayoutRecordSize], double x, double y, int radius,
                      bool restricted, int orderOrHeading);

// The circles of a layout file's body (after the tagged header: u16 count,
// u8 race length, u8 flags, count records) added to the list; records of
// other kinds are skipped. Returns the number of circles added.
int LayoutReadCircles(const uint8_t* body, size_t size);
// The layout file (a name from the track's layout list; the track code and
// "_" is the track's unnamed layout) read and its circles added to an
// emptied list; 0 when there is none.
int LayoutLoadTrackCircles(const char* layoutName);
// A layout file of circle records only (race length 1, flags 1).
bool LayoutWriteCircles(const char* path, const std::vector<LayoutCircle>& circles);
