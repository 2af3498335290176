// Reading, writing, measuring and reversing configuration paths; the layouts
// are in track_path.h.
#include "world/track_path.h"

#include "world/track_world.h"
#include "world/world_queries.h"

#include "core/base/file_helpers.h"
#include "core/base/message_colours.h"
#include "core/base/start_mode.h"
#include "core/base/tagged_stream.h"
#include "core/base/ui_hooks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// The smallest node record (no colour block, empty lists).
constexpr size_t MinNodeBytes = 4 + 12 + 28 + 4 + 12;
constexpr int TrackStateVersion = 246;
constexpr int MaxSmoothingPasses = 256;

// Checks the count against the smallest record, 60 bytes, before allocating, so a full count of
// 65535 needs at least 3,932,100 bytes left in the stream. A failure part way leaves the list
// resized and partly filled; the caller must discard it.
bool ReadNodes(std::vector<PathNode>& nodes, int count, TaggedStream& s, int version,
               bool colourBlocks) {
    if (size_t(count) * MinNodeBytes > TaggedRemaining(s)) return false;
    nodes.resize(size_t(count));
    for (PathNode& n : nodes)
        if (!PathNodeRead(n, s, version, colourBlocks)) return false;
    return true;
}

bool ReadLightMap(PathLightMap& map, TaggedStream& s) {
    map.columns = ReadInt(s);
    map.rows = ReadInt(s);
    if (s.overrun || map.columns < 0 || map.rows < 0) return false;
    uint64_t cells = uint64_t(map.columns) * uint64_t(map.rows);
    // A cell takes 12 bytes, a 4-byte colour and 8 entry bytes, so a 4 by 2 map needs 96. The
    // colours of the whole map come first, then the entries.
    if (cells * 12 > TaggedRemaining(s)) return false;
    map.colours.resize(size_t(cells));
    for (uint32_t& c : map.colours) c = uint32_t(ReadInt(s));
    map.entries.resize(size_t(cells) * 8);
    ReadBytes(s, map.entries.data(), map.entries.size());
    return !s.overrun;
}

} // namespace

// Must consume the fields in the order PathNodeWrite emits them. The caller says whether colour
// blocks are present, since the record itself does not tell. The version argument has no effect on
// the layout.
bool PathNodeRead(PathNode& node, TaggedStream& s, int, bool colourBlocks) {
    node.flags = uint8_t(ReadByte(s));
    // Padding that fills the flag byte up to four bytes.
    for (int i = 0; i < 3; ++i) ReadByte(s);
    node.position = ReadFixedVector(s);
    for (float& d : node.direction) d = ReadFloat(s);
    node.drivableLeft = ReadFloat(s);
    node.drivableRight = ReadFloat(s);
    node.roadLeft = ReadFloat(s);
    node.roadRight = ReadFloat(s);
    if (colourBlocks) ReadBytes(s, node.colours, sizeof node.colours);
    node.cameraObject = ReadInt(s);
    for (int i = 0; i < 3; ++i) {
        // Line points are not part of the record. They start one metre left, on the node and one
        // metre right, until ReadPathState supplies stored offsets.
        node.line[i].offset = float(i - 1);
        if (!ReadObjectRefs(node.lists[i], s)) return false;
    }
    return !s.overrun;
}

// Leaves out the line points, which WriteTrackState saves in a file of their own, and the
// distance, which PathFindCheckpoints computes.
void PathNodeWrite(const PathNode& node, TaggedStream& s, bool colourBlocks) {
    WriteByte(s, node.flags);
    for (int i = 0; i < 3; ++i) WriteByte(s, 0);
    WriteInt(s, node.position.x);
    WriteInt(s, node.position.y);
    WriteInt(s, node.position.z);
    for (float d : node.direction) WriteFloat(s, d);
    WriteFloat(s, node.drivableLeft);
    WriteFloat(s, node.drivableRight);
    WriteFloat(s, node.roadLeft);
    WriteFloat(s, node.roadRight);
    if (colourBlocks) WriteBytes(s, node.colours, sizeof node.colours);
    WriteInt(s, node.cameraObject);
    for (const ObjectRefList& l : node.lists) WriteObjectRefs(l, s);
}

