/*
 * Adds a virtual joystick to SDL, opens it and feeds it axis, button and hat values. The handle
 * stays null when a step of the constructor fails, which Attached() reports. Values that are set
 * reach readers at SDL's next joystick update.
 */
#include "support/virtual_joystick.h"

#include <SDL.h>

VirtualJoystick::VirtualJoystick(int axes, int buttons, int hats) {
    if (!SDL_WasInit(SDL_INIT_JOYSTICK) && SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return;
    index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, axes, buttons, hats);
    if (index_ >= 0) handle_ = SDL_JoystickOpen(index_);
}

VirtualJoystick::~VirtualJoystick() {
    if (!handle_) return;
    auto* joystick = static_cast<SDL_Joystick*>(handle_);
    // The id is read before the close, since that needs the open joystick.
    SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
    SDL_JoystickClose(joystick);
    // Device indices shift as joysticks come and go: find ours by its id.
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == id) {
            SDL_JoystickDetachVirtual(i);
            break;
        }
    }
}

void VirtualJoystick::SetAxis(int axis, int value) {
    SDL_JoystickSetVirtualAxis(static_cast<SDL_Joystick*>(handle_), axis, Sint16(value));
}

void VirtualJoystick::SetButton(int button, bool down) {
    SDL_JoystickSetVirtualButton(static_cast<SDL_Joystick*>(handle_), button, down ? 1 : 0);
}

void VirtualJoystick::SetHat(int hat, uint8_t bits) {
    SDL_JoystickSetVirtualHat(static_cast<SDL_Joystick*>(handle_), hat, bits);
}
