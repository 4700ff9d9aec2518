#include "journal/JournalFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "journal/JournalRecord.h"

namespace quor {

JournalFile::~JournalFile() { Close(); }

bool JournalFile::Lock(bool wait) {
    while (::flock(fd_, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

bool JournalFile::Create(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        error_ = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    fd_ = fd;
    path_ = path;
    // A new file: no one else can hold its lock yet, but taking it makes the run live.
    if (!Lock(false)) {
        error_ = "cannot lock " + path + ": " + std::strerror(errno);
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    return true;
}

JournalFile::OpenResult JournalFile::OpenExisting(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        error_ = "cannot open " + path + ": " + std::strerror(errno);
        return OpenResult::Failed;
    }
    fd_ = fd;
    path_ = path;
    if (!Lock(false)) {
        const bool busy = errno == EWOULDBLOCK;
        error_ = "cannot lock " + path + ": " + std::strerror(errno);
        ::close(fd_);
        fd_ = -1;
        return busy ? OpenResult::Busy : OpenResult::Failed;
    }
    return OpenResult::Locked;
}

bool JournalFile::Append(const JournalRecord& record, bool sync) {
    const std::string line = EncodeJournalRecord(record);
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ < 0) return false;
    // One write per record: with O_APPEND it lands whole after the last one, or (a power
    // loss) is cut, which its checksum shows.
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error_ = "cannot write " + path_ + ": " + std::strerror(errno);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    if (sync && ::fsync(fd_) != 0) {
        error_ = "cannot flush " + path_ + " to the disk: " + std::strerror(errno);
        return false;
    }
    return true;
}

bool JournalFile::ReadAll(std::string& bytes, size_t limit) {
    std::lock_guard<std::mutex> lock(mutex_);
    bytes.clear();
    if (fd_ < 0) return false;
    char buffer[8192];
    off_t offset = 0;
    while (bytes.size() <= limit) {
        const ssize_t n = ::pread(fd_, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error_ = "cannot read " + path_ + ": " + std::strerror(errno);
            return false;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
        offset += n;
    }
    if (bytes.size() > limit + 1) bytes.resize(limit + 1);
    return true;
}

void JournalFile::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

std::string JournalFile::ErrorText() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

}  // namespace quor
