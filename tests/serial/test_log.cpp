// The log file: creating, stopping, resuming by appending, and what happens
// when the file cannot be made or written.
#include "serial/log.h"
#include "serial/reports.h"
#include "support/filesize.h"
#include "unprivileged.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <sstream>

namespace {
class LogFile : public ::testing::Test {
protected:
    void SetUp() override { TakeReport(); }

    void Write(const std::string& s)
    {
        for (char c : s)
            LogChar(log, uint8_t(c));
    }
    static std::string Contents(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    QTemporaryDir dir;
    TLog log;
};
}

TEST_F(LogFile, CreatingReplacesAnExistingFile)
{
    const std::string path = dir.filePath("old.txt").toStdString();
    std::ofstream(path) << "previous contents";
    StartLog(log, path);
    ASSERT_TRUE(log.Active);
    Write("new\r");
    EXPECT_EQ(Contents(path), "new\r");
    EXPECT_EQ(TakeReport(), TReport{});
}

TEST_F(LogFile, AFileThatCannotBeCreatedIsReported)
{
    const std::string path = dir.filePath("no/such/folder/log.txt").toStdString();
    StartLog(log, path);
    EXPECT_FALSE(log.Active);
    // The report names the chosen file and why it could not be made.
    EXPECT_EQ(TakeReport(), TReport(TLogFailure{TLogStep::Create, path, ENOENT}));
    EXPECT_EQ(log.FileName, path);
}

TEST_F(LogFile, ResumingAppendsAndFailsWithAReportWhenTheFileIsGone)
{
    LogToggle(log); // no file chosen yet: nothing happens, nothing is posted
    EXPECT_FALSE(log.Active);
    EXPECT_EQ(TakeReport(), TReport{});

    const std::string path = dir.filePath("log.txt").toStdString();
    StartLog(log, path);
    Write("one\r");
    LogToggle(log);
    EXPECT_FALSE(log.Active);
    LogToggle(log);
    EXPECT_TRUE(log.Active);
    Write("two\r");
    StopLog(log);
    EXPECT_EQ(Contents(path), "one\rtwo\r");

    ASSERT_TRUE(dir.remove());
    LogToggle(log);
    EXPECT_FALSE(log.Active);
    EXPECT_EQ(TakeReport(), TReport(TLogFailure{TLogStep::Append, path, ENOENT}));
}

TEST_F(LogFile, AWriteFailureStopsLoggingWithAReportOfItsCause)
{
    const std::string path = dir.filePath("full.txt").toStdString();
    StartLog(log, path);
    ASSERT_TRUE(log.Active);
    {
        const FileSizeLimit full(8);
        Write("text that the disk cannot take");
        Write("\r"); // the flush at CR fails
    }
    EXPECT_FALSE(log.Active);
    const TReport report = TakeReport();
    EXPECT_EQ(report, TReport(TLogFailure{TLogStep::Write, path, EFBIG}));
    EXPECT_EQ(ReportText(report), "\r      Failed to write to Log File:      \r      " + path + "      \r      " +
                                      std::strerror(EFBIG) + "      \r");
    EXPECT_EQ(Contents(path), "text tha");
    Write("more\r"); // logging is off: nothing more is written or reported
    EXPECT_EQ(TakeReport(), TReport{});
}

// Where the log cannot go, each step's box names the file and the cause on
// the line after it. Root writes anywhere, so a read-only folder is tried by
// a child running as nobody; a full place is a file size limit.
struct PlaceCase {
    const char* name;
    const char* file;
    bool readOnly; // else full
    TLogStep step;
    int error;
};

TEST_F(LogFile, ALogInAReadOnlyOrFullPlaceNamesTheReason)
{
    const PlaceCase cases[] = {
        {"create in a read-only folder", "new.txt", true, TLogStep::Create, EACCES},
        {"append to a read-only file", "old.txt", true, TLogStep::Append, EACCES},
        {"write where the disk is full", "full.txt", false, TLogStep::Write, EFBIG},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.filePath(c.file).toStdString();
        if (c.step == TLogStep::Append)
            std::ofstream(path) << "kept\r";
        // Read-only for everyone but root, and the child is not root.
        const std::string folder = dir.path().toStdString();
        ASSERT_EQ(::chmod(folder.c_str(), c.readOnly ? 0555 : 0755), 0);
        if (c.step == TLogStep::Append) {
            ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
        }
        const auto attempt = [&] {
            if (c.step == TLogStep::Append) {
                log.FileName = path;
                LogToggle(log);
            } else {
                StartLog(log, path);
            }
            if (c.step == TLogStep::Write) {
                const FileSizeLimit full(4);
                Write("lines\r");
            }
            const TReport report = TakeReport();
            const std::string reason = "      " + std::string(std::strerror(c.error)) + "      \r";
            const std::string text = ReportText(report);
            const bool named = text.size() > reason.size() && text.compare(text.size() - reason.size(), reason.size(), reason) == 0;
            return report == TReport(TLogFailure{c.step, path, c.error}) && named && !log.Active ? 0 : 1;
        };
        EXPECT_EQ(c.readOnly ? InUnprivilegedChild(attempt) : attempt(), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        if (c.step == TLogStep::Append) {
            EXPECT_EQ(Contents(path), "kept\r");
        }
    }
}
