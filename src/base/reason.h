#pragma once
// Why a system call failed, in the user's terms: the one place where an errno
// becomes the reason line of a message.
#include <string>

// What the failed call was working on: a serial port gets advice for the
// usual causes (group dialout, another program, an unplugged adapter); a
// file gets the system's own words.
enum class ReasonSubject { Port, File };

// The user's reason for errno value `error`; "Unknown cause" for 0.
std::string ErrnoReason(int error, ReasonSubject subject = ReasonSubject::File);
