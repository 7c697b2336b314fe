// The user's reason for an errno: a port's usual causes get advice, a file's
// causes and every other one the system's own words.
#include "base/reason.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {
// One row: the errno, whether it came from a port or a file, and the exact text expected for that
// pair.
struct ReasonCase {
    int error;
    ReasonSubject subject;
    std::string reason;
};

TEST(ErrnoReason, PortsGetAdviceFilesTheSystemsWords)
{
    // EACCES and EPERM on a port share this advice, and ENOENT, ENODEV and ENXIO share the
    // unplugged text.
    const std::string group = "Permission denied: add your user to the group dialout, then log in again";
    const std::string gone = "The device does not exist (unplugged?)";
    // A port errno without advice (EIO) falls back to strerror. A file gets strerror even for
    // codes a port would explain. Zero gives "Unknown cause" for both subjects.
    const ReasonCase cases[] = {
        {EACCES, ReasonSubject::Port, group},
        {EPERM, ReasonSubject::Port, group},
        {EBUSY, ReasonSubject::Port, "The port is in use by another program"},
        {ENOENT, ReasonSubject::Port, gone},
        {ENODEV, ReasonSubject::Port, gone},
        {ENXIO, ReasonSubject::Port, gone},
        {EIO, ReasonSubject::Port, std::strerror(EIO)},
        {EACCES, ReasonSubject::File, std::strerror(EACCES)},
        {ENOENT, ReasonSubject::File, std::strerror(ENOENT)},
        {EFBIG, ReasonSubject::File, std::strerror(EFBIG)},
        {ENOSPC, ReasonSubject::File, std::strerror(ENOSPC)},
        {0, ReasonSubject::File, "Unknown cause"},
        {0, ReasonSubject::Port, "Unknown cause"},
    };
    for (const ReasonCase& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(ErrnoReason(c.error, c.subject), c.reason);
    }
}
}
