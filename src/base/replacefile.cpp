#include "base/replacefile.h"

#include "base/files.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {
std::string NameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ResolvedTarget(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// A new name beside the target: ".NAME.PID.N", N the first number not taken
// (O_EXCL decides, so two writers never share a file). Created with 0666,
// which the umask trims as for any new file.
int CreateTemporary(const std::string& target, std::string& temp)
{
    const std::string stem = FolderOf(target) + "/." + NameOf(target) + "." + std::to_string(::getpid()) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = stem + std::to_string(attempt);
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// A file being replaced keeps the permissions the user gave it, where the
// file system lets us: one that refuses chmod (vfat) must not stop the file
// being written.
void KeepPermissions(int fd, const std::string& target)
{
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        (void)::fchmod(fd, old.st_mode & 07777);
}

void SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
}

TReplacementFile::~TReplacementFile()
{
    Abandon();
}

bool TReplacementFile::Fail()
{
    errno_ = errno;
    Abandon();
    return false;
}

bool TReplacementFile::Open(const std::string& path)
{
    Abandon();
    errno_ = 0;
    target_ = ResolvedTarget(path);
    std::string temp;
    fd_ = CreateTemporary(target_, temp);
    if (fd_ < 0)
        return Fail();
    temp_ = temp;
    KeepPermissions(fd_, target_);
    return true;
}

bool TReplacementFile::Write(const void* data, size_t size)
{
    return WriteFully(fd_, data, size) || Fail();
}

bool TReplacementFile::Commit()
{
    if (::fsync(fd_) != 0 && errno != EINVAL)
        return Fail();
    if (::close(std::exchange(fd_, -1)) != 0 || ::rename(temp_.c_str(), target_.c_str()) != 0)
        return Fail();
    temp_.clear();
    SyncFolder(FolderOf(target_));
    return true;
}

void TReplacementFile::Abandon()
{
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
    if (!temp_.empty())
        ::unlink(temp_.c_str());
    temp_.clear();
}