// Finds the point L metres to the side of the node, positive to the right, kept m + 1 metres
// inside both road limits. With limits -6 and 6 and m = 1 the range is -4 to 4, so L = 10 gives 4.
// The height stays the node's.
FixedVector PathNodeSidePoint(const PathNode& node, float m, float L) {
    double low = double(node.roadLeft) + m + 1, high = double(node.roadRight) - m - 1;
    double l = L;
    // The negated tests also catch an L that is not a number, which becomes the upper bound. The
    // lower bound is applied last and wins on a road too narrow for the margins: limits -1 and 1
    // with m = 1 give low 1 and high -1, and the result is 1.
    if (!(l <= high)) l = high;
    if (!(l >= low)) l = low;
    double dx = node.direction[0], dy = node.direction[1];
    auto at = [&](int32_t base, double axis) {
        double v = double(base) + ToFixed(l * axis);
        // An offset that is not a number keeps the node's own coordinate.
        if (std::isnan(l * axis)) return base;
        return FixedRound(v);
    };
    // The sideways axis is the direction turned a quarter to the right: heading (0, 1) gives (1,
    // 0).
    return {at(node.position.x, dy), at(node.position.y, -dx), node.position.z};
}

// Blends two nodes, f = 0 giving a and f = 1 giving b. It returns five times the plan distance
// from a to b along the blended direction, so nodes 2 metres apart on a unit direction give 10.
// The blended direction is not normalised again. out must be a separate node, because the
// positions of a and b are read again after out is written.
float PathNodeInterpolate(PathNode& out, const PathNode& a, const PathNode& b, float f, bool full) {
    auto between = [f](int32_t from, int32_t to) {
        // The difference is taken in double because two 32-bit positions can lie further apart
        // than 32 bits hold.
        return FixedRound(double(from) + std::round(double(f) * (double(to) - double(from))));
    };
    out.position = {between(a.position.x, b.position.x), between(a.position.y, b.position.y),
                    between(a.position.z, b.position.z)};
    auto linear = [f](float from, float to) { return from + (to - from) * f; };
    for (int k = 0; k < 3; ++k) out.direction[k] = linear(a.direction[k], b.direction[k]);
    out.drivableLeft = linear(a.drivableLeft, b.drivableLeft);
    out.drivableRight = linear(a.drivableRight, b.drivableRight);
    out.roadLeft = linear(a.roadLeft, b.roadLeft);
    out.roadRight = linear(a.roadRight, b.roadRight);
    // Without full, the line offsets, camera object and colours of out keep their previous values.
    // Flags, distance, object lists and line weights are untouched either way.
    if (full) {
        for (int p = 0; p < 3; ++p) out.line[p].offset = float(p - 1);
        out.cameraObject = -1;
        for (size_t i = 0; i < sizeof out.colours; ++i)
            out.colours[i] = uint8_t(std::lround(linear(a.colours[i], b.colours[i])));
    }
    const double dx = (double(b.position.x) - a.position.x) / 65536,
                 dy = (double(b.position.y) - a.position.y) / 65536;
    return float(5 * (dx * out.direction[0] + dy * out.direction[1]));
}

PathNode PathNodeInterpolateConstruct(const PathNode& a, const PathNode& b, float f, bool full,
                                      float* spacing) {
    PathNode out;
    float s = PathNodeInterpolate(out, a, b, f, full);
    if (spacing) *spacing = s;
    return out;
}

