#pragma once
// Shared by the fuzz targets: the Qt application the core needs for fonts,
// a private scratch folder in memory, and the check that stops a run.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Starts a QGuiApplication on the offscreen platform, once.
void FuzzStartApplication(int* argc, char*** argv);

// A folder of our own under /dev/shm (or the temporary folder), made once.
const std::string& FuzzScratchDir();

// Replaces the file at path with the bytes given.
void FuzzWriteFile(const std::string& path, const uint8_t* data, size_t size);

// An invariant that must hold: on failure prints what broke and aborts, so
// libFuzzer keeps the input as a crash.
#define FUZZ_CHECK(cond) ((cond) ? void(0) : FuzzFail(#cond, __FILE__, __LINE__))
[[noreturn]] void FuzzFail(const char* what, const char* file, int line);
