// Files are opened without waiting and kept only when they are regular
// files: a FIFO where a settings or log file should be must not stall the
// program, with or without someone at its other end.
#include "base/files.h"
#include "support/deadline.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(Files, OnlyRegularFilesOpenAndNothingBlocks)
{
    QTemporaryDir dir;
    const std::string regular = dir.filePath("regular").toStdString();
    const std::string fifo = dir.filePath("fifo").toStdString();
    std::ofstream(regular) << "text";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A reader at the FIFO's far end: an open for writing would then succeed.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);

    struct Case {
        std::string path;
        int flags;
        bool opens;
    } cases[] = {
        {regular, O_RDONLY, true},
        {regular, O_WRONLY | O_APPEND, true},
        {dir.filePath("new").toStdString(), O_WRONLY | O_CREAT | O_TRUNC, true},
        {fifo, O_RDONLY, false},
        {fifo, O_WRONLY | O_CREAT | O_TRUNC, false},
        {dir.path().toStdString(), O_RDONLY, false},
        {dir.filePath("missing").toStdString(), O_RDONLY, false},
        {"/dev/null", O_WRONLY, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " flags " + std::to_string(c.flags));
        MustReturnWithin(std::chrono::seconds(10), [&] {
            const int fd = OpenRegularFile(c.path, c.flags);
            EXPECT_EQ(fd >= 0, c.opens);
            if (fd >= 0) {
                EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "a regular file is left blocking";
                EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
                ::close(fd);
            }
        });
    }
    ::close(reader);
    // Without a reader the FIFO must not stall an open for writing either.
    MustReturnWithin(std::chrono::seconds(10), [&] { EXPECT_EQ(OpenRegularStream(fifo, O_WRONLY, "wb"), nullptr); });
}

} // namespace
