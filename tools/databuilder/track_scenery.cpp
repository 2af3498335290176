// Track-side objects from a configuration's path: corners found by how far
// the direction of travel turns over a stretch of nodes.
#include "track_scenery.h"

#include "world/track_object.h"
#include "world/track_world.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr int CornerSpan = 6;                       ///< nodes each side of a corner's middle
constexpr double CornerTurn = 0.5;                  ///< radians over twice the span
constexpr int CornerGap = 30;                       ///< nodes between two corners' middles
constexpr int MaxCorners = 8;                       ///< per configuration
constexpr double WallOffset = 2.0;                  ///< metres beyond the drivable edge
constexpr double ConeOffset = 1.5;                  ///< metres beyond the drivable edge
constexpr double NodeSpacing = 4.0;                 ///< metres between the generated path's nodes
constexpr int CameraSpan = 40;                      ///< nodes a trackside camera looks after
constexpr double CameraOffset = 8;                  ///< metres beyond the drivable edge
constexpr double CameraHeight = 6;                  ///< metres over the road beside it
constexpr double FlagWidth = 1.6, FlagHeight = 1.0; ///< metres of cloth
constexpr double FlagPole = 4.5;                    ///< metres from the ground to the cloth's top
constexpr double FlagSpacing = 8;                   ///< metres between two flags of a row
constexpr double MarshalOffset = 5; ///< metres beyond the drivable edge, inside a corner
constexpr double CrowdOffset = 9;   ///< metres beyond the drivable edge, behind the tyres
constexpr double CrowdLength = 14;  ///< metres of a crowd's row
constexpr int CrowdCorners = 3;     ///< sharpest corners with a crowd
constexpr double Seated = 0.45;     ///< metres from the ground to a seated figure's origin

struct Corner {
    int node;
    double turn; ///< radians, left positive
};

std::vector<Corner> FindCorners(const TrackPath& path, bool closed) {
    const int n = int(path.nodes.size());
    std::vector<Corner> found;
    if (n < 4 * CornerSpan) return found;
    auto at = [&](int i) -> const PathNode& { return path.nodes[size_t((i % n + n) % n)]; };
    std::vector<double> turn(size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        if (!closed && (i < CornerSpan || i + CornerSpan >= n)) continue;
        turn[size_t(i)] = PathTurn(at(i - CornerSpan), at(i + CornerSpan));
    }
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) order[size_t(i)] = i;
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return std::fabs(turn[size_t(a)]) > std::fabs(turn[size_t(b)]);
    });
    for (int i : order) {
        if (std::fabs(turn[size_t(i)]) < CornerTurn || int(found.size()) >= MaxCorners) break;
        bool near = false;
        for (const Corner& c : found) {
            int d = std::abs(c.node - i);
            near = near || std::min(d, n - d) < CornerGap;
        }
        if (!near) found.push_back({i, turn[size_t(i)]});
    }
    return found;
}

// A point lateral metres to the right of the node (left negative).
void Beside(const PathNode& node, double lateral, int32_t& x, int32_t& y) {
    x = node.position.x + int32_t(std::lround(lateral * node.direction[1] * 65536));
    y = node.position.y - int32_t(std::lround(lateral * node.direction[0] * 65536));
}

void Place(TrackWorld* w, int entry, const PathNode& node, double lateral, uint32_t mask) {
    if (entry < 0 || w->objectCount >= MaxWorldObjects) return;
    int32_t x, y;
    Beside(node, lateral, x, y);
    auto* o = new PlacedObject(x, y);
    o->duplicator = int16_t(entry);
    o->heading = float(std::atan2(-node.direction[0], node.direction[1]));
    o->height = float(node.position.z / 65536.0);
    o->configMask = mask;
    w->objects[w->objectCount++] = o;
}

} // namespace

