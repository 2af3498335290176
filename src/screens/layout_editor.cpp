// The layout editor screen: the free camera kept above the ground, the edit
// keys, the object labels that select, and the panel of categories, entries
// and layout files.
#include "screens/layout_editor.h"

#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "core/base/input.h"
#include "core/base/message_colours.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text_ids.h"
#include "net/net.h"
#include "net/session.h"
#include "platform/keys.h"
#include "presentation/race_camera.h"
#include "presentation/scenery_figures.h"
#include "race/car_timing.h"
#include "race/game_session.h"
#include "race/layout_net.h"
#include "race/race.h"
#include "race/race_net.h"
#include "race/race_record.h"
#include "race/race_settings.h"
#include "render/free_camera.h"
#include "render/view.h"
#include "screens/game_keys.h"
#include "screens/layout_markers.h"
#include "screens/screens.h"
#include "sound/sound.h"
#include "ui/buttons.h"
#include "ui/colours.h"
#include "ui/dialogs.h"
#include "ui/rows.h"
#include "ui/screen.h"
#include "vehicle/car.h"
#include "world/draw/world_draw.h"
#include "world/layout_circles.h"
#include "world/layout_file.h"
#include "world/layout_objects.h"
#include "world/track_object.h"
#include "world/track_path.h"
#include "world/track_world.h"
#include "world/world.h"
#include "world/world_queries.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using namespace platform;

constexpr float Pi = 3.14159265f;
constexpr int ViewEditor = 5; ///< the race view's user view: the camera is the editor's

bool StartsWith(const char* name, const char* word) {
    for (; *word; ++word, ++name)
        if (std::tolower(uint8_t(*name)) != *word) return false;
    return true;
}

bool LayoutFull(const TrackWorld* w) {
    return w->layoutObjectCount >= MaxLayoutObjects || w->objectCount >= MaxWorldObjects;
}

const PlacedObject* SelectedPlaced(const LayoutEditorChoices& c, const TrackWorld* w) {
    int i = c.selectedObject;
    if (c.category == CategoryCircles || i < w->objectCount - w->layoutObjectCount ||
        i >= w->objectCount)
        return nullptr;
    const TrackObject* o = w->objects[i];
    return o && o->TypeCode() == ObjectPlaced ? static_cast<const PlacedObject*>(o) : nullptr;
}

bool CircleSelected(const LayoutEditorChoices& c) {
    return c.category == CategoryCircles && c.selectedObject >= 0 &&
           c.selectedObject < LayoutCircles.count;
}

int HalfWidth(const LayoutEditorChoices& c) {
    return std::clamp(int(std::lround(c.width / 2)), 1, 15);
}

// The record of a new object of a kind at the cursor: 0 a library object of
// the selected type, 1..5 route objects, 6 a circle (a route check's heading
// byte is its order, which the caller fills).
LayoutObjectRecord CursorRecord(const LayoutEditorChoices& c, const FixedVector& p, int kind) {
    LayoutObjectRecord r;
    r.x = int16_t(p.x >> 12);
    r.y = int16_t(p.y >> 12);
    r.z = int8_t(std::clamp(p.z >> 14, -128, 127));
    r.heading = LayoutHeadingByte(c.heading);
    if (kind == 0) {
        r.index = uint8_t(c.selectedType);
    } else if (kind == 6) {
        r.flags = uint8_t((c.selectedType == 0 ? 0x80 + (c.figure & 3) : 0) + HalfWidth(c) * 4);
        r.index = 255;
    } else {
        r.flags = uint8_t(0x80 | (kind == 1 ? 0 : HalfWidth(c) << 2) | (kind >= 3 ? kind - 2 : 0));
    }
    return r;
}

bool HasGround(const LayoutObjectRecord& r) {
    return LayoutObjectUnpack(r).valid;
}

void Changed(LayoutEditorChoices& c) {
    c.layoutState = 2;
}

// An object or circle added, moved or removed: a replay of the race so far
// could not play it back, so the recording ends.
void Edited(LayoutEditorChoices& c) {
    CancelReplayRecording();
    Changed(c);
}

void AddKey(LayoutEditorChoices& c, const TrackWorld* w, const FixedVector* cursor) {
    if (c.category == CategoryCircles) {
        if (LayoutCircles.count >= MaxLayoutCircles - 1) {
            UiNotice("Can't add more circles");
            return;
        }
        if (!cursor) {
            c.selectedObject = -1;
            return;
        }
        LayoutObjectRecord r = CursorRecord(c, *cursor, 6);
        if (c.selectedType != 0) r.heading = uint8_t(LayoutCountRouteChecks());
        c.selectedObject = LayoutCircles.count;
        LayoutQueueEdit(LayoutEditAdd, r);
        Edited(c);
        return;
    }
    if (c.selectedType < 0) {
        UiNotice("No object type is selected");
        return;
    }
    if (LayoutFull(w)) {
        UiNotice("Can't add more objects");
        return;
    }
    if (!cursor) {
        c.selectedObject = -1;
        return;
    }
    LayoutObjectRecord r = CursorRecord(c, *cursor, 0);
    if (!HasGround(r)) {
        UiMessage("Can't add : invalid position", ColourError);
        return;
    }
    c.selectedObject = w->objectCount;
    LayoutQueueEdit(LayoutEditAdd, r);
    Edited(c);
}

// The selected circle goes as r (a remove and an add, sent alike); the
// selection follows it to the end of the list.
void ReplaceSelectedCircle(LayoutEditorChoices& c, const LayoutObjectRecord& r) {
    LayoutQueueEdit(LayoutEditRemove,
                    LayoutRecordFromBytes(LayoutCircles.circles[c.selectedObject].record));
    LayoutQueueEdit(LayoutEditAdd, r);
    c.selectedObject = LayoutCircles.count - 1;
    Edited(c);
}

void MoveKey(LayoutEditorChoices& c, const TrackWorld* w, const FixedVector* cursor) {
    if (CircleSelected(c)) {
        if (!cursor) return;
        const uint8_t* old = LayoutCircles.circles[c.selectedObject].record;
        LayoutObjectRecord r = CursorRecord(c, *cursor, 6);
        if (!(old[5] & 0x80)) r.heading = old[7];
        ReplaceSelectedCircle(c, r);
        return;
    }
    const PlacedObject* p = SelectedPlaced(c, w);
    if (!p) {
        UiNotice("No object is selected to move");
        return;
    }
    if (!cursor) return;
    int kind = LayoutObjectKind(*p);
    LayoutObjectRecord r;
    if (kind == 0) {
        LayoutEditorChoices own = c;
        if (own.selectedType < 0) own.selectedType = p->duplicator;
        r = CursorRecord(own, *cursor, 0);
    } else {
        r = CursorRecord(c, *cursor, kind);
    }
    if (!HasGround(r)) {
        UiMessage("Can't move : invalid position", ColourError);
        return;
    }
    LayoutQueueEdit(LayoutEditRemove, LayoutObjectPack(*p));
    LayoutQueueEdit(LayoutEditAdd, r);
    c.selectedObject = w->objectCount - 1;
    Edited(c);
}

