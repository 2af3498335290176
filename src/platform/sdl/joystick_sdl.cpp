// Game controllers on SDL joysticks and force feedback on SDL haptic devices.
// SDL axes 0..5 stand for X, Y, Z, Rx, Ry, Rz; further axes are sliders.
#include "platform/joystick.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace platform {

// SDL's handle with the counts read once at opening. OpenJoystick makes it, and CloseJoystick
// closes the handle and frees it.
struct Joystick {
    SDL_Joystick* sdl = nullptr;
    // As SDL reports it, uncapped: ReadJoystick limits it to the axes a report can hold.
    int axisCount = 0;
    int hatCount = 0;
};

struct ForceDevice {
    SDL_Haptic* haptic = nullptr;
    // Stays -1 until SDL has accepted the effect, so CloseForceDevice can tell whether there is
    // one to destroy.
    int effect = -1;
    // Kept between calls because SDL takes the whole description on every update; SetConstantForce
    // changes only direction and level in it.
    SDL_HapticEffect description{};
};

namespace {

int TypeOf(SDL_JoystickType type) {
    switch (type) {
    case SDL_JOYSTICK_TYPE_WHEEL:
        return 2;
    case SDL_JOYSTICK_TYPE_FLIGHT_STICK:
    case SDL_JOYSTICK_TYPE_THROTTLE:
        return 3;
    case SDL_JOYSTICK_TYPE_DANCE_PAD:
    case SDL_JOYSTICK_TYPE_GUITAR:
    case SDL_JOYSTICK_TYPE_DRUM_KIT:
        return 0;
    default:
        return 4;
    }
}

// -32768..32767 to -1000..1000, 0 staying 0.
int Rescale(Sint16 v) {
    // Half the divisor is added before dividing, which rounds to nearest on both sides of zero: 17
    // gives 33383 / 32767 = 1, and -32768 gives -32784384 / 32768, cut to -1000.
    return v >= 0 ? (int(v) * 1000 + 16383) / 32767 : -((-int(v)) * 1000 + 16384) / 32768;
}

// Hundredths of a degree clockwise from up, so right-down is 13500; a centred hat gives -1, since
// 0 already means up.
int32_t HatAngle(Uint8 hat) {
    switch (hat) {
    case SDL_HAT_UP:
        return 0;
    case SDL_HAT_RIGHTUP:
        return 4500;
    case SDL_HAT_RIGHT:
        return 9000;
    case SDL_HAT_RIGHTDOWN:
        return 13500;
    case SDL_HAT_DOWN:
        return 18000;
    case SDL_HAT_LEFTDOWN:
        return 22500;
    case SDL_HAT_LEFT:
        return 27000;
    case SDL_HAT_LEFTUP:
        return 31500;
    default:
        return -1;
    }
}

// The clamp keeps the product within int and the result within Sint16: 10000 gives 32767, 5000
// gives 16383, and 20000 counts as 10000.
Sint16 Level(int magnitude) {
    return Sint16(std::clamp(magnitude, -10000, 10000) * 32767 / 10000);
}

} // namespace

bool InitJoysticks() {
    // SDL counts subsystem starts, so a repeated call returns here without adding another.
    if (SDL_WasInit(SDL_INIT_JOYSTICK)) return true;
    return SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
}

const char* JoystickError() {
    return SDL_GetError();
}

int JoystickCount() {
    // SDL reports failure as a negative number, which becomes no joysticks.
    return std::max(0, SDL_NumJoysticks());
}

Joystick* OpenJoystick(int index, JoystickInfo& info) {
    SDL_Joystick* sdl = SDL_JoystickOpen(index);
    if (!sdl) return nullptr;
    info = JoystickInfo{};
    const char* name = SDL_JoystickName(sdl);
    // The copy stops one byte short, leaving the last byte of the freshly reset name as its
    // terminator when the name is too long.
    if (name) std::strncpy(info.name, name, sizeof info.name - 1);
    info.type = TypeOf(SDL_JoystickGetType(sdl));
    info.pedals = 1;
    int axes = std::max(0, SDL_JoystickNumAxes(sdl));
    info.axisObjectCount = std::min(axes, JoystickMaxObjects);
    for (int i = 0; i < info.axisObjectCount; ++i)
        info.axisObjects[i] = i < 6 ? AxisObject(i) : AxisObject::Slider;
    info.hatCount = std::max(0, SDL_JoystickNumHats(sdl));
    return new Joystick{sdl, axes, info.hatCount};
}