void AddRouteScenery(TrackWorld* w, int config, const RouteDescription& route, bool ownObjects,
                     const SceneryEntries& entries) {
    if (config < 1 || config > int(w->configs.size())) return;
    const TrackPath& path = w->configs[size_t(config - 1)].path;
    const int n = int(path.nodes.size());
    if (n == 0) return;
    const uint32_t mask = ConfigMask(config, ownObjects);
    auto at = [&](int i) -> const PathNode& { return path.nodes[size_t((i % n + n) % n)]; };
    std::vector<Corner> corners = FindCorners(path, route.closed);
    for (const Corner& c : corners) {
        // Tyres on the outside, one stack a node, where a car that runs wide
        // leaves the run-off; three cones on the inside at the apex.
        const bool left = c.turn > 0;
        for (int k = -CornerSpan; k <= CornerSpan; ++k) {
            if (!route.closed && (c.node + k < 0 || c.node + k >= n)) continue;
            const PathNode& node = at(c.node + k);
            const double lateral =
                left ? node.drivableRight + WallOffset : node.drivableLeft - WallOffset;
            Place(w, entries.tyres, node, lateral, mask);
        }
        for (int k = -1; k <= 1; ++k) {
            const PathNode& node = at(c.node + k);
            const double lateral =
                left ? node.drivableLeft - ConeOffset : node.drivableRight + ConeOffset;
            Place(w, entries.cone, node, lateral, mask);
        }
    }
    // The start lights beside the finish line, over the left-hand run-off.
    const int finish = std::clamp(int(route.finishAt / NodeSpacing), 0, n - 1);
    // A route without corners (a drag strip, a wide oval) has its tyres
    // beside the finish on the right.
    if (corners.empty())
        for (int k = std::max(finish - CornerSpan, 0); k <= std::min(finish + CornerSpan, n - 1);
             ++k)
            Place(w, entries.tyres, path.nodes[size_t(k)],
                  path.nodes[size_t(k)].drivableRight + WallOffset, mask);
    if (entries.lights >= 0 && w->objectCount < MaxWorldObjects) {
        const PathNode& node = path.nodes[size_t(finish)];
        int32_t x, y;
        Beside(node, node.drivableLeft - 3.0, x, y);
        auto* lights = new PlacedObject(x, y);
        lights->duplicator = int16_t(entries.lights);
        lights->flagWord = 8 | PlacedStartLight;
        lights->heading = float(std::atan2(-node.direction[0], node.direction[1]));
        lights->height = float(node.position.z / 65536.0 + 4);
        lights->configMask = mask;
        w->objects[w->objectCount++] = lights;
    }
}

void AddRouteCameras(TrackWorld* w, int config, bool ownObjects) {
    if (config < 1 || config > int(w->configs.size())) return;
    TrackPath& path = w->configs[size_t(config - 1)].path;
    const int n = int(path.nodes.size());
    const uint32_t mask = ConfigMask(config, ownObjects);
    // Nodes over a camera's ground triangle keep that camera.
    for (PathNode& node : path.nodes) {
        const int r = FindCameraTriangle(w, node.position);
        if (r >= 0 && r < w->objectCount && w->objects[r]->TypeCode() == ObjectCamera)
            node.cameraObject = r;
    }
    for (int first = 0; first < n && w->objectCount < MaxWorldObjects; first += CameraSpan) {
        // The last stretch takes the remainder when it is short.
        int end = std::min(first + CameraSpan, n);
        if (n - end < CameraSpan / 2) end = n;
        bool covered = true;
        for (int i = first; i < end; ++i)
            covered = covered && path.nodes[size_t(i)].cameraObject >= 0;
        if (covered) {
            if (end == n) break;
            continue;
        }
        const PathNode& a = path.nodes[size_t(first)];
        const PathNode& b = path.nodes[size_t(end - 1)];
        const PathNode& middle = path.nodes[size_t((first + end) / 2)];
        // On the outside of the stretch's turn, where the cars come towards
        // the camera and run past it.
        const bool right = PathTurn(a, b) > 0;
        const double lateral =
            right ? middle.drivableRight + CameraOffset : middle.drivableLeft - CameraOffset;
        int32_t x, y;
        Beside(middle, lateral, x, y);
        auto* camera = new CameraObject(x, y);
        camera->height = float(middle.position.z / 65536.0 + CameraHeight);
        camera->zoom = 1.5f;
        camera->configMask = mask;
        const int index = w->objectCount;
        w->objects[w->objectCount++] = camera;
        for (int i = first; i < end; ++i)
            if (path.nodes[size_t(i)].cameraObject < 0) path.nodes[size_t(i)].cameraObject = index;
        if (end == n) break;
    }
}

namespace {

// The ground point lateral metres to the right of node and along metres
// ahead of it.
void Around(const PathNode& node, double lateral, double along, double& x, double& y) {
    x = node.position.x / 65536.0 + lateral * node.direction[1] + along * node.direction[0];
    y = node.position.y / 65536.0 - lateral * node.direction[0] + along * node.direction[1];
}

// The first point from `lateral` outwards (away from the road, by `side`)
// with grass all round it; false within 24 m.
bool GrassBeside(const GrassTest& grass, const PathNode& node, double lateral, double along,
                 int side, double clearance, double& x, double& y, double& z) {
    for (double out = 0; out <= 24; out += 2) {
        Around(node, lateral + side * out, along, x, y);
        if (grass(x, y, clearance, z)) return true;
    }
    return false;
}

void Append(TrackWorld* w, TrackObject* o, uint32_t mask) {
    if (w->objectCount >= MaxWorldObjects) {
        delete o;
        return;
    }
    o->configMask = mask;
    o->ComputeBounds(w);
    w->objects[w->objectCount++] = o;
}

// A row of three flags along the path from node, starting `lateral` metres
// out on `side`.
void AddFlagRow(TrackWorld* w, const GrassTest& grass, const PathNode& node, double lateral,
                int side, int material, uint32_t mask) {
    for (int k = 0; k < 3; ++k) {
        double x, y, z;
        if (!GrassBeside(grass, node, lateral, FlagSpacing * (k - 1), side, FlagWidth + 1, x, y, z))
            continue;
        auto* flag =
            new FlagObject(int32_t(std::lround(x * 65536)), int32_t(std::lround(y * 65536)));
        flag->width = float(FlagWidth);
        flag->height = float(FlagHeight);
        flag->topHeight = float(z + FlagPole);
        flag->material = uint16_t(material);
        Append(w, flag, mask);
    }
}

} // namespace

