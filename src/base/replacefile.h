#pragma once
// A file replaced completely or not at all: the new content goes to a
// temporary file in the same folder (".NAME.PID.N"), which takes the file's
// name only once everything has been written and synced. Until then, and
// whenever anything fails, a file already at that name stays as it was. A
// symbolic link stays a link: the file it points to is replaced.
#include <cstddef>
#include <string>

class TReplacementFile {
public:
    TReplacementFile() = default;
    ~TReplacementFile();
    TReplacementFile(const TReplacementFile&) = delete;
    TReplacementFile& operator=(const TReplacementFile&) = delete;

    // Creates the temporary file. A file being replaced keeps its permission
    // bits; a new one gets 0666 less the umask, as any new file.
    bool Open(const std::string& path);
    bool IsOpen() const { return fd_ >= 0; }
    bool Write(const void* data, size_t size);
    // Syncs and closes the temporary file, renames it to the path and syncs
    // the folder (best effort) so that the rename lasts too.
    bool Commit();
    // Removes the temporary file; the path is left as it was.
    void Abandon();

    // errno of the step that failed (0 while nothing has).
    int Errno() const { return errno_; }

private:
    bool Fail();

    std::string target_; // the path, or the file a link there points to
    std::string temp_;
    int fd_ = -1;
    int errno_ = 0;
};
