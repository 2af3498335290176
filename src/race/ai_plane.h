// Flat (ground plane) vectors for the computer drivers' steering and pit
// lane geometry: metres, x and y of the world, right = x forward turned a
// quarter clockwise. Internal to the race folder.
#pragma once

#include "core/base/fixed_math.h"

namespace aiplane {

struct V2 {
    double x = 0, y = 0;
};

inline double Cross(V2 a, V2 b) {
    return a.x * b.y - a.y * b.x;
}
inline double Dot(V2 a, V2 b) {
    return a.x * b.x + a.y * b.y;
}
// b - a in metres (16.16 positions).
inline V2 Between(const FixedVector& a, const FixedVector& b) {
    return {(double(b.x) - a.x) / 65536, (double(b.y) - a.y) / 65536};
}
inline V2 Dir(const float* d) {
    return {d[0], d[1]};
}
inline V2 RightOf(V2 u) {
    return {u.y, -u.x};
}

} // namespace aiplane
