#pragma once
// A joystick that exists only in the controller system, for controller tests
// without hardware. Attached on construction, detached on destruction.

#include <cstdint>

class VirtualJoystick {
public:
    VirtualJoystick(int axes, int buttons, int hats);
    ~VirtualJoystick();
    VirtualJoystick(const VirtualJoystick&) = delete;
    VirtualJoystick& operator=(const VirtualJoystick&) = delete;

    bool Attached() const { return handle_ != nullptr; }
    // Raw values: axes -32768..32767; hats in the controller system's bits
    // (1 up, 2 right, 4 down, 8 left).
    void SetAxis(int axis, int value);
    void SetButton(int button, bool down);
    void SetHat(int hat, uint8_t bits);

private:
    int index_ = -1;
    void* handle_ = nullptr;
};
