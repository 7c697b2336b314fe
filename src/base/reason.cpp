#include "base/reason.h"

#include <cerrno>
#include <cstring>

namespace {
// The causes a serial port's user can do something about, by name; nullptr
// for the others.
const char* PortAdvice(int error)
{
    switch (error) {
    case EACCES:
    case EPERM: return "Permission denied: add your user to the group dialout, then log in again";
    case EBUSY: return "The port is in use by another program";
    case ENOENT:
    case ENODEV:
    case ENXIO: return "The device does not exist (unplugged?)";
    default: return nullptr;
    }
}
}

std::string ErrnoReason(int error, ReasonSubject subject)
{
    if (error == 0)
        return "Unknown cause";
    if (subject == ReasonSubject::Port)
        if (const char* advice = PortAdvice(error))
            return advice;
    return std::strerror(error);
}
