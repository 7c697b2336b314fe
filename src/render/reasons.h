#pragma once
// How the renderer names what failed, and why: each message is one line.
#include <string>
#include <sys/stat.h>

// The system's reason for an errno value, as strerror gives it.
std::string SystemReason(int err);
// Why an existing path that is not a regular file is not taken: "Is a
// directory" for a folder, "not a regular file" for a device or FIFO.
std::string NotRegularReason(const struct stat& st);
// A file name or option value in single quotes, with control bytes shown as
// '?' so that the message stays on one line.
std::string Quoted(const std::string& text);