void AddRouteSpectators(TrackWorld* w, int config, const RouteDescription& route, bool ownObjects,
                        const GrassTest& grass, int flagMaterial) {
    if (config < 1 || config > int(w->configs.size())) return;
    const TrackPath& path = w->configs[size_t(config - 1)].path;
    const int n = int(path.nodes.size());
    if (n == 0) return;
    const uint32_t mask = ConfigMask(config, ownObjects);
    auto at = [&](int i) -> const PathNode& { return path.nodes[size_t((i % n + n) % n)]; };
    // Flags beside the finish, across from the pit lane (behind the start
    // lights), and beyond the pit lane by its boxes.
    const int finish = std::clamp(int(route.finishAt / NodeSpacing), 0, n - 1);
    const PathNode& line = path.nodes[size_t(finish)];
    const int pitSide = route.pits.offset > 0 ? 1 : route.pits.offset < 0 ? -1 : 0;
    if (pitSide <= 0)
        AddFlagRow(w, grass, line, line.drivableRight + 4, 1, flagMaterial, mask);
    else
        AddFlagRow(w, grass, line, line.drivableLeft - 6, -1, flagMaterial, mask);
    if (pitSide != 0) {
        const double edge = pitSide > 0 ? line.drivableRight : line.drivableLeft;
        AddFlagRow(w, grass, line, edge + pitSide * 4, pitSide, flagMaterial, mask);
    }
    std::vector<Corner> corners = FindCorners(path, route.closed);
    // A route without corners has its post and its crowd past the finish,
    // the crowd across from the pit lane.
    if (corners.empty())
        corners.push_back({std::min(finish + 10, n - 1), pitSide > 0 ? -1.0 : 1.0});
    for (size_t i = 0; i < corners.size(); ++i) {
        const Corner& c = corners[i];
        const PathNode& node = at(c.node);
        const bool left = c.turn > 0;
        const int inside = left ? -1 : 1;
        // The marshal's post on the inside, facing the corner.
        double x, y, z;
        const double inner = left ? node.drivableLeft : node.drivableRight;
        if (GrassBeside(grass, node, inner + inside * MarshalOffset, 0, inside, 1.0, x, y, z)) {
            auto* marshal =
                new PersonObject(int32_t(std::lround(x * 65536)), int32_t(std::lround(y * 65536)));
            marshal->heading = float(std::atan2(-node.direction[0], node.direction[1]) +
                                     (left ? -1 : 1) * std::numbers::pi / 2);
            marshal->height = float(z + Seated);
            Append(w, marshal, mask);
        }
        // A crowd behind the tyres on the outside of the sharpest corners,
        // looking at the corner.
        if (int(i) >= CrowdCorners) continue;
        const double outer = left ? node.drivableRight : node.drivableLeft;
        if (!GrassBeside(grass, node, outer - inside * CrowdOffset, 0, -inside, CrowdLength / 2 + 1,
                         x, y, z))
            continue;
        auto* crowd =
            new CrowdObject(int32_t(std::lround(x * 65536)), int32_t(std::lround(y * 65536)));
        // The row runs along the road; its figures face across it.
        crowd->heading =
            float(std::atan2(node.direction[1], node.direction[0]) + (left ? 0 : std::numbers::pi));
        crowd->length = float(CrowdLength);
        crowd->startHeight = crowd->endHeight = float(z + Seated);
        Append(w, crowd, mask);
    }
}

double PathTurn(const PathNode& a, const PathNode& b) {
    const double cross =
        double(a.direction[0]) * b.direction[1] - double(a.direction[1]) * b.direction[0];
    const double dot =
        double(a.direction[0]) * b.direction[0] + double(a.direction[1]) * b.direction[1];
    return std::atan2(cross, dot);
}

uint32_t ConfigMask(int config, bool ownObjects) {
    return ownObjects ? 0x00010001u | 1u << config | 1u << (16 + config) : 0xFFFFFFFFu;
}