// Pulls in road limits that lie more than a metre further out than a neighbour's. Beside a left
// limit of -4, one of -8 becomes -4.999. Limits only ever move inwards, and the list is treated as
// a ring even for an open path.
void SmoothRoadLimits(std::vector<PathNode>& nodes) {
    size_t count = nodes.size();
    if (count < 2) return;
    // A widening travels backwards one node per pass; real roads settle in a
    // few passes. The bound keeps absurd limits (hundreds of metres from node
    // to node) from running for minutes.
    for (int pass = 0; pass < MaxSmoothingPasses; ++pass) {
        bool changed = false;
        // Counting from 1 to count keeps i - 1 from wrapping below zero; the last round handles
        // node 0. Going upwards, a change made to the next node is already seen in the same pass.
        for (size_t i = 1; i <= count; ++i) {
            const PathNode& node = nodes[i % count];
            for (size_t n : {(i - 1) % count, (i + 1) % count}) {
                PathNode& other = nodes[n];
                if (other.roadLeft < node.roadLeft - 1.0f) {
                    // The extra 0.001 puts the new limit just inside the allowed step, so float
                    // rounding does not trip the same test on the next pass.
                    other.roadLeft = node.roadLeft - 1.0f + 0.001f;
                    changed = true;
                }
                if (other.roadRight > node.roadRight + 1.0f) {
                    other.roadRight = node.roadRight + 1.0f - 0.001f;
                    changed = true;
                }
            }
        }
        if (!changed) return;
    }
}

// Reads the parts in the order PathWrite stores them. On false the path may be partly filled, so
// the caller must not use it.
bool PathRead(TrackPath& path, TaggedStream& s, int version) {
    path.flags = ReadInt(s);
    path.reserved = ReadInt(s);
    // The mask turns a sign-extended short back into 0 to 65535: -1 becomes 65535.
    int count = ReadShort(s) & 0xFFFF;
    int secondCount = ReadShort(s) & 0xFFFF;
    if (s.overrun) return false;
    bool colours = path.flags & PathColourBlocks;
    if (!ReadNodes(path.nodes, count, s, version, colours)) return false;
    SmoothRoadLimits(path.nodes);
    // Second nodes carry no colour blocks whatever the path flags say, and their road limits are
    // not smoothed.
    if (!ReadNodes(path.secondNodes, secondCount, s, version, false)) return false;
    for (ObjectRefList& l : path.lists)
        if (!ReadObjectRefs(l, s)) return false;
    int32_t maps = ReadInt(s);
    // Each map needs at least 8 bytes for its columns and rows, which bounds the count before the
    // resize.
    if (s.overrun || maps < 0 || size_t(maps) > TaggedRemaining(s) / 8) return false;
    path.lightMaps.resize(size_t(maps));
    for (PathLightMap& m : path.lightMaps)
        if (!ReadLightMap(m, s)) return false;
    return true;
}

// Counts are stored in 16 bits, so each node list must stay within 65535 entries. The colour flag
// must match what the nodes are meant to carry, since PathRead decides the record size from it.
void PathWrite(const TrackPath& path, TaggedStream& s) {
    WriteInt(s, path.flags);
    WriteInt(s, path.reserved);
    WriteShort(s, int(path.nodes.size()));
    WriteShort(s, int(path.secondNodes.size()));
    bool colours = path.flags & PathColourBlocks;
    for (const PathNode& n : path.nodes) PathNodeWrite(n, s, colours);
    for (const PathNode& n : path.secondNodes) PathNodeWrite(n, s, false);
    for (const ObjectRefList& l : path.lists) WriteObjectRefs(l, s);
    WriteInt(s, int32_t(path.lightMaps.size()));
    for (const PathLightMap& m : path.lightMaps) {
        WriteInt(s, m.columns);
        WriteInt(s, m.rows);
        for (uint32_t c : m.colours) WriteInt(s, int32_t(c));
        WriteBytes(s, m.entries.data(), m.entries.size());
    }
}

