#pragma once
// Shift and Caps Lock as the keyboard has them now, asked of the X server in
// one round trip. Off the X server, Shift comes from Qt and Caps Lock reads
// as off.

struct KeyState {
    bool shiftHeld = false;
    bool capsLockOn = false;
};

KeyState QueryKeyState();