void DeleteKey(LayoutEditorChoices& c, const TrackWorld* w) {
    if (CircleSelected(c)) {
        LayoutQueueEdit(LayoutEditRemove,
                        LayoutRecordFromBytes(LayoutCircles.circles[c.selectedObject].record));
    } else if (const PlacedObject* p = SelectedPlaced(c, w)) {
        LayoutQueueEdit(LayoutEditRemove, LayoutObjectPack(*p));
    } else {
        UiNotice("No object is selected to delete");
        return;
    }
    c.selectedObject = -1;
    Edited(c);
}

void RouteKey(LayoutEditorChoices& c, const TrackWorld* w, int kind, const FixedVector* cursor) {
    static const char* const names[] = {"start position", "finish line", "1st checkpoint",
                                        "2nd checkpoint", "3rd checkpoint"};
    c.selectedType = -1;
    if (LayoutHasKind(w, kind)) {
        char text[64];
        std::snprintf(text, sizeof text, "A %s has already been created", names[kind - 1]);
        UiNotice(text);
        return;
    }
    if (LayoutFull(w)) {
        UiNotice("Can't add more objects");
        return;
    }
    if (cursor) {
        c.selectedObject = w->objectCount;
        LayoutQueueEdit(LayoutEditAdd, CursorRecord(c, *cursor, kind));
        Edited(c);
    } else {
        c.selectedObject = -1;
    }
    // A new route starts as a one-lap event.
    QueueRaceLengthReset(1);
}

} // namespace

int LayoutObjectCategory(const char* name) {
    if (!name) return CategoryObjects;
    if (StartsWith(name, "chalk")) return CategoryChalk;
    if (StartsWith(name, "cone")) return CategoryCones;
    if (StartsWith(name, "tyre")) return CategoryTyres;
    return CategoryObjects;
}

void LayoutEditorEditKey(LayoutEditorChoices& c, const TrackWorld* w, int key,
                         const FixedVector* cursor) {
    if (!w) return;
    switch (key) {
    case 'O':
        AddKey(c, w, cursor);
        return;
    case 'M':
        MoveKey(c, w, cursor);
        return;
    case VkDelete:
    case KeyCodeDelete:
        DeleteKey(c, w);
        return;
    case 'C':
        c.selectedObject = c.selectedType = -1;
        return;
    default:
        break;
    }
    const char* route = "SF123";
    const char* at = key > 0 && key < 128 ? std::strchr(route, key) : nullptr;
    if (at && c.category != CategoryCircles) RouteKey(c, w, int(at - route) + 1, cursor);
}

bool LayoutEditorRouteIndexEntered(LayoutEditorChoices& c, const char* text, int& last) {
    last = LayoutCountRouteChecks() - 1;
    char* end = nullptr;
    const long index = text ? std::strtol(text, &end, 10) : -1;
    while (end && *end == ' ') ++end;
    if (!text || end == text || *end || index < 0 || index > last) return false;
    if (!CircleSelected(c)) return true;
    const uint8_t* old = LayoutCircles.circles[c.selectedObject].record;
    if (LayoutCircleRestricted(LayoutCircles.circles[c.selectedObject]) || old[7] == index)
        return true;
    LayoutObjectRecord r = LayoutRecordFromBytes(old);
    r.heading = uint8_t(index);
    ReplaceSelectedCircle(c, r);
    return true;
}

bool LayoutEditorMeasureKey(LayoutEditorChoices& c, const FixedVector* cursor) {
    if (c.measuring != 0) {
        c.measuring = 0;
        return true;
    }
    if (!cursor) return false;
    c.measureFrom = c.measureTo = *cursor;
    c.measuring = 1;
    return true;
}

void LayoutEditorMeasureFrame(LayoutEditorChoices& c, const FixedVector* cursor) {
    if (c.measuring == 0) return;
    c.measuring = cursor ? 2 : 1;
    if (cursor) c.measureTo = *cursor;
}

