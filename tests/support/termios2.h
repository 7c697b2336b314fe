#pragma once
// Whether this process can use the kernel's termios2 requests: qemu-user,
// which runs the 32-bit tests where the kernel cannot, answers them with
// ENOSYS, so custom speeds (74880, 250000) cannot be set or read back there.
bool Termios2Available();
