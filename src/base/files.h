#pragma once
// Opening and writing the files the program reads and writes (settings,
// palette, log, the renderer's input and output).
// A name may lead to a FIFO or a device: opening such a thing could block
// until someone else appears at its other end, so every file is opened
// without waiting and kept only when it is a regular file.
#include <cstddef>
#include <cstdio>
#include <string>
#include <sys/types.h>

// open(2) with these flags (O_RDONLY, O_WRONLY | O_CREAT | O_TRUNC, ...) plus
// close-on-exec, without blocking; -1 when it fails or the file is not a
// regular one (errno EINVAL then).
int OpenRegularFile(const std::string& path, int flags, mode_t mode = 0666);
// The same as a stdio stream in fopen's mode ("rb", "wb", "ab"); nullptr on
// failure, with errno set.
FILE* OpenRegularStream(const std::string& path, int flags, const char* mode);

// write(2) until all the bytes are written; false with errno set when that
// fails (0 written counts as ENOSPC).
bool WriteFully(int fd, const void* data, size_t size);

// The folder part of a path: "." for a bare name, "/" for a name in the root.
std::string FolderOf(const std::string& path);
