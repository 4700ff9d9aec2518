#include "journal/JournalFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "journal/JournalRecord.h"
#include "platform/Files.h"

namespace quor {

JournalFile::~JournalFile() { Close(); }

bool JournalFile::Lock(bool wait) {
    while (::flock(fd_, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

bool JournalFile::Create(const std::string& path, const JournalRecord& header) {
    const std::string temporary = path + ".new";
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const int fd = ::open(temporary.c_str(),
                              O_RDWR | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            error_ = "cannot create " + temporary + ": " + std::strerror(errno);
            return false;
        }
        fd_ = fd;
        path_ = temporary;
        // A new file: no one else can hold its lock yet, but taking it makes the run live.
        if (!Lock(false)) {
            error_ = "cannot lock " + temporary + ": " + std::strerror(errno);
            ::close(fd_);
            fd_ = -1;
            ::unlink(temporary.c_str());
            return false;
        }
    }
    auto abandon = [&] {
        std::lock_guard<std::mutex> lock(mutex_);
        ::close(fd_);
        fd_ = -1;
        ::unlink(temporary.c_str());
        return false;
    };
    if (!Append(header, true)) return abandon();
    std::lock_guard<std::mutex> lock(mutex_);
    // The lock belongs to the open file, not to its name: it comes along to the new name. A
    // link never replaces a file of that name, as a rename would.
    if (::link(temporary.c_str(), path.c_str()) != 0) {
        error_ = "cannot name " + path + ": " + std::strerror(errno);
        ::close(fd_);
        fd_ = -1;
        ::unlink(temporary.c_str());
        return false;
    }
    ::unlink(temporary.c_str());
    path_ = path;
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && !SyncFolder(slash == 0 ? "/" : path.substr(0, slash))) {
        error_ = "cannot flush the folder of " + path + " to the disk";
        return true;  // the journal is there and locked; only its entry may not survive a crash
    }
    return true;
}

bool JournalFile::Truncate(uint64_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ < 0) return false;
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0 || ::fsync(fd_) != 0) {
        error_ = "cannot cut " + path_ + " to its last whole record: " + std::strerror(errno);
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
    // Only a journal of the user running the tool that no one else may write is read: another
    // one could name any host and any settings file.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 022) != 0) {
        error_ = path + " is not a journal of this user that no one else may write; it is not used";
        ::close(fd);
        return OpenResult::NotOurs;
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
