// A file replaced completely or not at all: the old content stays until the
// new one is complete, permissions and links are kept, and no temporary file
// is left behind whatever happens.
#include "base/files.h"
#include "base/replacefile.h"
#include "support/filesize.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {
// Reads the whole file as bytes; a missing file yields an empty string.
std::string Read(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Sorting the names makes the comparisons independent of the order in which directory entries come
// back.
std::vector<std::string> Names(const QTemporaryDir& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path().toStdString()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Keeps only the permission bits, masking off the file type; a failed stat gives 0.
mode_t Mode(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(ReplacementFile, TakesTheNameOnlyWhenCommitted)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("out.txt").toStdString();
    std::ofstream(path) << "old";
    ::chmod(path.c_str(), 0640);

    // Written but abandoned, or destroyed without a commit: the old file stays.
    {
        TReplacementFile f;
        ASSERT_TRUE(f.Open(path));
        ASSERT_TRUE(f.Write("new", 3));
        EXPECT_EQ(Read(path), "old");
        // Two names while the object is open show that the new content goes to a separate file in
        // the same directory, while the old name is untouched until Commit.
        EXPECT_EQ(Names(dir).size(), 2u); // the file and its temporary one
    }
    EXPECT_EQ(Read(path), "old");
    // Leaving scope without Commit removed the temporary file as well.
    EXPECT_EQ(Names(dir), std::vector<std::string>{"out.txt"});

    TReplacementFile f;
    ASSERT_TRUE(f.Open(path));
    ASSERT_TRUE(f.Write("new", 3));
    ASSERT_TRUE(f.Commit());
    EXPECT_EQ(Read(path), "new");
    // The replacement kept the 0640 set on the old file, not the temporary file's own mode.
    EXPECT_EQ(Mode(path), 0640u);
    EXPECT_EQ(Names(dir), std::vector<std::string>{"out.txt"});
}

TEST(ReplacementFile, NewFilesFollowTheUmaskAndLinksStayLinks)
{
    QTemporaryDir dir;
    const std::string fresh = dir.filePath("fresh").toStdString();
    // With umask 027 a new file is expected at 0640, so group write and every bit for others are
    // cleared. The old mask is restored right after so later tests are unaffected.
    const mode_t mask = ::umask(027);
    TReplacementFile f;
    ASSERT_TRUE(f.Open(fresh) && f.Write("x", 1) && f.Commit());
    ::umask(mask);
    EXPECT_EQ(Mode(fresh), 0640u);

    const std::string link = dir.filePath("link").toStdString();
    // Committing through a symlink must write the target, fresh, and leave link a symlink rather
    // than a regular file.
    fs::create_symlink(fresh, link);
    TReplacementFile g;
    ASSERT_TRUE(g.Open(link) && g.Write("through the link", 16) && g.Commit());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Read(fresh), "through the link");
}

TEST(ReplacementFile, FailuresGiveTheReasonAndLeaveNothing)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("out.txt").toStdString();
    std::ofstream(path) << "old";

    TReplacementFile missing;
    EXPECT_FALSE(missing.Open(dir.filePath("none/out.txt").toStdString()));
    EXPECT_EQ(missing.Errno(), ENOENT);
    EXPECT_FALSE(missing.IsOpen());

    TReplacementFile full;
    ASSERT_TRUE(full.Open(path));
    {
        // While this limit is in scope, a 1000-byte write fails with EFBIG. The failed object
        // closes itself and removes its temporary file, and the old content stays.
        const FileSizeLimit limit(100);
        EXPECT_FALSE(full.Write(std::string(1000, 'x').data(), 1000));
    }
    EXPECT_EQ(full.Errno(), EFBIG);
    EXPECT_FALSE(full.IsOpen());
    EXPECT_EQ(Read(path), "old");
    EXPECT_EQ(Names(dir), std::vector<std::string>{"out.txt"});

    // A folder where the file should be: the rename is refused.
    const std::string folder = dir.filePath("folder").toStdString();
    fs::create_directory(folder);
    TReplacementFile onFolder;
    // Open succeeds on a directory's name because only the temporary file is made then. The
    // refusal comes at Commit with EISDIR, and the temporary file is still gone afterwards.
    ASSERT_TRUE(onFolder.Open(folder));
    EXPECT_FALSE(onFolder.Commit());
    EXPECT_EQ(onFolder.Errno(), EISDIR);
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"folder", "out.txt"}));
}

TEST(Files, FolderOfAPath)
{
    // A bare name gives "." and a trailing slash is dropped, so "a/" gives "a"; a name directly
    // under the root gives "/".
    const std::pair<std::string, std::string> cases[] = {
        {"name", "."}, {"/name", "/"}, {"a/b/name", "a/b"}, {"/a/name", "/a"}, {"a/", "a"},
    };
    for (const auto& [path, folder] : cases)
        EXPECT_EQ(FolderOf(path), folder) << path;
}
}
