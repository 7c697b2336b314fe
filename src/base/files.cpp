/*
 * Opens paths only when they name regular files: each is opened without blocking and then switched
 * back to blocking mode. Such a descriptor can be wrapped in a stdio stream. Buffers are written
 * completely across partial writes and signals, and a path's folder can be split off.
 */
#include "base/files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int OpenRegularFile(const std::string& path, int flags, mode_t mode)
{
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode);
    if (fd < 0)
        return -1;
    struct stat st {};
    // fstat on the open descriptor checks the file actually opened, whatever the name may point to
    // later.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    // A regular file never blocks; the flag goes so nothing else has to know.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

FILE* OpenRegularStream(const std::string& path, int flags, const char* mode)
{
    const int fd = OpenRegularFile(path, flags);
    if (fd < 0)
        return nullptr;
    FILE* f = ::fdopen(fd, mode);
    if (!f) {
        const int error = errno; // the cause, not the close's
        ::close(fd);
        errno = error;
    }
    return f;
}

bool WriteFully(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    // write may accept only part of the buffer, so the loop advances past what was written and
    // retries after EINTR.
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        p += n;
        size -= size_t(n);
    }
    return true;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // Example: "/a/b" gives "/a", and "/b" gives "/".
    return slash == 0 ? "/" : path.substr(0, slash);
}
