#include "fuzz_support.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void FuzzStartApplication(int* argc, char*** argv)
{
    static QGuiApplication* app = nullptr;
    if (app)
        return;
    // The core measures and draws glyphs, which needs a platform plugin but
    // no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt gets only the program name: it would take out of argv the options
    // it knows, and libFuzzer reads its own flags from there afterwards.
    // Both are kept for the whole run, as Qt holds on to them.
    static int qtArgc = 1;
    static char* qtArgv[] = {*argc > 0 ? (*argv)[0] : const_cast<char*>("fuzz"), nullptr};
    app = new QGuiApplication(qtArgc, qtArgv);
}

namespace {
std::string ScratchDir;

void RemoveScratchDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(ScratchDir, ignored);
}
}

const std::string& FuzzScratchDir()
{
    if (ScratchDir.empty()) {
        struct stat st {};
        const std::string base = ::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
        std::string pattern = base + "/kestrix-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        ScratchDir = pattern;
        std::atexit(RemoveScratchDir); // a crashed run leaves it for inspection
    }
    return ScratchDir;
}

void FuzzWriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FUZZ_CHECK(fd >= 0);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        FUZZ_CHECK(n > 0);
        done += size_t(n);
    }
    ::close(fd);
}

void FuzzFail(const char* what, const char* file, int line)
{
    std::fprintf(stderr, "\n*** invariant broken: %s (%s:%d)\n", what, file, line);
    std::fflush(stderr);
    std::abort();
}

// fontconfig keeps the patterns of the fonts Qt asked about until the process
// ends; that is no leak of ours. Everything else is still reported.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
