#pragma once
// The version of the programs, taken from the build (CMake's project
// version, which is also the Debian package's).
#include "kestrix_version.h"

#include <string>

constexpr const char* KestrixVersion = KESTRIX_VERSION;

// What --version prints: the program's name and the version, one line
// without its line feed ("kestrix64-render 0.2.0").
inline std::string VersionLine(const std::string& program)
{
    return program + " " + KestrixVersion;
}