// Takes the first node list of an older path file as the path's second nodes. A file that is
// absent or below version 250 leaves them alone; a failed read empties them. The last parameter is
// not used.
bool ReadOldPathFile(TrackPath& path, const char* fileName, int) {
    TaggedStream s;
    int version = 0;
    OpenTaggedFile(s, nullptr, fileName, "KQPATH", version, 251, false);
    if (!s.HasFile()) return false;
    bool ok = false;
    if (version >= 250) {
        int32_t flags = ReadInt(s);
        ReadInt(s);
        int count = ReadShort(s) & 0xFFFF;
        // The file's second count is read just to reach the nodes; that list is not loaded.
        ReadShort(s);
        // Here the file's own flags decide on colour blocks, unlike the second list in PathRead.
        ok = !s.overrun && ReadNodes(path.secondNodes, count, s, version, flags & PathColourBlocks);
        if (!ok) path.secondNodes.clear();
    }
    CloseTagged(s);
    return ok;
}

namespace {

// Opacity of the racing-line points drawn on the small map and the road.
constexpr float RacingLineOpacity = 0.8f;

// Starts the ray lower units beneath z and points it down by reach, all in 16.16.
bool RoadHitBelow(int32_t x, int32_t y, int32_t z, int32_t lower, int32_t reach, SurfaceHit& hit) {
    FixedVector point{x, y, int32_t(int64_t(z) - lower)};
    return WorldRayTest(point, {0, 0, -reach}, hit);
}

} // namespace

// Does two jobs. Given a road pointer, it probes the surface under the node and returns the
// checkpoint number found there, or 0. With graphics on, it also places and colours the three
// racing-line points, with or without that pointer.
int PathNodeGroundCheck(PathNode& node, int* road) {
    int checkpoint = 0;
    if (road) {
        *road = 1;
        SurfaceHit hit;
        if (RoadHitBelow(node.position.x, node.position.y, node.position.z, 2 << 16, 3 << 16,
                         hit)) {
            checkpoint = hit.spare;
            // A probe that hits nothing leaves the node counted as road; only a hit on a missing
            // or non-road material clears it.
            if (!hit.material || !IsRoadSurfaceKind(hit.material->surfaceType)) *road = 0;
        }
    }
    if (!StartMode.graphics) return checkpoint;
    // The same quarter turn to the right as in PathNodeSidePoint, in 16.16.
    int32_t ax = ToFixed(node.direction[1]);
    int32_t ay = ToFixed(-node.direction[0]);
    float spread = node.line[2].offset - node.line[0].offset;
    // Points spread wider than 2 metres are dimmed in proportion: offsets -2 and 2 give a spread
    // of 4 and a factor of 0.5. Zero or negative spread keeps full strength.
    float s = spread > 0 ? std::min(2.0f / spread, 1.0f) : 1.0f;
    for (RacingLinePoint& p : node.line) {
        int64_t k = ToFixed(p.offset);
        auto along = [&](int32_t base, int32_t axis) {
            // Both factors are 16.16, so the product is shifted back by 16: offset 2 (131072)
            // times axis 0.5 (32768) gives 65536, one metre. The clamp keeps the sum within a
            // 32-bit position.
            return int32_t(std::clamp<int64_t>(base + ((k * axis) >> 16), INT32_MIN, INT32_MAX));
        };
        p.point = {along(node.position.x, ax), along(node.position.y, ay), node.position.z};
        float weight = std::clamp(p.weight * s, 0.0f, 1.0f);
        uint32_t alpha = uint32_t(std::lround(weight * RacingLineOpacity * 255));
        // Alpha goes in the top byte and the other three are kept. Full weight at factor 1 gives
        // 0.8 * 255 = 204.
        p.colour = (p.colour & 0x00FFFFFFu) | (alpha << 24);
        // With no world to probe, the point stays at the node's height with the alpha just set.
        if (!CurrentWorld) continue;
        SurfaceHit hit;
        // A point over road is lifted 2048 units, 1/32 metre, above the surface. Any other point
        // gets alpha 0 and so becomes transparent.
        if (RoadHitBelow(p.point.x, p.point.y, p.point.z, 4 << 16, 6 << 16, hit) && hit.material &&
            IsRoadSurfaceKind(hit.material->surfaceType))
            p.point.z = hit.point.z + 2048;
        else
            p.colour &= 0x00FFFFFFu;
    }
    return checkpoint;
}

