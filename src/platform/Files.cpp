/*
 * Thin POSIX wrappers for files and folders: stat checks, creation, rename, removal, bounded reads
 * and two ways to write. ReplaceFile writes a temporary named from the pid and one process-wide
 * atomic counter, flushes it and renames it over the target; SyncFolder is the separate call that
 * flushes the folder entry afterwards. OutputFile owns one descriptor and is used as Create, Write
 * as often as needed, then Close, which flushes; failures are kept as text for ErrorText().
 */
#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quor {
namespace {

// Reads errno when called, so it must come right after the failing call, before anything else can
// change errno.
std::string ErrnoText(const char* what, const std::string& path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

}  // namespace

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<uint64_t> FileSize(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

bool CreateFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) == 0) return true;
    // An existing entry counts only when it is a folder, so a file of that name gives false; only
    // the last path part is made, so a missing parent fails.
    return errno == EEXIST && IsFolder(path);
}

bool RenameFile(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

NewFileResult CreateNewFile(const std::string& path) {
    // O_EXCL makes the check and the create one step, and with it open also refuses a symbolic
    // link of that name, even a dangling one.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return errno == EEXIST ? NewFileResult::Exists : NewFileResult::Failed;
    // The umask may have taken bits away, never added any; the mode is set all the same.
    ::fchmod(fd, 0600);
    ::close(fd);
    return NewFileResult::Created;
}

// A file already gone counts as removed, so a second call also returns true.
bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

bool ReplaceFile(const std::string& path, const std::string& bytes, std::string& error) {
    // Beside the target, so that the rename stays on one file system.
    static std::atomic<unsigned> counter{0};
    std::string temporary;
    int fd = -1;
    // Only EEXIST moves on to the next of up to 100 names; any other error ends the loop. For path
    // a.cfg, pid 4242 and counter 7 the name is a.cfg.tmp-4242-7.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = path + ".tmp-" + std::to_string(::getpid()) + "-" +
                    std::to_string(counter.fetch_add(1));
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        error = ErrnoText("cannot create a file beside", path);
        return false;
    }
    const char* p = bytes.data();
    size_t left = bytes.size();
    bool ok = true;
    while (ok && left > 0) {
        // write may take fewer bytes than asked: the loop advances past what was taken, retries an
        // interrupted call, and treats a zero count as failure.
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            error = ErrnoText("cannot write", temporary);
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // Flushing before the rename keeps a crash from leaving the target name on bytes that never
    // reached the disk.
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        error = ErrnoText("cannot flush", temporary);
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = ErrnoText("cannot close", temporary);
    }
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        error = ErrnoText("cannot replace", path);
    }
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

bool SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

int64_t ReadFileInto(const std::string& path, void* buffer, size_t size) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    size_t done = 0;
    auto* out = static_cast<char*>(buffer);
    // Stops at size bytes or at the end of the file: a 10-byte file read into a 4096-byte buffer
    // returns 10. A read error discards what was read.
    while (done < size) {
        ssize_t n = ::read(fd, out + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return -1;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return static_cast<int64_t>(done);
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd_(other.fd_), error_(std::move(other.error_)) {
    other.fd_ = -1;
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        error_ = std::move(other.error_);
        other.fd_ = -1;
    }
    return *this;
}

bool OutputFile::Create(const std::string& path) {
    if (fd_ >= 0) ::close(fd_);
    error_.clear();
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        error_ = ErrnoText("cannot create", path);
        return false;
    }
    // An existing file keeps its mode on truncation; settings files are private either way.
    ::fchmod(fd_, 0600);
    return true;
}

bool OutputFile::Write(const void* data, size_t length) {
    if (fd_ < 0) return false;
    const auto* p = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t n = ::write(fd_, p, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            error_ = std::string("write failed: ") + std::strerror(errno);
            return false;
        }
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool OutputFile::Close() {
    // With nothing open this is true unless an error was kept, so Close after a failed Create, or
    // a second Close after a failed one, is false.
    if (fd_ < 0) return error_.empty();
    bool ok = ::fsync(fd_) == 0;
    if (!ok) error_ = std::string("flush failed: ") + std::strerror(errno);
    if (::close(fd_) != 0 && ok) {
        ok = false;
        error_ = std::string("close failed: ") + std::strerror(errno);
    }
    // Given up even when flush or close failed, so the destructor never closes it again.
    fd_ = -1;
    return ok;
}

}  // namespace quor
