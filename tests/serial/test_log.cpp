// The log file: creating, stopping, resuming by appending, and what happens
// when the file cannot be made or written.
#include "serial/log.h"
#include "serial/reports.h"
#include "support/filesize.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {
class LogFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        StopLog();
        LogFileName.clear();
        TakeReport();
    }
    void TearDown() override { StopLog(); }

    static void Write(const std::string& s)
    {
        for (char c : s)
            LogChar(uint8_t(c));
    }
    static std::string Contents(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    QTemporaryDir dir;
};
}

TEST_F(LogFile, CreatingReplacesAnExistingFile)
{
    const std::string path = dir.filePath("old.txt").toStdString();
    std::ofstream(path) << "previous contents";
    StartLog(path);
    ASSERT_TRUE(LogActive);
    Write("new\r");
    EXPECT_EQ(Contents(path), "new\r");
    EXPECT_EQ(TakeReport().code, 0);
}

TEST_F(LogFile, AFileThatCannotBeCreatedIsReported)
{
    const std::string path = dir.filePath("no/such/folder/log.txt").toStdString();
    StartLog(path);
    EXPECT_FALSE(LogActive);
    EXPECT_EQ(TakeReport().code, ReportLogCreateFailed);
    EXPECT_EQ(LogFileName, path); // the report names the chosen file
}

TEST_F(LogFile, ResumingAppendsAndFailsWithAReportWhenTheFileIsGone)
{
    LogToggle(); // no file chosen yet: nothing happens, nothing is posted
    EXPECT_FALSE(LogActive);
    EXPECT_EQ(TakeReport().code, 0);

    const std::string path = dir.filePath("log.txt").toStdString();
    StartLog(path);
    Write("one\r");
    LogToggle();
    EXPECT_FALSE(LogActive);
    LogToggle();
    EXPECT_TRUE(LogActive);
    Write("two\r");
    StopLog();
    EXPECT_EQ(Contents(path), "one\rtwo\r");

    ASSERT_TRUE(dir.remove());
    LogToggle();
    EXPECT_FALSE(LogActive);
    EXPECT_EQ(TakeReport().code, ReportLogAppendFailed);
}

TEST_F(LogFile, AWriteFailureStopsLoggingWithoutAReport)
{
    const std::string path = dir.filePath("full.txt").toStdString();
    StartLog(path);
    ASSERT_TRUE(LogActive);
    {
        const FileSizeLimit full(8);
        Write("text that the disk cannot take");
        Write("\r"); // the flush at CR fails
    }
    EXPECT_FALSE(LogActive);
    EXPECT_EQ(TakeReport().code, 0);
    EXPECT_EQ(Contents(path), "text tha");
}