// Derives what depends on node order and position: finish and checkpoint indices, road fraction,
// distances and the bounding circle. Run it again after the nodes change or are reversed. Only the
// path that is the world's own routeInfo object is probed for checkpoints; other paths keep -1 for
// them and a road fraction of 1.
void PathFindCheckpoints(TrackWorld* world, TrackPath& path) {
    bool route = world && world->routeInfo == &path;
    path.roadFraction = route ? 0.0f : 1.0f;
    path.finishNode = -1;
    for (int32_t& c : path.checkpointNodes) c = -1;
    if (path.nodes.empty()) {
        path.centreX = path.centreY = 0;
        path.radius = 0;
        return;
    }
    int32_t minX = path.nodes[0].position.x, maxX = minX;
    int32_t minY = path.nodes[0].position.y, maxY = minY;
    // Remembers the checkpoint of the previous node, so a run of nodes on one surface records only
    // its first: 0, 2, 2, 0 stores one index. If the path meets the same number again later, the
    // later run replaces the earlier.
    int last = 0;
    int checkpoints = world ? world->checkpointCount : 0;
    for (size_t i = 0; i < path.nodes.size(); ++i) {
        PathNode& n = path.nodes[i];
        int road = 0;
        int k = PathNodeGroundCheck(n, route ? &road : nullptr);
        // Each road node adds an equal share, so the sum ends as the fraction of nodes on road.
        if (road) path.roadFraction += 1.0f / float(path.nodes.size());
        if (k == 0) {
            last = 0;
        } else if (k != last) {
            // Surfaces number the finish 1 and the splits 2..4; reversed, the
            // splits come in the other order.
            if (k == 1) {
                path.finishNode = int32_t(i);
            } else {
                // With 4 checkpoints reversed, 2 becomes 4, 3 stays and 4 becomes 2. Slots 2 to 4
                // then map to array entries 0 to 2.
                int slot = world && world->reversed ? checkpoints - k + 2 : k;
                if (slot >= 2 && slot <= 4) path.checkpointNodes[slot - 2] = int32_t(i);
            }
            last = k;
        }
        minX = std::min(minX, n.position.x);
        maxX = std::max(maxX, n.position.x);
        minY = std::min(minY, n.position.y);
        maxY = std::max(maxY, n.position.y);
    }
    if (route && checkpoints > 0) {
        bool missing = false;
        // Number 1 is the finish and has its own field; the others are found at k - 2.
        for (int k = 1; k <= std::min(checkpoints, 4); ++k) {
            int32_t node = k == 1 ? path.finishNode : path.checkpointNodes[k - 2];
            if (node >= 0) continue;
            char text[64];
            snprintf(text, sizeof text, "Checkpoint %d path node not found", k);
            UiMessage(text, ColourInfo);
            missing = true;
        }
        if (missing) UiMessageError("Lap timing error");
    }
    size_t count = path.nodes.size();
    auto step = [&](size_t a, size_t b) {
        double dx = FixedToDouble(int64_t(path.nodes[b].position.x) - path.nodes[a].position.x);
        double dy = FixedToDouble(int64_t(path.nodes[b].position.y) - path.nodes[a].position.y);
        double dz = FixedToDouble(int64_t(path.nodes[b].position.z) - path.nodes[a].position.z);
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    };
    if (path.flags & PathClosed) {
        // Distances on a closed path count from the finish node, or from node 0 if none was found.
        // The start node is reached last and so holds the full lap, not 0. With four nodes 10
        // metres apart and the finish at node 1, nodes 2, 3, 0 and 1 get 10, 20, 30 and 40.
        size_t start = path.finishNode > 0 ? size_t(path.finishNode) : 0;
        double sum = 0;
        for (size_t k = 1; k <= count; ++k) {
            size_t a = (start + k - 1) % count, b = (start + k) % count;
            sum += step(a, b);
            path.nodes[b].distance = float(sum);
        }
    } else {
        // An open path counts from its first node, wherever the finish lies.
        double sum = 0;
        path.nodes[0].distance = 0;
        for (size_t i = 1; i < count; ++i) {
            sum += step(i - 1, i);
            path.nodes[i].distance = float(sum);
        }
    }
    path.centreX = int32_t((int64_t(minX) + maxX) / 2);
    path.centreY = int32_t((int64_t(minY) + maxY) / 2);
    double hx = (double(maxX) - minX) / 2, hy = (double(maxY) - minY) / 2;
    // Half the diagonal of the bounding box plus 20 metres, and at least 384. A box of 600 by 800
    // metres gives 500 + 20 = 520.
    double radius = FixedRound(std::sqrt(hx * hx + hy * hy)) + 20.0 * 65536;
    path.radius = int32_t(std::clamp(radius, 384.0 * 65536, 2147483647.0));
}