void CloseJoystick(Joystick* joystick) {
    if (!joystick) return;
    SDL_JoystickClose(joystick->sdl);
    delete joystick;
}

// The joystick must not be null. When the device has been unplugged the result is false and the
// caller's report keeps its old contents.
bool ReadJoystick(Joystick* joystick, JoystickReport& report) {
    // Refreshes SDL's stored state; the getters below only read what the last update left.
    SDL_JoystickUpdate();
    if (!SDL_JoystickGetAttached(joystick->sdl)) return false;
    report = JoystickReport{};
    for (int i = 0; i < std::min(joystick->axisCount, int(AxisKindCount)); ++i)
        report.axes[i] = Rescale(SDL_JoystickGetAxis(joystick->sdl, i));
    int buttons = std::min(SDL_JoystickNumButtons(joystick->sdl), 32);
    for (int i = 0; i < buttons; ++i)
        report.buttons[i] = SDL_JoystickGetButton(joystick->sdl, i) ? 0x80 : 0;
    for (int i = 0; i < std::min(joystick->hatCount, 4); ++i)
        report.hats[i] = HatAngle(SDL_JoystickGetHat(joystick->sdl, i));
    return true;
}

// Starts the haptic subsystem on first use, which OpenForceDevice relies on, so count before
// opening.
int ForceDeviceCount() {
    if (!SDL_WasInit(SDL_INIT_HAPTIC) && SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0) return 0;
    return std::max(0, SDL_NumHaptics());
}

// failedStep is set ahead of each step, so an early return leaves it naming the one that failed;
// success sets it to null. axisCount is written only once the first two steps have passed.
ForceDevice* OpenForceDevice(int index, int& axisCount, const char*& failedStep) {
    auto* device = new ForceDevice;
    device->haptic = SDL_HapticOpen(index);
    failedStep = "CreateDevice";
    if (!device->haptic) {
        delete device;
        return nullptr;
    }
    failedStep = "SetProperty";
    // The device's own centring force would mix with the game's. Devices without that feature skip
    // the call and don't fail here.
    if ((SDL_HapticQuery(device->haptic) & SDL_HAPTIC_AUTOCENTER) &&
        SDL_HapticSetAutocenter(device->haptic, 0) != 0) {
        CloseForceDevice(device);
        return nullptr;
    }
    axisCount = std::clamp(SDL_HapticNumAxes(device->haptic), 0, 2);
    SDL_HapticConstant& c = device->description.constant;
    c.type = SDL_HAPTIC_CONSTANT;
    c.direction.type = SDL_HAPTIC_CARTESIAN;
    c.direction.dir[0] = 1;
    c.length = SDL_HAPTIC_INFINITY;
    failedStep = "CreateEffect";
    // Without constant-force support the effect is never requested and stays -1, so the close
    // below skips destroying it.
    if (!(SDL_HapticQuery(device->haptic) & SDL_HAPTIC_CONSTANT) ||
        (device->effect = SDL_HapticNewEffect(device->haptic, &device->description)) < 0) {
        CloseForceDevice(device);
        return nullptr;
    }
    failedStep = nullptr;
    return device;
}

void CloseForceDevice(ForceDevice* device) {
    if (!device) return;
    // The effect belongs to the open device and has to go before the device is closed.
    if (device->effect >= 0) SDL_HapticDestroyEffect(device->haptic, device->effect);
    SDL_HapticClose(device->haptic);
    delete device;
}

bool StartForce(ForceDevice* device) {
    // One run is enough, as the effect's length is infinite; later SetConstantForce calls alter it
    // in place.
    return SDL_HapticRunEffect(device->haptic, device->effect, 1) == 0;
}

bool SetConstantForce(ForceDevice* device, int directionX, int directionY, int magnitude) {
    SDL_HapticConstant& c = device->description.constant;
    // A zero vector points nowhere, so the first axis stands in and the magnitude still has a
    // direction to act along.
    bool alongFirst = directionX == 0 && directionY == 0;
    c.direction.dir[0] = alongFirst ? 1 : directionX;
    c.direction.dir[1] = alongFirst ? 0 : directionY;
    c.level = Level(magnitude);
    return SDL_HapticUpdateEffect(device->haptic, device->effect, &device->description) == 0;
}

} // namespace platform
