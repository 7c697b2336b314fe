#include "render/inputfiles.h"

#include "render/reasons.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {
// Reads fd to its end; false with errno set on a read error.
bool ReadBlocks(int fd, const BlockSink& take)
{
    std::vector<uint8_t> block(InputBlockSize);
    for (;;) {
        const ssize_t n = ::read(fd, block.data(), block.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        take(block.data(), size_t(n));
    }
}

std::string InputName(const std::string& input)
{
    return input == "-" ? std::string("standard input") : Quoted(input);
}

bool ReadInput(const std::string& input, int stdinFd, const BlockSink& take)
{
    if (input == "-")
        return ReadBlocks(stdinFd, take);
    // A FIFO or a terminal is a fine source too: the command waits for it.
    const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    const bool ok = ReadBlocks(fd, take);
    const int err = errno;
    ::close(fd);
    errno = err;
    return ok;
}
}

bool ReadInputs(const std::vector<std::string>& inputs, int stdinFd, const BlockSink& take, std::string& error)
{
    // Built per call: a static would be state built at run time for one
    // string, and the call reads whole files anyway.
    const std::vector<std::string> standardInput{"-"};
    for (const std::string& input : inputs.empty() ? standardInput : inputs) {
        if (!ReadInput(input, stdinFd, take)) {
            error = "cannot read " + InputName(input) + ": " + SystemReason(errno);
            return false;
        }
    }
    return true;
}
