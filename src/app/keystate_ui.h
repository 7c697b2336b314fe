#pragma once
// Key state the toolkit does not offer: Caps Lock, asked of the X server.

// True while Caps Lock is on; false when there is no X11 display.
bool CapsLockOn();