// Turns the nodes to run the other way. Left and right trade places and change sign, so road
// limits -3 and 5 become -5 and 3. Distances and the path's finish and checkpoint indices still
// follow the old order until PathFindCheckpoints runs again.
void PathReverse(std::vector<PathNode>& nodes) {
    std::reverse(nodes.begin(), nodes.end());
    for (PathNode& n : nodes) {
        for (float& d : n.direction) d = -d;
        std::swap(n.drivableLeft, n.drivableRight);
        n.drivableLeft = -n.drivableLeft;
        n.drivableRight = -n.drivableRight;
        std::swap(n.roadLeft, n.roadRight);
        n.roadLeft = -n.roadLeft;
        n.roadRight = -n.roadRight;
        // Group g moves to 7 - g and its two 8-byte halves swap, which puts the sixteen 8-byte
        // units in reverse order: bytes 0 to 7 end at 120 to 127. A separate buffer is needed
        // because source and target overlap.
        uint8_t groups[8][16];
        for (int g = 0; g < 8; ++g) {
            memcpy(groups[7 - g], n.colours + g * 16 + 8, 8);
            memcpy(groups[7 - g] + 8, n.colours + g * 16, 8);
        }
        memcpy(n.colours, groups, sizeof groups);
        for (ObjectRefList& l : n.lists) ReverseObjectRefFlags(l);
    }
}

namespace {

// Reverses the array, then rotates it left by r cells, where a holds n cells of equal size. For a,
// b, c, d with r = 1 the result is c, b, a, d.
template <class T> void TurnArray(std::vector<T>& a, size_t n, int64_t r) {
    std::reverse(a.begin(), a.end());
    if (n == 0) return;
    // The second modulus brings a negative r into range: r = -1 with n = 4 gives a shift of 3.
    size_t shift = size_t(((r % int64_t(n)) + int64_t(n)) % int64_t(n));
    std::rotate(a.begin(), a.begin() + ptrdiff_t(shift * (a.size() / n)), a.end());
}

} // namespace

// Switches the current configuration between its two directions. The configuration number counts
// from 1; one out of range just clears the reversed flag, and a path not marked reversible leaves
// everything as it is. The map turn undoes itself when repeated with the same values.
void ReverseTrackConfig(TrackWorld* world) {
    if (world->config < 1 || world->config > int(world->configs.size())) {
        world->reversed = 0;
        return;
    }
    TrackConfig& c = world->configs[size_t(world->config - 1)];
    if (!(c.path.flags & PathReversible)) return;
    PathReverse(c.path.nodes);
    PathReverse(c.path.secondNodes);
    for (ObjectRefList& l : c.path.lists) ReverseObjectRefFlags(l);
    world->reversed = !world->reversed;
    int64_t r = int64_t(c.values[0]) * c.values[1];
    for (PathLightMap& m : c.path.lightMaps) {
        size_t n = m.colours.size();
        // Empty maps and maps whose entries do not match their colours at 8 bytes a cell are left
        // unturned.
        if (n == 0 || m.entries.size() != n * 8) continue;
        TurnArray(m.colours, n, r);
        // The 8-byte entries turn as whole entries.
        std::vector<uint64_t> entries(n);
        memcpy(entries.data(), m.entries.data(), n * 8);
        TurnArray(entries, n, r);
        memcpy(m.entries.data(), entries.data(), n * 8);
    }
}

