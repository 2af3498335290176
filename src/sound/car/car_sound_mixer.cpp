// The cars of the running race into one block per 10 ms step: ordered by
// distance from the listener, the nearest five audible, each adding its
// sources, then the block is finished by the car mixer (muffling, echo lines,
// effect voices, soft limiter).
#include "sound/car/car_sound.h"

#include "core/base/game_state.h"
#include "sound/car_mixer.h"
#include "sound/car_sound_stream.h"
#include "sound/sound.h"
#include "vehicle/car.h"
#include "vehicle/physics_track.h"

#include <cmath>

SoundListener Listener;

namespace {

// The sound of each car of the scene, by entry. Race lifetime: a slot
// whose car changed starts again (InitCarSound); ResetCarSoundStates
// forgets them all.
struct CarSoundSlot {
    const Car* car = nullptr;
    CarSoundState state;
};
CarSoundSlot Slots[CarSoundSlots];

struct OrderEntry {
    CarSoundSlot* slot;
    float distance; ///< m², to the listener
};

float SquaredDistance(const Car& car) {
    float dx = float(WrapSub(car.position.x, Listener.position.x)) / 65536;
    float dy = float(WrapSub(car.position.y, Listener.position.y)) / 65536;
    float dz = float(WrapSub(car.position.z, Listener.position.z)) / 65536;
    return dx * dx + dy * dy + dz * dz;
}

// The cars in distance order; the listener's own car first while the
// listener sits in it.
int OrderCars(const PhysicsScene& scene, OrderEntry* order) {
    int n = 0;
    for (int i = 0; i < scene.carCount && i < CarSoundSlots; ++i) {
        const Car* car = static_cast<const Car*>(scene.cars[i]);
        if (!car) continue;
        CarSoundSlot& slot = Slots[i];
        if (slot.car != car) {
            InitCarSound(slot.state, *car);
            slot.car = car;
        }
        bool first = Listener.inside && car == Listener.car;
        float d = first ? 0 : SquaredDistance(*car);
        int at = 0;
        if (!first)
            while (at < n && order[at].distance < d) ++at;
        for (int k = n; k > at; --k) order[k] = order[k - 1];
        order[at] = {&slot, d};
        ++n;
    }
    return n;
}

// The listening type of a car, and the cockpit low-pass of the listener's
// car heard from its closed cockpit (below 0 for none).
int CarType(const Car& car, float& muffling) {
    const int m = Listener.mode;
    if (&car != Listener.car) return m;
    if (m == 0) {
        muffling = car.engine.sound.value[SoundCockpitMuffling];
        return 0;
    }
    if (Listener.viewMode == 0 || (Listener.viewMode == 4 && !Listener.inside)) return 3;
    return m;
}

} // namespace

void UpdateCarSounds(int16_t* out) {
    OrderEntry order[CarSoundSlots];
    int n = CarMixer.active ? OrderCars(CurrentPhysicsScene, order) : 0;
    SoundMix.activeCount = 0;
    float muffling = -1;
    int audible = 0;
    for (int i = 0; i < n; ++i) {
        const Car& car = *order[i].slot->car;
        bool heard = !Listener.paused && !RaceView.replaySeeking && audible < AudibleCars &&
                     car.solid && car.awake && !car.driverless;
        if (heard) ++audible;
        int type = CarType(car, muffling);
        bool inside = &car == Listener.car && Listener.inside;
        UpdateCarSound(order[i].slot->state, car, inside, type, !heard);
    }
    FinishCarSoundBlock(out, muffling, nullptr);
}

void SetSoundListener(const ListenerView& view) {
    SoundListener& l = Listener;
    const Car* car = view.viewedCar;
    Vec3 velocity{};
    if (car && !view.trackside) velocity = car->velocity;
    l.position = view.position;
    l.axes = view.axes;
    l.velocity = velocity;
    l.car = car;
    l.inside = view.inside;
    l.viewMode = view.viewMode;
    l.paused = view.paused;
    // Outside cameras hear the cars from afar; the driver's views sit in a
    // closed cockpit.
    if (view.viewMode == 1 || view.viewMode == 2)
        l.mode = 2;
    else if (view.viewMode >= 3)
        l.mode = 0;
    else
        l.mode = 1;
    if (CarMixer.ready) CarMixer.active = true;
    if (view.paused || MixBufferScale() != TimeScale) StopEffectVoices();
}

void ResetSoundListener() {
    Listener = SoundListener{};
    SoundMix = SoundActivity{};
    ResetCarSoundMixer();
    StopEffectVoices();
}

void InstallCarSoundMixer() {
    CarSoundOutput.fill = UpdateCarSounds;
}

CarSoundState* FindCarSoundState(const Car& car) {
    for (CarSoundSlot& slot : Slots)
        if (slot.car == &car) return &slot.state;
    return nullptr;
}

void ResetCarSoundStates() {
    for (CarSoundSlot& slot : Slots) slot = CarSoundSlot{};
}
