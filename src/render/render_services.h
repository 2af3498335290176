#pragma once
// Services of the layers above the render engine (the track world, car
// presentation, the race session and the outside-program server) that the
// engine calls back into, and the listeners of device resources. The program
// fills the services at start-up; until then a null entry gives the plain
// behaviour noted beside it.

#include <cstdint>

struct Material;
struct StripMaterial;

// One skin texture in use, for the skin purge: the most needed first.
struct SkinInUse {
    char name[32];
    uint16_t priority; ///< 0xFFFF: needed now, never purged
};
constexpr int kMaxSkinsInUse = 68;

enum TrackMaterialKind : int { TrackSky = 0, TrackEnvironment = 1, TrackReflection = 2 };

struct RenderServices {
    // After a display change: the world reloads what the change dropped.
    // Null: nothing.
    void (*startWorldPreload)() = nullptr;
    // The loaded track's sky, environment or reflection material. Null, or a
    // null result: no track or none of that kind.
    Material* (*trackMaterial)(TrackMaterialKind kind) = nullptr;
    // Players in the current race. Null: 0.
    int (*racePlayerCount)() = nullptr;
    // Fills at most max entries, least needed first; returns the count. Null:
    // no skin is in use.
    int (*listSkinsInUse)(SkinInUse* list, int max) = nullptr;
    // Gives the helmet its textures again after the reflection texture
    // changed. Null: nothing.
    void (*reapplyHelmetTextures)() = nullptr;
    // Answers an outside program's screenshot request: 0 saved, 3 failed.
    // Null: nobody to answer.
    void (*screenshotReply)(int client, int result) = nullptr;
    // Fills the strip mesh builder's view of the loaded track's material of
    // that index; false when there is no such material. Null: none.
    bool (*stripMaterial)(int index, StripMaterial* out) = nullptr;
    // Whether each cell of a material's triangle pattern holds four triangle
    // bytes instead of one surface number. Null: 0.
    int (*splitPattern)() = nullptr;
};

// Program lifetime: filled once at start-up.
extern RenderServices RenderCallbacks;

// Owners of device resources that the engine does not own itself (the font
// textures; later the world, car and shadow resources). When the device frees
// its resources it calls every forget; when it builds its built-in textures it
// calls every create. At most kMaxDeviceListeners; program lifetime.
struct DeviceResourceListener {
    void (*forget)() = nullptr;
    void (*create)() = nullptr;
};
constexpr int kMaxDeviceListeners = 16;
// Adds a listener once (a second call with the same forget is ignored); false
// when the list is full.
bool DevAddResourceListener(const DeviceResourceListener& listener);
// The engine's own lightmap sets come first: they forget their texture
// records before the engine frees every record, and make their textures again
// before the listeners build what may read them. No listener need be added
// for them.
void DevForgetListenerResources();
void DevCreateListenerResources();