// The buffer must hold at least 8 bytes. Site code AB with configuration 3 gives AB3, or AB3R when
// reversed; only the last two digits of the configuration are used.
void FormatWorldTrackCode(const TrackWorld* world, char* buffer) {
    snprintf(buffer, 8, "%.2s%d%s", world->siteCode, world->config % 100,
             world->reversed ? "R" : "");
}

namespace {

// The R suffix gives each direction its own state file.
void StateFileName(const TrackWorld* world, char* name, size_t size) {
    char code[8];
    FormatWorldTrackCode(world, code);
    snprintf(name, size, "data\\knw\\%s.trs", code);
}

// Restores the offsets PathNodeRead sets and zero weights; placed positions and colours wait for
// the next ground check.
void ResetLinePoints(TrackPath& path) {
    for (PathNode& n : path.nodes)
        for (int i = 0; i < 3; ++i) {
            n.line[i].offset = float(i - 1);
            n.line[i].weight = 0;
        }
}

} // namespace

// Falls back to default line points when no stored state fits the path. A missing file does so
// quietly, while one that is present but rejected also shows a message.
void ReadTrackState(TrackWorld* world) {
    if (!world->statePath || world->config == 0) return;
    TrackPath& path = *world->statePath;
    char name[64];
    StateFileName(world, name, sizeof name);
    TaggedStream s;
    int version = 0;
    OpenTaggedFile(s, nullptr, name, "KQTRST", version, TrackStateVersion, false);
    if (s.HasFile()) {
        bool read = ReadPathState(path, s);
        CloseTagged(s);
        if (read) return;
        UiMessage("Path info changed", ColourInfo);
    }
    ResetLinePoints(path);
}

// Fills the line points completely or not at all: values are checked in a buffer before a node is
// touched. Each node takes 24 bytes, three points of two floats.
bool ReadPathState(TrackPath& path, TaggedStream& s) {
    int32_t count = ReadInt(s);
    if (s.overrun || count != int32_t(path.nodes.size()) ||
        TaggedRemaining(s) < path.nodes.size() * 24)
        return false;
    // Points that are not numbers, or offsets beyond the reach of a world
    // position, would end up in fixed-point positions: such a file counts as
    // one of another path.
    constexpr float kMaxLineOffset = 32767; // metres
    std::vector<float> values(path.nodes.size() * 6);
    for (size_t i = 0; i < values.size(); ++i) {
        float v = values[i] = ReadFloat(s);
        // Offsets sit at even indices and weights at odd ones; weights need only be finite.
        if (!std::isfinite(v) || (i % 2 == 0 && std::fabs(v) > kMaxLineOffset)) return false;
    }
    if (s.overrun) return false;
    const float* v = values.data();
    for (PathNode& n : path.nodes)
        for (RacingLinePoint& p : n.line) {
            p.offset = *v++;
            p.weight = *v++;
        }
    return true;
}

// Stores offsets and weights in the order ReadPathState expects. Returns false without a message
// when there is no state path or the configuration is 0.
bool WriteTrackState(TrackWorld* world) {
    if (!world->statePath || world->config == 0) return false;
    const TrackPath& path = *world->statePath;
    char name[64];
    StateFileName(world, name, sizeof name);
    // Collected in memory and written whole, so an interrupted save leaves the
    // previous file.
    TaggedStream s;
    std::vector<uint8_t> bytes;
    CreateTaggedMemory(s, bytes, "KQTRST", TrackStateVersion);
    WriteInt(s, int32_t(path.nodes.size()));
    for (const PathNode& n : path.nodes)
        for (const RacingLinePoint& p : n.line) {
            WriteFloat(s, p.offset);
            WriteFloat(s, p.weight);
        }
    if (!SaveTaggedMemory(s, name)) {
        UiMessageError(ShownPath(name).c_str());
        return false;
    }
    // Cleared only after a successful save, so a failure leaves the change still marked.
    world->pathStateChanged = 0;
    return true;
}
