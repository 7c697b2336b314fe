#pragma once
// Line speeds in bits per second, through the kernel's termios2 record: the
// way to set a speed that has no standard constant (74880, 250000), and to
// read back the speed a driver really set, whatever way it was set.
//
// The kernel's terminal header and the C library's <termios.h> define the
// same names differently, so only linespeed.cpp includes the kernel's, and
// nothing of it shows here.

// The c_cflag speed value that means "the speed is given in bits per
// second" (BOTHER).
unsigned CustomSpeedConstant();

// Applies controlFlags as c_cflag with its speed bits replaced by the custom
// speed baud in both directions; every other field of the record is zero, as
// for a standard speed (TCSETS2). 0, or -1 with errno set.
int SetCustomLineSpeed(int fd, unsigned controlFlags, int baud);

// The output speed the driver holds for fd, in bits per second (TCGETS2).
// 0, or -1 with errno set.
int ReadLineSpeed(int fd, int& baud);
