#pragma once
// Which port system call is in progress: the serial link records it, the
// busy report names it.
enum TSerialPhase : int {
    PhaseNone = 0,
    PhaseClose = 1,
    PhaseOpen = 2,
    PhaseExclusive = 3,
    PhaseFlush = 4,
    PhaseAttributes = 5,
    PhaseRead = 6,
    PhaseWrite = 7,
};
