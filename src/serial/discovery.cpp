#include "serial/discovery.h"

#include "base/gccquirks.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool Exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool IsSymlink(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The last path component of a link's target; empty when it cannot be read.
std::string LinkTargetName(const std::string& path)
{
    char target[4096];
    const ssize_t n = ::readlink(path.c_str(), target, 4095);
    if (n <= 0)
        return {};
    const std::string t(target, size_t(n));
    const size_t slash = t.rfind('/');
    return slash == std::string::npos ? t : t.substr(slash + 1);
}

// Built-in UART entries exist for every possible port; only those with real
// hardware behind them report a UART type.
bool UartPresent(const std::string& devPath)
{
    const int fd = ::open(devPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    serial_struct info{};
    const bool present = ::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
    ::close(fd);
    return present;
}

// Where the trailing run of decimal digits begins (the end if there is none).
size_t TrailingDigits(const std::string& s)
{
    size_t i = s.size();
    while (i > 0 && s[i - 1] >= '0' && s[i - 1] <= '9')
        --i;
    return i;
}

std::string PaddedTo(const std::string& s, size_t length)
{
    if (s.size() >= length)
        return s;
    std::string padded = s;
    padded.insert(TrailingDigits(s), length - s.size(), '0');
    return padded;
}
}

bool IsSerialPort(const std::string& name, const std::string& sysRoot, const std::string& devRoot)
{
    if (name == "." || name == "..")
        return false;
    const std::string base = sysRoot + "/" + name;
    if (!Exists(base + "/device/driver") || !IsSymlink(base + "/device"))
        return false;
    const std::string driver = LinkTargetName(base + "/device/driver");
    if (driver.empty())
        return false;
    if (driver != "serial8250")
        return true;
    return UartPresent(devRoot + "/" + name);
}

bool PortNamesOutOfOrder(const std::string& a, const std::string& b)
{
    const size_t length = a.size() > b.size() ? a.size() : b.size();
    const std::string pa = PaddedTo(a, length);
    const std::string pb = PaddedTo(b, length);
    const size_t sa = pa.find("ttyS");
    const size_t sb = pb.find("ttyS");
    if (sa != std::string::npos && sb == std::string::npos)
        return true;
    return sa == sb && pa > pb;
}

void SortPortNames(std::vector<std::string>& list)
{
    // Bubble sweeps until nothing moves. The pairwise padding does not make a
    // strict order for arbitrary names, so the sweeps are bounded.
    const size_t n = list.size();
    for (size_t sweep = 0; sweep <= n * n; ++sweep) {
        bool swapped = false;
        for (size_t i = 1; i < n; ++i) {
            if (PortNamesOutOfOrder(list[i - 1], list[i])) {
                std::swap(list[i - 1], list[i]);
                swapped = true;
            }
        }
        if (!swapped)
            return;
    }
}

void ListSerialPorts(std::vector<std::string>& list, const std::string& sysRoot, const std::string& devRoot)
{
    list.clear();
    if (DIR* dir = ::opendir(sysRoot.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            // Like the shell pattern "*": hidden names are not entries.
            if (!name.empty() && name[0] != '.' && IsSerialPort(name, sysRoot, devRoot)) {
                KESTRIX_GCC_STRING_COPY_BEGIN // GCC 12 false positive, see base/gccquirks.h
                list.push_back(devRoot + "/" + name);
                KESTRIX_GCC_STRING_COPY_END
            }
        }
        ::closedir(dir);
    }
    if (list.empty()) {
        KESTRIX_GCC_STRING_COPY_BEGIN // GCC 12 false positive, see base/gccquirks.h
        list.push_back(NoPortsFound);
        KESTRIX_GCC_STRING_COPY_END
        return;
    }
    SortPortNames(list);
}
