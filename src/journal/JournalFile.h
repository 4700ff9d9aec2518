#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace quor {

struct JournalRecord;

// One journal file on disk, open for appending and locked (flock, exclusive) for as long as
// the object lives: a second copy of the tool sees the lock and leaves a live run alone. The
// lock goes with the descriptor, so a run that dies frees it. Move-less; the destructor closes
// (without writing anything: a journal left without its closing record is how an interrupted
// run is recognised). Appends may come from any thread.
class JournalFile {
  public:
    JournalFile() = default;
    ~JournalFile();
    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;

    // Creates the journal `path` with its first record, never replacing a file: the file is
    // made under a name no look for journals takes ("<path>.new", 0600), locked, given the
    // record and flushed to the disk, then given the name `path` and its folder flushed. So a
    // journal is never seen without its lock and its header.
    bool Create(const std::string& path, const JournalRecord& header);
    enum class OpenResult { Locked, Busy, Failed, NotOurs };
    // Opens an existing journal and locks it; Busy when another process holds the lock (a
    // live run); NotOurs (nothing read) when it is not a regular file of the user running the
    // tool, writable by no one else.
    OpenResult OpenExisting(const std::string& path);
    // Cuts the file to its first `size` bytes and flushes it (a last record cut short by a
    // power loss goes before anything is appended after it).
    bool Truncate(uint64_t size);

    // Appends the record in one write; with `sync` the file is flushed to the disk (fsync)
    // before this returns. False when either failed (ErrorText()).
    bool Append(const JournalRecord& record, bool sync);
    // Reads the whole file, up to `limit` bytes plus one (so that a caller can see it is too
    // large). False when it cannot be read.
    bool ReadAll(std::string& bytes, size_t limit);
    // Unlocks and closes.
    void Close();

    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }
    std::string ErrorText() const;

  private:
    bool Lock(bool wait);

    mutable std::mutex mutex_;
    int fd_ = -1;
    std::string path_;
    std::string error_;
};

}  // namespace quor