double LayoutEditorMeasuredDistance(const LayoutEditorChoices& c) {
    if (c.measuring != 2) return 0;
    const double dx = FixedToDouble(int64_t(c.measureTo.x) - c.measureFrom.x);
    const double dy = FixedToDouble(int64_t(c.measureTo.y) - c.measureFrom.y);
    const double dz = FixedToDouble(int64_t(c.measureTo.z) - c.measureFrom.z);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool LayoutEditorPreviewPose(const LayoutEditorChoices& c, const TrackWorld* w,
                             const FixedVector& cursor, FixedTransform& pose) {
    if (!w || c.category == CategoryCircles || c.selectedType < 0 ||
        size_t(c.selectedType) >= w->duplicators.size() ||
        !w->duplicators[size_t(c.selectedType)].layoutUse)
        return false;
    const LayoutUnpacked u = LayoutObjectUnpack(CursorRecord(c, cursor, 0));
    if (!u.valid) return false;
    PlacedObject preview(u.position.x, u.position.y);
    preview.height = u.height;
    preview.heading = u.heading;
    preview.angle2 = u.pitch;
    preview.angle3 = u.roll;
    // The library entry's mesh carries its scale.
    PlacedTransform(preview, 1.0f, pose);
    return true;
}

float LayoutEditorHeightKeys(float height, int direction, float seconds, float top) {
    if (direction == 0) return height;
    const float factor = std::pow(direction > 0 ? 2.0f : 0.5f, seconds);
    return std::clamp(height * factor, 0.4f, top);
}

float LayoutEditorRollKeys(float roll, bool left, bool right, float seconds) {
    const float step = Pi / 2 * seconds;
    if (left && right) return roll > 0 ? std::max(0.0f, roll - step) : std::min(0.0f, roll + step);
    if (right) return std::min(Pi / 2, roll + step);
    if (left) return std::max(-Pi / 2, roll - step);
    return roll;
}

float LayoutEditorZoomKeys(float fov, bool k4, bool k5, bool k6, bool k7, float seconds) {
    if (!k4 && !k5 && !k6 && !k7) return fov;
    float s = std::sin(fov * Pi / 360);
    auto rate = [](bool fast, bool slow) {
        return fast && slow ? 0.1f : fast ? 0.3f : slow ? 0.0333f : 0.0f;
    };
    if (k6 || k7) s = std::min(0.95f, s + seconds * rate(k7, k6));
    if (k4 || k5) s = std::max(0.05f, s - seconds * rate(k4, k5));
    return std::clamp(114.59155f * std::asin(s), 10.0f, 120.0f);
}

FixedVector LayoutEditorFollowLead(const FixedVector& p, const float v[3], float smoothing) {
    auto lead = [smoothing](int32_t at, float speed) {
        const double moved = std::round(double(smoothing) * speed * 32768);
        return int32_t(std::clamp(double(at) + moved, double(INT32_MIN), double(INT32_MAX)));
    };
    return {lead(p.x, v[0]), lead(p.y, v[1]), lead(p.z, v[2])};
}

namespace {

// Metres of the point ahead of node n along its direction.
double Along(const PathNode& n, double x, double y) {
    return (x - FixedToDouble(n.position.x)) * n.direction[0] +
           (y - FixedToDouble(n.position.y)) * n.direction[1];
}

} // namespace

bool LayoutEditorKeepInside(const TrackPath& path, int& node, FixedVector& point) {
    const int count = int(path.nodes.size());
    if (count == 0) return false;
    const bool closed = (path.flags & PathClosed) != 0;
    double x = FixedToDouble(point.x), y = FixedToDouble(point.y);
    if (node < 0 || node >= count) {
        double best = 0;
        for (int i = 0; i < count; ++i) {
            const double dx = x - FixedToDouble(path.nodes[size_t(i)].position.x);
            const double dy = y - FixedToDouble(path.nodes[size_t(i)].position.y);
            if (node < 0 || dx * dx + dy * dy < best) node = i, best = dx * dx + dy * dy;
        }
    }
    auto next = [&](int i) { return i + 1 < count ? i + 1 : closed ? 0 : -1; };
    auto previous = [&](int i) { return i > 0 ? i - 1 : closed ? count - 1 : -1; };
    // The segment whose first node the point lies ahead of and whose second
    // it lies behind.
    for (int guard = 0; guard < count; ++guard) {
        const int back = previous(node), ahead = next(node);
        if (Along(path.nodes[size_t(node)], x, y) < 0 && back >= 0)
            node = back;
        else if (ahead >= 0 && Along(path.nodes[size_t(ahead)], x, y) >= 0)
            node = ahead;
        else
            break;
    }
    const PathNode& a = path.nodes[size_t(node)];
    const int second = next(node);
    if (second < 0 || count == 1) {
        // Past the last node of an open path: 2 m before its end.
        const double over = Along(a, x, y) + 2;
        if (over > 0) x -= over * a.direction[0], y -= over * a.direction[1];
    } else if (!closed && node == 0 && Along(a, x, y) < 2) {
        const double under = 2 - Along(a, x, y);
        x += under * a.direction[0], y += under * a.direction[1];
    }
    const PathNode& b = second >= 0 ? path.nodes[size_t(second)] : a;
    const double ta = Along(a, x, y), tb = Along(b, x, y);
    const double t = ta - tb > 1e-9 ? std::clamp(ta / (ta - tb), 0.0, 1.0) : 0.0;
    auto mix = [t](double p, double q) { return p + (q - p) * t; };
    const double cx = mix(FixedToDouble(a.position.x), FixedToDouble(b.position.x));
    const double cy = mix(FixedToDouble(a.position.y), FixedToDouble(b.position.y));
    double dx = mix(a.direction[0], b.direction[0]), dy = mix(a.direction[1], b.direction[1]);
    const double length = std::hypot(dx, dy);
    if (length < 1e-6) return true;
    dx /= length, dy /= length;
    // The right-hand side, where the drivable right limit is positive.
    const double rx = dy, ry = -dx;
    const double offset = (x - cx) * rx + (y - cy) * ry;
    const double left = mix(a.drivableLeft, b.drivableLeft) + 1;
    const double right = mix(a.drivableRight, b.drivableRight) - 1;
    const double kept = left <= right ? std::clamp(offset, left, right) : (left + right) / 2;
    x += (kept - offset) * rx;
    y += (kept - offset) * ry;
    point.x = int32_t(std::clamp(std::round(x * 65536), double(INT32_MIN), double(INT32_MAX)));
    point.y = int32_t(std::clamp(std::round(y * 65536), double(INT32_MIN), double(INT32_MAX)));
    return true;
}

int LayoutEditorLengthStep(int code, bool up) {
    if (up) return code < MaxResetLengthCode ? std::max(code, 0) + 1 : -1;
    return code > 1 ? std::min(code - 1, MaxResetLengthCode) : -1;
}

void LayoutEditorLengthKey(LayoutEditorChoices& c, bool up) {
    if (RaceGuestConnecting()) {
        UiNotice("Please wait - a guest is connecting");
        return;
    }
    const int code = LayoutEditorLengthStep(RaceLengthCode(), up);
    if (code < 0) return;
    QueueRaceLengthReset(code);
    Changed(c);
}

// The screen.

namespace {

struct EditorScreen {
    Screen screen;
    LayoutEditorChoices choices;
    int cameraMode = 0;           ///< 0 low, 1 high
    float height[2] = {2.6f, 30}; ///< metres above the ground
    int16_t pitch[2] = {2185, 15474};
    int savedViewMode = 0;
    bool viewChanged = true;
    bool movedWhilePaused = false; ///< the camera was moved by hand during the pause
    float roll = 0;                ///< radians, -pi/2..pi/2
    bool following = false;        ///< the camera follows the viewed car
    const Car* followed = 0;       ///< the car the anchor was taken of; compared only
    FixedVector anchor{};          ///< the followed car's lead at the last step, 16.16
    uint32_t lastStep = 0;         ///< the race step the follow steps have reached
    int pathNode = -1;             ///< the path node the camera was found after last
    uint8_t held[256] = {};
    char name[32] = {};
    bool placingOffered = false; ///< offline, or online with admin rights
    int savedHudLevel = 1;       ///< the game's HUD level to give back at closing
};
EditorScreen editor;
bool open = false;

// The free camera's move speeds, m/s, by camera (low, high) and by whether it
// follows a car. Program lifetime: kept from one opening to the next.
float moveSpeeds[2][2] = {{40, 5}, {120, 15}};

TrackWorld* World() {
    return CurrentWorld;
}

// The ground under the camera, 16.16; the camera's own height without one.
int32_t GroundUnder(const FixedVector& p) {
    int32_t ground = VerticalRayHit(p.x, p.y, p.z, true);
    return ground;
}

// The editor's bits of Config.screenFlags (kept in the configuration); 0x10
// inverts the right-button look (render/free_camera.cpp).
constexpr int ScreenInterfaceHidden = 0x8;
constexpr int ScreenHideKeys = 0x40;
constexpr int ScreenFollowCar = 0x400;

bool InterfaceShown() {
    return !(Config.screenFlags & ScreenInterfaceHidden);
}

// Layout objects are labelled and drawn: placing is offered and "Place
// objects" is on.
bool PlacingObjects(const EditorScreen& e) {
    return e.placingOffered && (Config.screenFlags & ScreenPlaceObjects);
}

// The edit keys act and the library shows.
bool EditMode(const EditorScreen& e) {
    return PlacingObjects(e) && InterfaceShown();
}

bool Paused() {
    return RaceControl.paused != 0;
}

bool Seeking() {
    return CurrentGame && CurrentGame->seekActive;
}

float TopHeight(const EditorScreen& e) {
    return e.cameraMode ? 40.0f : 2.6f;
}

void SetCameraMode(EditorScreen& e, int mode) {
    ViewCamera& c = *CurrentCamera;
    e.pitch[e.cameraMode] = c.pitch;
    e.cameraMode = mode;
    c.pitch = e.pitch[mode];
    FreeCamera.mode = mode == 0 ? FreeCameraWalking : FreeCameraOverhead;
    e.viewChanged = true;
}

// The camera goes to p at the height setting above the ground there, which
// is also the plane that picking and panning grab; the motion glides to it.
void PutOnGround(EditorScreen& e, FixedVector p) {
    if (const TrackWorld* w = World(); w && w->pathWithNodes)
        LayoutEditorKeepInside(*w->pathWithNodes, e.pathNode, p);
    const int32_t ground = GroundUnder(p);
    CurrentCamera->position = {p.x, p.y, ground + ToFixed(e.height[e.cameraMode])};
    FreeCamera.pickHeight = ground;
    RetargetCameraMotion();
}

void SetRoll(EditorScreen& e, float roll) {
    if (roll == e.roll) return;
    e.roll = roll;
    SetMotionTarget(CameraMotion[MotionRoll], roll, 0, Config.editorSoft);
}

FixedVector FollowLead(const Car& car) {
    const float v[3] = {car.velocity.x, car.velocity.y, car.velocity.z};
    return LayoutEditorFollowLead(car.position, v, Config.editorSoft);
}

// Following starts from where the camera is: only the car's later moves
// carry it along.
void StartFollowing(EditorScreen& e, const Car& car) {
    e.following = true;
    e.followed = &car;
    e.anchor = FollowLead(car);
    e.lastStep = CurrentRace ? CurrentRace->step : 0;
    Config.screenFlags |= ScreenFollowCar;
}

void StopFollowing(EditorScreen& e) {
    e.following = false;
    e.followed = nullptr;
    Config.screenFlags &= ~ScreenFollowCar;
}

// One 10 ms step of the camera following a car, on the camera's place p (its
// motion target): it moves as the car's lead moved; Ctrl with the arrows
// changes height and roll, the arrows alone move it across the ground at
// the follow speed. It is kept inside the drivable area; its height over
// the ground is fitted after the frame's steps.
void FollowStep(EditorScreen& e, const Car& car, FixedVector& p) {
    const FixedVector back = CurrentCamera->backDirection;
    const FixedVector lead = FollowLead(car);
    p.x += lead.x - e.anchor.x;
    p.y += lead.y - e.anchor.y;
    p.z += lead.z - e.anchor.z;
    e.anchor = lead;
    if (Input.ctrlHeld) {
        // Both held: the height stays.
        const int direction = int(Input.upHeld) - int(Input.downHeld);
        float& h = e.height[e.cameraMode];
        h = LayoutEditorHeightKeys(h, direction, 0.01f, TopHeight(e));
        SetRoll(e, LayoutEditorRollKeys(e.roll, Input.leftHeld, Input.rightHeld, 0.01f));
    } else {
        const int forward = int(Input.upHeld) - int(Input.downHeld);
        const int strafe = int(Input.rightHeld) - int(Input.leftHeld);
        FixedVector f{-back.x, -back.y, 0};
        if ((forward || strafe) && (f.x || f.y)) {
            FixedNormalise(f);
            const FixedVector r{f.y, -f.x, 0};
            const double step = double(moveSpeeds[e.cameraMode][1]) * 0.01 * 65536;
            p.x += int32_t(std::lround((f.x * forward + r.x * strafe) / 65536.0 * step));
            p.y += int32_t(std::lround((f.y * forward + r.y * strafe) / 65536.0 * step));
        }
    }
    if (const TrackWorld* w = World(); w && w->pathWithNodes)
        LayoutEditorKeepInside(*w->pathWithNodes, e.pathNode, p);
}

// The follow steps the race has made since the last frame. Following stops
// when the view goes to another car or to none (a new race has new cars).
// Each step's height over the ground would be replaced by the next one's
// before anything is drawn or the motion moves, so the ground is found once,
// under where the last step left the camera.
void FollowCar(EditorScreen& e) {
    const Car* car = CurrentGame ? CurrentGame->viewedCar : nullptr;
    if (!car || car != e.followed) {
        StopFollowing(e);
        return;
    }
    const uint32_t now = CurrentRace ? CurrentRace->step : 0;
    const uint32_t steps = std::min<uint32_t>(now - e.lastStep, 100);
    e.lastStep = now;
    if (steps == 0) return;
    FixedVector p{ToFixed(CameraMotion[MotionPositionX].target),
                  ToFixed(CameraMotion[MotionPositionY].target),
                  ToFixed(CameraMotion[MotionPositionZ].target)};
    for (uint32_t i = 0; i < steps; ++i) FollowStep(e, *car, p);
    PutOnGround(e, p);
}

// Keys 4 to 7 zoom; the view's width follows the field of view.
void ZoomKeys(float seconds) {
    const float fov = LayoutEditorZoomKeys(Config.editorFov, Input.keys['4'], Input.keys['5'],
                                           Input.keys['6'], Input.keys['7'], seconds);
    // The options' slider may have set the field of view too.
    Config.editorFov = fov;
    Config.editorViewScale = 2.0f * std::tan(fov * Pi / 360);
    CurrentCamera->viewWidth = ToFixed(Config.editorViewScale);
}

void UpdateCamera(EditorScreen& e) {
    ViewCamera& c = *CurrentCamera;
    const float dt = float(Timing.realMs) * 0.001f;
    if (e.following) FollowCar(e);
    // While paused a followed car stands still: the keys move the camera
    // as they do when it follows none.
    const bool byKeys = !e.following || Paused();
    const FixedVector before = c.position;
    if (Input.ctrlHeld && byKeys) {
        // Up wins when both are held.
        const int direction = Input.upHeld ? 1 : Input.downHeld ? -1 : 0;
        float& h = e.height[e.cameraMode];
        const float was = h;
        h = LayoutEditorHeightKeys(h, direction, dt, TopHeight(e));
        if (h != was) e.viewChanged = true;
        SetRoll(e, LayoutEditorRollKeys(e.roll, Input.leftHeld, Input.rightHeld, dt));
    } else if (byKeys) {
        // The high camera's moves grow with its height (twice the height per
        // unit of speed): the set speed over the ground either way.
        const double speed = moveSpeeds[e.cameraMode][e.following ? 1 : 0];
        const double high = speed / std::max(1.0, 2 * std::fabs(c.position.z / 65536.0));
        FreeCameraKeyMove(ToFixed(e.cameraMode ? high : speed));
    }
    if (c.position.x != before.x || c.position.y != before.y || c.position.z != before.z)
        e.viewChanged = true;
    if (!Paused())
        e.movedWhilePaused = false;
    else if (e.viewChanged)
        e.movedWhilePaused = true;
    if (e.viewChanged) {
        FixedVector p;
        GetCameraPosition(p, nullptr);
        if (c.position.x != before.x || c.position.y != before.y) p = c.position;
        PutOnGround(e, p);
        e.viewChanged = false;
    }
    ZoomKeys(dt);
    StepCameraMotion(dt);
    ApplyCameraMotion();
}

// Width with W and E, heading with comma and full stop, while held.
void HeldKeys(LayoutEditorChoices& c) {
    const float dt = float(Timing.realMs) * 0.001f;
    const float w = std::min(dt * 4, 1.0f);
    if (Input.keys['W']) c.width = std::max(2.0f, c.width - w);
    if (Input.keys['E']) c.width = std::min(30.0f, c.width + w);
    float turn = 0;
    if (Input.keys[VkComma]) turn += std::min(dt, Pi);
    if (Input.keys[VkPeriod]) turn -= std::min(dt, Pi);
    c.heading += turn;
    if (c.heading > Pi) c.heading -= 2 * Pi;
    if (c.heading < -Pi) c.heading += 2 * Pi;
}

bool CursorPoint(FixedVector& out) {
    // The pointer's ray through the view the race frame drew last.
    if (CurrentCamera->viewWidth > 0)
        FreeCamera.viewWidth = float(CurrentCamera->viewWidth) / 65536;
    return PickGround(out, FreeCamera.pickHeight) != 0;
}

const UiColour Yellow{255, 255, 0, 0}, Orange{255, 160, 60, 0}, Dim{150, 150, 150, 0};

void LabelClicked(Screen*, intptr_t, intptr_t index) {
    LayoutEditorChoices& c = editor.choices;
    const TrackWorld* w = World();
    if (!w) return;
    if (c.selectedObject == int(index)) {
        c.selectedObject = -1;
        return;
    }
    c.selectedObject = int(index);
    if (c.category == CategoryCircles) {
        const LayoutCircle& circle = LayoutCircles.circles[index];
        c.width = float(2 * LayoutCircleRadius(circle));
        c.selectedType = LayoutCircleRestricted(circle) ? 0 : 1;
        if (c.selectedType == 0) {
            c.figure = circle.record[5] & 3;
            c.heading = LayoutByteHeading(circle.record[7]);
        }
        return;
    }
    const PlacedObject* p = SelectedPlaced(c, w);
    if (!p) return;
    c.heading = p->heading;
    c.selectedType = p->duplicator;
    if (p->duplicator >= 0 && size_t(p->duplicator) < w->duplicators.size())
        c.category =
            LayoutObjectCategory(InstanceObjectName(w->duplicators[size_t(p->duplicator)]));
    else if (p->layoutByte)
        c.width = float(2 * p->layoutByte);
}

// A small square at each layout object (or circle) that selects it.
void DrawLabels(EditorScreen& e) {
    const TrackWorld* w = World();
    const LayoutEditorChoices& c = e.choices;
    auto label = [&](const FixedVector& at, int index) {
        float x, y;
        if (!ProjectToScreen(at, x, y)) return;
        const UiColour* colour = index == c.selectedObject ? &Yellow : &Orange;
        ButtonAdd(&e.screen, x - 0.01f, y - 0.01f, x + 0.01f, y + 0.01f, index, "", 0, 0,
                  ButtonPlain, colour, LabelClicked);
    };
    if (c.category == CategoryCircles) {
        for (int i = 0; i < LayoutCircles.count; ++i) {
            const LayoutCircle& circle = LayoutCircles.circles[i];
            label({circle.x, circle.y, circle.z + 32768}, i);
        }
        return;
    }
    for (int i = w->objectCount - w->layoutObjectCount; i < w->objectCount; ++i) {
        const TrackObject* o = w->objects[i];
        if (!o || o->TypeCode() != ObjectPlaced) continue;
        const auto* p = static_cast<const PlacedObject*>(o);
        label({p->x, p->y, ToFixed(p->height + 0.5f)}, i);
    }
}

void CategoryClicked(Screen*, intptr_t, intptr_t category) {
    LayoutEditorChoices& c = editor.choices;
    c.category = int(category);
    c.selectedObject = -1;
    c.selectedType = c.category == CategoryCircles ? 0 : -1;
}

// The marshal figure of new restricted areas.
void FigureClicked(Screen*, intptr_t, intptr_t figure) {
    editor.choices.figure = int(figure);
}

void TypeClicked(Screen*, intptr_t, intptr_t type) {
    LayoutEditorChoices& c = editor.choices;
    c.selectedType = c.selectedType == int(type) ? -1 : int(type);
    c.selectedObject = -1;
}

void RouteIndexAnswer(Screen* screen, const char* text, intptr_t) {
    int last = 0;
    if (!LayoutEditorRouteIndexEntered(editor.choices, text, last))
        ShowMessageF(screen, "Index must be between 0 and %d", last);
}

void RouteIndexClicked(Screen* screen, intptr_t, intptr_t index) {
    char initial[16];
    std::snprintf(initial, sizeof initial, "%d", int(index));
    OpenTextEntry(screen, RouteIndexAnswer, "route index", 16, 0, initial, 0, DialogAnyText,
                  nullptr);
}

void SaveAnswer(Screen*, const char* text, intptr_t) {
    const TrackWorld* w = World();
    if (!w || !text || !*text) return;
    char path[80];
    LayoutFilePath(path, sizeof path, text);
    if (!LayoutSave(w, path, RaceLengthCode() > 0 ? std::min(RaceLengthCode(), 190) : 1)) {
        UiMessageError("Could not save the layout");
        return;
    }
    editor.choices.layoutState = 1;
    std::snprintf(editor.name, sizeof editor.name, "%s", text);
}

void LoadAnswer(Screen*, const char* text, intptr_t) {
    if (!World() || !text || !*text) return;
    char path[80];
    LayoutFilePath(path, sizeof path, text);
    if (!LayoutSendBegin(path)) return;
    std::snprintf(editor.name, sizeof editor.name, "%s", text);
    editor.choices.layoutState = 1;
    editor.choices.selectedObject = -1;
}

void TrackCode(char* out, size_t size) {
    const TrackWorld* w = World();
    LayoutTrackName(out, size, w->siteCode, w->config, w->reversed);
}

// fresh (the "Save layout" row) starts from the track code, not the name.
void SaveClicked(Screen* screen, intptr_t, intptr_t fresh) {
    char initial[32];
    if (editor.name[0] && !fresh)
        std::snprintf(initial, sizeof initial, "%s", editor.name);
    else
        TrackCode(initial, sizeof initial);
    OpenTextEntry(screen, SaveAnswer, "Enter name of layout to SAVE", 32, 0, initial, 0, 0,
                  nullptr);
}

void LoadClicked(Screen* screen, intptr_t, intptr_t) {
    char initial[32];
    TrackCode(initial, sizeof initial);
    OpenTextEntry(screen, LoadAnswer, "Load Layout", 32, 0, initial, 0, 0, nullptr);
}

void ClearAnswer(Screen*, intptr_t, intptr_t) {
    LayoutQueueEdit(LayoutEditClear, LayoutObjectRecord{});
    const TrackWorld* w = World();
    if (w) LayoutWriteDefault(w->siteCode, w->config, w->reversed);
    editor.name[0] = 0;
    editor.choices.layoutState = 1;
    editor.choices.selectedObject = editor.choices.selectedType = -1;
}

void ClearClicked(Screen* screen, intptr_t, intptr_t) {
    OpenConfirm(screen, ClearAnswer, "Clear all objects from layout?", "", 0, 0, 0);
}

void Row(EditorScreen& e, float& y, const char* text, const UiColour* colour,
         ButtonCallback callback = nullptr, int value = 0) {
    ButtonAdd(callback ? &e.screen : nullptr, 0.55f, y, 0.98f, y + 0.045f, value, text, 0, 0,
              callback ? ButtonPlain : LabelLeft, colour, callback);
    y += 0.05f;
}

// The car the camera would follow: the nearest to it of the race's cars.
Car* NearestCar() {
    RaceRecord* race = CurrentRace;
    if (!race) return nullptr;
    const FixedVector& eye = CurrentCamera->position;
    Car* nearest = nullptr;
    double best = 0;
    for (RaceEntry& entry : race->slots) {
        if (!entry.car) continue;
        const double dx = FixedToDouble(int64_t(entry.car->position.x) - eye.x);
        const double dy = FixedToDouble(int64_t(entry.car->position.y) - eye.y);
        const double dz = FixedToDouble(int64_t(entry.car->position.z) - eye.z);
        const double d = dx * dx + dy * dy + dz * dz;
        if (!nearest || d < best) nearest = entry.car, best = d;
    }
    return nearest;
}

const char* DriverName(const Car* car) {
    const RaceEntry* entry = car ? RaceFindEntry(*car) : nullptr;
    return entry ? entry->info.name : "none";
}

void FollowClicked(Screen*, intptr_t, intptr_t) {
    EditorScreen& e = editor;
    if (e.following) {
        StopFollowing(e);
        return;
    }
    Car* car = NearestCar();
    if (!car || !CurrentGame) return;
    ViewCar(*CurrentGame, car);
    StartFollowing(e, *car);
}

void LengthClicked(Screen*, intptr_t, intptr_t up) {
    LayoutEditorLengthKey(editor.choices, up != 0);
}

void RollChanged(Screen*, intptr_t, intptr_t) {
    SetMotionTarget(CameraMotion[MotionRoll], editor.roll, 0, Config.editorSoft);
}

void HeightChanged(Screen*, intptr_t, intptr_t) {
    editor.viewChanged = true;
}

void OptionsClicked(Screen* screen, intptr_t, intptr_t) {
    SetScreenChild(screen, CreateOptionsScreen(screen, 0));
}

constexpr int LeftRowLayout = 7; ///< label -1..-0.65, control -0.65..-0.3
// The race display keeps the top of the screen: its info line (the frame
// rate or the clock, left or right, down to -0.93) and, from -0.92, its
// message lines on the left. The left column starts below five of those
// lines, the right one below the info line.
constexpr float LeftColumnTop = -0.7f;
constexpr float RightColumnTop = -0.9f;

// The keys' help under the left rows: the edit keys in edit mode, then the
// camera's.
void KeyRows(EditorScreen& e, float y) {
    static const char* const editKeys[] = {"edit keys",
                                           "O - object",
                                           "S - start position",
                                           "F - finish line",
                                           "1 / 2 / 3 - checkpoint",
                                           ", / . - rotate",
                                           "W / E - width",
                                           "DEL - delete",
                                           "M - move / modify",
                                           "C - clear selections"};
    static const char* const keys[] = {"keys",
                                       "ESC - exit",
                                       "SPACE - hide / show",
                                       "arrow keys - move",
                                       "CTRL + arrow - height",
                                       "CTRL + arrow - roll",
                                       "left mouse - move",
                                       "right mouse - rotate",
                                       "V / TAB - change view"};
    const RowLayout& l = CurrentRowLayout();
    auto row = [&](const char* text, bool heading) {
        ButtonAdd(nullptr, l.labelLeft, y, l.valueRight, y + 0.035f, 0, text, 0, 0, LabelLeft,
                  heading ? &InterfaceColours.bigText : &Dim, nullptr);
        y += 0.04f;
    };
    if (EditMode(e))
        for (const char* k : editKeys) row(k, k == editKeys[0]);
    for (const char* k : keys)
        if (k != keys[5] || !PlacingObjects(e)) row(k, k == keys[0]);
}

// The left column: the camera's rows, "Place objects" with the width and
// heading of new objects, then the keys.
void DrawLeftRows(EditorScreen& e) {
    static constexpr UiTextId noYes[] = {TX_3a_smlnobrk, TX_3a_smlysbrk};
    const int callerLayout = int(&CurrentRowLayout() - RowLayouts);
    SelectRowLayout(LeftRowLayout);
    const RowLayout& l = CurrentRowLayout();
    Screen* s = &e.screen;
    const int mode = e.cameraMode;
    float y = LeftColumnTop;
    AddSliderRow(s, mode ? "Move speed (high) %.1f m/s :" : "Move speed (low) %.1f m/s :", y,
                 &moveSpeeds[mode][e.following ? 1 : 0], 1, mode ? 160.0f : 80.0f, nullptr);
    static char follow[64];
    const Car* car = e.following && CurrentGame ? CurrentGame->viewedCar : NearestCar();
    // While paused, a camera moved by hand shows the car it left in yellow.
    std::snprintf(follow, sizeof follow, e.movedWhilePaused ? "%s ^3(%.23s^3)" : "%s (%.23s^8)",
                  "Follow car :", DriverName(car));
    y += l.rowHeight;
    ButtonAdd(s, l.labelLeft, y, l.valueRight, y + l.rowHeight, 0, follow, 0, 0, ButtonPlain,
              e.following ? &InterfaceColours.textSelected : &InterfaceColours.bigText,
              FollowClicked);
    AddSliderRow(s, "Height %.1f m :", y += l.rowHeight, &e.height[mode], 0.4f, TopHeight(e),
                 HeightChanged);
    AddSliderRow2(s, "Roll %.1f\260 :", y += l.rowHeight, &e.roll, -Pi / 2, Pi / 2, RollChanged);
    AddSliderRow(s, "View smoothing %.2f s :", y += l.rowHeight, &Config.editorSoft, 0.1f, 2.5f,
                 nullptr);
    AddXorRow(s, "Invert right button look :", y += l.rowHeight, &Config.screenFlags, 0x10, noYes,
              nullptr);
    AddSliderRow(s, "Field of view %.1f\260 :", y += l.rowHeight, &Config.editorFov, 10, 120,
                 nullptr);
    AddXorRow(s, "Hide Keys :", y += l.rowHeight, &Config.screenFlags, ScreenHideKeys, noYes,
              nullptr);
    if (e.placingOffered) {
        AddXorRow(s, "Place objects :", y += l.rowHeight, &Config.screenFlags, ScreenPlaceObjects,
                  noYes, nullptr);
        if (PlacingObjects(e)) {
            AddSliderRow(s, "Checkpoint width %.0f m :", y += l.rowHeight, &e.choices.width, 2, 30,
                         nullptr);
            AddSliderRow2(s, "Heading %.1f\260 :", y += l.rowHeight, &e.choices.heading, -Pi, Pi,
                          nullptr);
        }
    }
    if (!(Config.screenFlags & ScreenHideKeys)) KeyRows(e, y + l.rowHeight + 0.02f);
    SelectRowLayout(callerLayout);
}

// "laps : %d" between the minus and plus buttons of the race length.
void LengthRow(EditorScreen& e, float& y) {
    static char laps[32];
    const int n = RaceLengthToLaps(RaceLengthCode());
    if (n > 0)
        std::snprintf(laps, sizeof laps, "laps : %d", n);
    else
        std::snprintf(laps, sizeof laps, "error");
    ButtonAdd(&e.screen, 0.55f, y, 0.62f, y + 0.045f, 0, "-", 0, 0, ButtonPlain,
              &InterfaceColours.bigText, LengthClicked);
    ButtonAdd(nullptr, 0.63f, y, 0.90f, y + 0.045f, 0, laps, 0, 0, LabelLeft,
              &InterfaceColours.bigText, nullptr);
    ButtonAdd(&e.screen, 0.91f, y, 0.98f, y + 0.045f, 1, "+", 0, 0, ButtonPlain,
              &InterfaceColours.bigText, LengthClicked);
    y += 0.05f;
}

// The categories and the library entries (or circle kinds) of the chosen
// one, in edit mode.
void LibraryRows(EditorScreen& e, float& y) {
    const TrackWorld* w = World();
    LayoutEditorChoices& c = e.choices;
    static const char* const categories[] = {"chalk", "cones", "tyres", "objects", "marshall"};
    for (int i = 0; i < CategoryCount; ++i)
        Row(e, y, categories[i], i == c.category ? &Yellow : &InterfaceColours.bigText,
            CategoryClicked, i);
    y += 0.02f;
    if (c.category == CategoryCircles) {
        Row(e, y, "Restricted area", c.selectedType == 0 ? &Yellow : &InterfaceColours.bigText,
            TypeClicked, 0);
        Row(e, y, "Route checker", c.selectedType == 1 ? &Yellow : &InterfaceColours.bigText,
            TypeClicked, 1);
        const bool routeCheck =
            CircleSelected(c) && !LayoutCircleRestricted(LayoutCircles.circles[c.selectedObject]);
        if (routeCheck) {
            static char index[32];
            const int order = LayoutCircleOrder(LayoutCircles.circles[c.selectedObject]);
            std::snprintf(index, sizeof index, "route index : %d", order);
            Row(e, y, index, &InterfaceColours.bigText, RouteIndexClicked, order);
        }
        static const char* const figures[] = {"invisible", "marshall", "point left", "point right"};
        for (int f = 0; f < 4 && !routeCheck; ++f)
            Row(e, y, figures[f], f == c.figure ? &Yellow : &InterfaceColours.bigText,
                FigureClicked, f);
    } else {
        for (size_t d = 0; d < w->duplicators.size(); ++d) {
            const Duplicator& entry = w->duplicators[d];
            const char* name = InstanceObjectName(entry);
            if (!entry.layoutUse || LayoutObjectCategory(name) != c.category) continue;
            static char names[256][17];
            std::snprintf(names[d & 255], 17, "%.16s", name ? name : "");
            Row(e, y, names[d & 255],
                int(d) == c.selectedType ? &Yellow : &InterfaceColours.bigText, TypeClicked,
                int(d));
        }
    }
    y += 0.02f;
}

void DrawPanel(EditorScreen& e) {
    const TrackWorld* w = World();
    LayoutEditorChoices& c = e.choices;
    float y = RightColumnTop;
    if (LayoutSending()) {
        Row(e, y, "Loading", &InterfaceColours.bigText);
        return;
    }
    DrawLeftRows(e);
    if (EditMode(e)) LibraryRows(e, y);
    const int count = w->layoutObjectCount + LayoutCircles.count;
    if (e.placingOffered) {
        static char status[2][48];
        std::snprintf(status[0], sizeof status[0], "%s", e.name[0] ? e.name : "[unnamed]");
        if (count)
            std::snprintf(status[1], sizeof status[1], "objects : %d", count);
        else
            std::snprintf(status[1], sizeof status[1], "[empty]");
        for (const char* text : status) Row(e, y, text, &Dim);
        if (c.layoutState == 2) Row(e, y, "Save changes", &InterfaceColours.bigText, SaveClicked);
        Row(e, y, "Load layout", &InterfaceColours.bigText, LoadClicked);
        Row(e, y, "Options", &InterfaceColours.bigText, OptionsClicked);
        if (count) Row(e, y, "Clear all", &InterfaceColours.bigText, ClearClicked);
    } else if (w->layoutObjectCount) {
        Row(e, y, "Save layout", &InterfaceColours.bigText, SaveClicked, 1);
    }
    if (EditMode(e) && LayoutHasStart(w)) LengthRow(e, y);
    if (c.measuring == 2) {
        static char distance[32];
        std::snprintf(distance, sizeof distance, "dist : %.2f m", LayoutEditorMeasuredDistance(c));
        Row(e, y, distance, &InterfaceColours.bigText);
    }
}

void CloseEditor(EditorScreen& e) {
    ViewCamera& c = *CurrentCamera;
    c.roll = 0;
    InitMotionProfile(CameraMotion[MotionRoll], 0, 0);
    if (e.cameraMode != 0) SetCameraMode(e, 0);
    // The race's own field of view again.
    UpdateViewGeometry();
    FreeCamera = FreeCameraSettings{};
    RaceView.viewMode = e.savedViewMode;
    GameKeys.hudLevel = e.savedHudLevel;
    SetLayoutEditorFlag(0);
    open = false;
}

Screen* EditorFrame(Screen* screen) {
    EditorScreen& e = editor;
    if (!screen->alive) {
        CloseEditor(e);
        return nullptr;
    }
    RunScreenChild(screen);
    if (ScreenPoll(screen)) return screen;
    if (!World() || !CurrentGame) {
        CloseScreen(screen);
        return screen;
    }
    for (int k = 0; k < 256; ++k)
        if (!Input.keys[k]) e.held[k] = 0;
    UpdateCamera(e);
    if (e.choices.measuring) {
        FixedVector cursor;
        const bool found = CursorPoint(cursor);
        LayoutEditorMeasureFrame(e.choices, found ? &cursor : nullptr);
    }
    if (!InterfaceShown() || Seeking()) return screen;
    HeldKeys(e.choices);
    if (PlacingObjects(e)) DrawLabels(e);
    DrawPanel(e);
    return screen;
}

void ExitAnswer(Screen* screen, intptr_t, intptr_t) {
    CloseScreen(screen);
}

void ConfirmExit(EditorScreen& e) {
    if (e.placingOffered && LayoutSending()) {
        UiNotice("Can't exit while loading");
        return;
    }
    if (e.placingOffered && e.choices.layoutState == 2) {
        OpenConfirm(&e.screen, ExitAnswer, "Changes are not saved", "Exit anyway?", 0, 0, 0);
        return;
    }
    CloseScreen(&e.screen);
}

// Space: the panel, the labels and the layout's markers go or come back; the
// game's HUD shows while they are hidden.
void ToggleInterface(EditorScreen& e) {
    Config.screenFlags ^= ScreenInterfaceHidden;
    GameKeys.hudLevel = InterfaceShown() ? 0 : e.savedHudLevel;
}

void PassToGame(int key) {
    if (CurrentGame) GameKey(*CurrentGame, key);
}

// The editor's own keys (edit keys only in edit mode, each acting once per
// press); some go on to the game's key table; others beep.
void EditorKey(Screen*, int key) {
    EditorScreen& e = editor;
    LayoutEditorChoices& c = e.choices;
    const bool shift = Input.shiftHeld;
    // A replay seek takes no keys but Esc and X, which end it.
    if (Seeking()) {
        if (key == VkEscape || key == 'X') EndSeek(*CurrentGame);
        return;
    }
    switch (key) {
    case VkEscape:
    case 'X':
        ConfirmExit(e);
        return;
    case VkTab:
    case 'V':
        SetCameraMode(e, 1 - e.cameraMode);
        return;
    case VkSpace:
        if (shift)
            CategoryClicked(nullptr, 0, (c.category + 1) % CategoryCount);
        else
            ToggleInterface(e);
        return;
    case 'C':
        c.selectedObject = c.selectedType = -1;
        return;
    case 'T':
        OpenChatEntry(&e.screen, nullptr);
        return;
    case VkSlash:
    case VkDivide:
        OpenChatEntry(&e.screen, "/");
        return;
    case 'D': {
        FixedVector cursor;
        const bool found = CursorPoint(cursor);
        if (!LayoutEditorMeasureKey(c, found ? &cursor : nullptr)) PlayBeep(3);
        return;
    }
    case 'H':
    case 'N':
        PassToGame(key);
        return;
    case 'P':
        if (!shift) PassToGame(key);
        return;
    case 'B':
    case 'I':
    case 'K':
    case 'Q':
    case 'R':
    case 'Z':
        if (shift) PassToGame(key);
        return;
    case VkComma:
    case VkPeriod:
        if (!EditMode(e)) PassToGame(key);
        return;
    case 'F':
        if (shift) {
            if (InterfaceShown()) return;
            PassToGame(key);
            e.savedHudLevel = GameKeys.hudLevel;
            return;
        }
        if (!EditMode(e)) {
            PassToGame(key);
            return;
        }
        break;
    case 'O':
        if (shift) {
            OptionsClicked(&e.screen, 0, 0);
            return;
        }
        break;
    default:
        break;
    }
    const bool editKey = (key > 0 && key < 128 && std::strchr("OMSF123", key)) || key == VkDelete ||
                         key == KeyCodeDelete;
    if (!editKey) {
        const bool taken = (key >= '4' && key <= '7') || key == 'E' || key == 'W' ||
                           (key >= VkLeft && key <= VkDown) ||
                           (key >= KeyCodeUp && key <= KeyCodeLeft) || key == VkShift ||
                           key == VkControl || key == VkAlt;
        if (!taken) PlayBeep(3);
        return;
    }
    if (!EditMode(e)) return;
    // Each press acts once, however long the key is held.
    const int slot = key == KeyCodeDelete ? VkDelete : key;
    if (e.held[slot]) return;
    e.held[slot] = Input.keys[slot] ? 1 : 0;
    FixedVector cursor;
    const bool found = CursorPoint(cursor);
    LayoutEditorEditKey(c, World(), key, found ? &cursor : nullptr);
}

int EditorMouse(Screen* screen, MouseEvent* event) {
    if (Seeking()) return 1;
    if (ScreenDefaultMouse(screen, event)) return 1;
    FreeCameraMouse(*event);
    if (event->dx || event->dy || event->wheel) editor.viewChanged = true;
    return 1;
}

} // namespace

Screen* EnterLayoutEditor(Screen* gameScreen) {
    if (open || !gameScreen || !World() || !CurrentGame || !CurrentCamera) return nullptr;
    EditorScreen& e = editor;
    e = EditorScreen{};
    e.savedViewMode = RaceView.viewMode;
    RaceView.viewMode = ViewEditor;
    ViewCamera& c = *CurrentCamera;
    // The race views set the direction alone: the heading is taken from it.
    const FixedVector& b = c.backDirection;
    if (b.x || b.y)
        c.heading =
            uint16_t(int32_t(std::lround(std::atan2(-double(b.x), double(b.y)) * 10430.378)));
    c.pitch = e.pitch[0];
    c.roll = 0;
    FreeCamera = FreeCameraSettings{};
    FreeCamera.mode = FreeCameraWalking;
    InitCameraMotion();
    if ((Config.screenFlags & ScreenFollowCar) && CurrentGame->viewedCar)
        StartFollowing(e, *CurrentGame->viewedCar);
    // Placing is offered offline, and online to a connection with admin rights.
    const int own = Session.ownIndex;
    e.placingOffered =
        !Session.online || (own >= 0 && own < kGameConnections && Session.conns[own].admin);
    e.savedHudLevel = GameKeys.hudLevel;
    if (InterfaceShown()) GameKeys.hudLevel = 0;
    open = true;
    SetLayoutEditorFlag(1);
    InitScreen(&e.screen, gameScreen, EditorFrame, EditorKey, EditorMouse, nullptr, 1);
    SetScreenChild(gameScreen, &e.screen);
    ShowScreen(&e.screen);
    return &e.screen;
}

bool LayoutEditorOpen() {
    return open;
}

bool LayoutEditorUsesPointer() {
    return open && InterfaceShown() && !Seeking();
}

namespace {

constexpr float MarkerLift = 0.125f; ///< metres above the ground

// Frame lifetime: the markers of one scene pass, drawn together at its end.
MarkerBatch markers;

MarkerPoint Lifted(const FixedVector& centre) {
    return {FixedToFloat(centre.x), FixedToFloat(centre.y), FixedToFloat(centre.z) + MarkerLift};
}

void AddRing(const FixedVector& centre, float radius, bool restricted) {
    RingMarker(markers.triangles, Lifted(centre), radius);
    markers.Paint(restricted ? 0xFFFF0000u : 0xFF00FF00u);
}

void AddRoute(int kind, const FixedVector& centre, float heading, float halfWidth) {
    RouteMarker(markers.triangles, kind, Lifted(centre), heading, halfWidth);
    markers.Paint(RouteMarkerColour(kind));
}

// What a key would place at the pointer: a circle in the circle category
// (a restricted area with its marshal), the selected route object where M
// would move it, else the chosen library object as O would add it.
void DrawCursorPreview(const EditorScreen& e, TrackWorld* w) {
    const LayoutEditorChoices& c = e.choices;
    FixedVector cursor;
    if (!CursorPoint(cursor)) return;
    FixedTransform pose;
    if (LayoutEditorPreviewPose(c, w, cursor, pose)) {
        DrawLibraryEntry(w, c.selectedType, pose);
        return;
    }
    cursor.z = GroundUnder(cursor);
    if (c.category == CategoryCircles) {
        const bool restricted = c.selectedType == 0;
        AddRing(cursor, float(HalfWidth(c)), restricted);
        if (restricted) DrawMarshalFigure(c.figure, cursor, LayoutHeadingByte(c.heading));
        return;
    }
    const PlacedObject* p = SelectedPlaced(c, w);
    const int kind = p ? LayoutObjectKind(*p) : 0;
    if (kind > 0) AddRoute(kind, cursor, c.heading, float(HalfWidth(c)));
}

// A measured point: an upright line facing the camera and a dark mark on the
// ground.
void AddMeasuredPoint(const FixedVector& at) {
    const float facing = float(CurrentCamera->heading) / 10430.378f;
    // The point lies in the pointer's plane; the marks stand on the ground,
    // the square a little above it.
    MarkerPoint foot{FixedToFloat(at.x), FixedToFloat(at.y), FixedToFloat(GroundUnder(at))};
    MeasureLineMarker(markers.triangles, foot, facing);
    markers.Paint(0xFFFFFF00u);
    foot.z += 0.05f;
    MeasureGroundMarker(markers.triangles, foot, facing);
    markers.Paint(0xFF202020u);
}

void AddLayoutMarkers(const TrackWorld* w) {
    for (int i = w->objectCount - w->layoutObjectCount; i < w->objectCount; ++i) {
        const TrackObject* o = w->objects[i];
        if (!o || o->TypeCode() != ObjectPlaced) continue;
        const auto* p = static_cast<const PlacedObject*>(o);
        const int kind = LayoutObjectKind(*p);
        if (kind > 0)
            AddRoute(kind, {p->x, p->y, ToFixed(p->height)}, p->heading, float(p->layoutByte));
    }
    for (int i = 0; i < LayoutCircles.count; ++i) {
        const LayoutCircle& circle = LayoutCircles.circles[i];
        AddRing({circle.x, circle.y, circle.z}, float(LayoutCircleRadius(circle)),
                LayoutCircleRestricted(circle));
    }
}

} // namespace

void LayoutEditorDraw3D() {
    TrackWorld* w = World();
    if (!open || !w || !CurrentCamera) return;
    const LayoutEditorChoices& c = editor.choices;
    markers.Clear();
    if (c.measuring >= 1) AddMeasuredPoint(c.measureFrom);
    if (c.measuring == 2) AddMeasuredPoint(c.measureTo);
    // Hiding the interface leaves the track as it is raced.
    if (EditMode(editor)) {
        AddLayoutMarkers(w);
        DrawCursorPreview(editor, w);
    }
    DrawMarkerBatch(markers);
}
