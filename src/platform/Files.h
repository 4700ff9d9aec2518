#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quor {

// Files and folders on the local disk. Paths are UTF-8 with "/" separators.

// True when `path` names an existing folder.
bool IsFolder(const std::string& path);
// True when `path` names an existing regular file.
bool IsFile(const std::string& path);
// Size of a regular file, nullopt when it does not exist or is not a file.
std::optional<uint64_t> FileSize(const std::string& path);
// Creates one folder with mode 0700 (settings and backups are private); true when it exists
// afterwards as a folder.
bool CreateFolder(const std::string& path);
// Renames, replacing an existing file. False on failure.
bool RenameFile(const std::string& from, const std::string& to);
// What an exclusive create found.
enum class NewFileResult { Created, Exists, Failed };
// Creates `path` as a new empty file with mode 0600, only when no file or folder of that name
// exists (one step: of two callers racing for the same name, exactly one creates it). Nothing
// existing is ever opened or changed. Failed for any other error (errno is kept).
NewFileResult CreateNewFile(const std::string& path);
// Removes a file; true when it is gone afterwards.
bool RemoveFile(const std::string& path);
// Replaces the file at `path` with `bytes` as one step: the bytes are written to a new file
// beside it, flushed to the disk and renamed over `path`, so that a reader (or a run that is
// killed meanwhile) sees either the old file or the whole new one, never part of it. The new
// file is created with mode 0666 less the umask. False with `error` set on failure, and
// nothing is left behind.
bool ReplaceFile(const std::string& path, const std::string& bytes, std::string& error);
// Flushes a folder's entries to the disk (after a file in it was created or renamed), so that
// a power loss cannot undo them. False when it failed.
bool SyncFolder(const std::string& folder);
// Reads up to `size` bytes from the start of a file into `buffer`; the count read, or -1 when
// the file cannot be opened or read.
int64_t ReadFileInto(const std::string& path, void* buffer, size_t size);

// A file being written, created with mode 0600 (it holds a camera's settings). Closing it
// flushes it to the disk. Move-only; the destructor closes.
class OutputFile {
  public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;

    // Creates or truncates `path` for writing. False with ErrorText() on failure.
    bool Create(const std::string& path);
    // Writes all bytes; false on failure.
    bool Write(const void* data, size_t length);
    // Flushes and closes; false when any of it failed.
    bool Close();
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& ErrorText() const { return error_; }

  private:
    int fd_ = -1;
    std::string error_;
};

}  // namespace quor
