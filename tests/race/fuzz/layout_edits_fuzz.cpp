// libFuzzer target for layout edits during a game: edit packets from any of
// four connections (0 this machine and host, 1 an admin guest, 2 and 3
// guests without admin rights) applied to the generated Dunmere, before and
// while its knockable objects, the layout's own among them, are bodies in the
// physics, with world steps between them.
//
// Input: records of 10 bytes (a shorter last record is dropped):
//   u8 operation, by value modulo 5:
//     0 an edit packet: action = byte 1 % 3 (add, remove, clear), from
//       connection byte 1 / 3 % 4, with the record of bytes 2..9
//     1 the game starts: the physics takes the bodies of the movable objects
//       (nothing when it has them)
//     2 knocks the movable body byte 1 % count: it moves off its place
//     3 byte 1 % 64 world steps, the race step advancing by 25 each (the
//       knocked objects are looked after at every 100th)
//     4 the game ends: the physics lets go of every body
//   u8 byte 1, 8 bytes a layout record (x, y: s16 in 1/16 m; z s8 in 1/4 m;
//   flags, entry index, heading byte)
// The start straight runs north along x = 0 from the origin; ground is found
// there at heights near 0.
#include "core/base/game_state.h"
#include "core/base/ui_text.h"
#include "platform/files.h"
#include "race/game_session.h"
#include "race/layout_net.h"
#include "race/race_net.h"
#include "vehicle/physics_set.h"
#include "vehicle/physics_world_track.h"
#include "world/layout_objects.h"
#include "world/map_squares.h"
#include "world/track_object.h"
#include "world/track_world.h"
#include "world/world.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

TrackWorld* LoadDunmere() {
    const std::string previous = std::filesystem::current_path().string();
    if (!platform::ChangeWorkingFolder(TVN_RUNTIME_DIR)) std::abort();
    ResetUiTexts();
    TrackWorld* w = NewWorld();
    if (OpenTrackWorld(w, "Dunmere", "UO", 0, 0, 1, 0, 0) != 1) std::abort();
    while (!LoadTrackWorldStep(w)) {
    }
    if (w->failed) std::abort();
    platform::ChangeWorkingFolder(previous);
    for (Duplicator& d : w->duplicators) d.layoutUse = 1;
    return w;
}

void StartPhysics(GameSession& game, TrackWorld* w) {
    if (game.track) return;
    BuildObjectGrid(w);
    game.track = std::make_unique<WorldPhysicsTrack>(w);
    game.track->BuildMovableBodies();
    CurrentPhysicsScene = PhysicsScene{};
    CurrentPhysicsScene.track = game.track.get();
    PhysicsSetInit(game.physics);
    SetActivePhysicsSet(&game.physics);
}

void EndPhysics(GameSession& game) {
    ClearActivePhysicsSet();
    CurrentPhysicsScene = PhysicsScene{};
    game.track.reset();
}

void Knock(GameSession& game, int which) {
    if (!game.track || game.track->MovableCount() == 0) return;
    PhysicsObject* body = game.track->MovableBody(which % game.track->MovableCount());
    if (!body) return;
    body->velocity = {3, 1, 2};
    PhysicsSetAdd(game.physics, body);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    static TrackWorld* const world = LoadDunmere();
    static GameSession game;
    CurrentWorld = world;
    CurrentGame = &game;
    LayoutRemovalHook = LayoutObjectsChanging;
    RaceNet = {};
    RaceNet.connectionIsAdmin = [](int c) { return c == 1; };
    const int firstLayout = world->objectCount - world->layoutObjectCount;
    for (size_t at = 0; at + 10 <= size; at += 10) {
        const uint8_t* r = input + at;
        switch (r[0] % 5) {
        case 0: {
            uint8_t packet[LayoutEditPacketSize] = {};
            MakeLayoutEditPacket(packet, r[1] % 3, LayoutRecordFromBytes(r + 2));
            LayoutApplyEditPacket(packet, sizeof packet, r[1] / 3 % 4);
            break;
        }
        case 1:
            StartPhysics(game, world);
            break;
        case 2:
            Knock(game, r[1]);
            break;
        case 3:
            for (int s = 0; s < r[1] % 64 && game.track; ++s) {
                CurrentPhysicsScene.raceStep += 25;
                PhysicsWorldStep(game.physics, 2);
            }
            break;
        default:
            EndPhysics(game);
            break;
        }
        // The layout's objects follow the file's, and every body the
        // physics holds belongs to an object of the world.
        if (world->objectCount - world->layoutObjectCount != firstLayout) std::abort();
        for (int i = 0; game.track && i < game.track->MovableCount(); ++i) {
            const PhysicsObject* body = game.track->MovableBody(i);
            if (!body) continue;
            bool found = false;
            for (int k = 0; k < world->objectCount && !found; ++k)
                found = world->objects[k] == body->owner;
            if (!found) std::abort();
        }
    }
    EndPhysics(game);
    LayoutClearAll(world);
    BuildObjectGrid(world);
    CurrentGame = nullptr;
    RaceNet = {};
    return 0;
}
