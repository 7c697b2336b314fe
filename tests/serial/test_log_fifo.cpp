// A log file name that leads to a named pipe cannot be logged to: creating
// and resuming the log fail with their reports, with or without a reader at
// the pipe's other end, and nothing blocks.
#include "serial/log.h"
#include "serial/reports.h"
#include "support/deadline.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(LogFifo, CreatingAndResumingAreRefusedWithTheirReports)
{
    QTemporaryDir dir;
    const std::string fifo = dir.filePath("log").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    TLog log;
    for (bool reader : {false, true}) {
        SCOPED_TRACE(reader ? "a reader at the other end" : "no reader");
        const int far = reader ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        StopLog(log);
        TakeReport();
        MustReturnWithin(std::chrono::seconds(10), [&] { StartLog(log, fifo); });
        EXPECT_FALSE(log.Active);
        // Without a reader the open is refused (ENXIO); with one, the FIFO
        // opens and is refused as not a regular file (EINVAL).
        const int cause = reader ? EINVAL : ENXIO;
        EXPECT_EQ(TakeReport(), TReport(TLogFailure{TLogStep::Create, fifo, cause}));
        MustReturnWithin(std::chrono::seconds(10), [&] { LogToggle(log); });
        EXPECT_FALSE(log.Active);
        EXPECT_EQ(TakeReport(), TReport(TLogFailure{TLogStep::Append, fifo, cause}));
        if (far >= 0)
            ::close(far);
    }
}

} // namespace
