/*
 * Claims a camera by taking an exclusive, non-blocking flock on its file in the journal folder,
 * then writes this process id there so that a refused run can name the holder. Claim drops any
 * earlier claim and accepts only a regular file owned by the effective user that no group or other
 * user may write. It ends in one of three ways: it keeps the descriptor (Claimed), reads the
 * holder's id (Busy), or records an error (Failed). Release unlocks and closes the descriptor, but
 * the file stays.
 */
#include "journal/CameraClaim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "journal/JournalStore.h"
#include "platform/Files.h"

namespace quor {
namespace {

long ReadProcess(int fd) {
    char text[32] = {};
    // Reads at most 31 bytes, so the text stays zero-terminated. An empty file (the holder has not
    // written yet) or a failed read gives 0.
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return 0;
    return std::strtol(text, nullptr, 10);
}

}  // namespace

std::string InUseText(long process) {
    return "In use by another upgrade run (process " +
           (process > 0 ? std::to_string(process) : std::string("unknown")) + ")";
}

CameraClaim::~CameraClaim() { Release(); }

CameraClaim::Result CameraClaim::Claim(const std::string& address, int port) {
    Release();
    holder_ = 0;
    std::string error;
    if (!EnsureJournalFolder(error)) {
        error_ = error;
        return Result::Failed;
    }
    const std::string path =
        JournalFolder() + "/" + address + "-" + std::to_string(port) + ".claim";
    // O_NOFOLLOW refuses a symbolic link at the path. O_CREAT makes the file on first use,
    // readable and writable by its owner only.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error_ = "cannot open " + path + ": " + std::strerror(errno);
        return Result::Failed;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 022) != 0) {
        error_ = path + " is not a claim file of this user that no one else may write";
        ::close(fd);
        return Result::Failed;
    }
    int locked;
    // Retries only when a signal interrupted the call. With LOCK_NB, a lock held elsewhere fails
    // at once with EWOULDBLOCK instead of waiting.
    while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
        if (errno != EWOULDBLOCK) {
            error_ = "cannot lock " + path + ": " + std::strerror(errno);
            ::close(fd);
            return Result::Failed;
        }
        // The holder writes its process id just after it takes the lock: a claim that comes in
        // between reads it a moment later.
        for (int attempt = 0; attempt < 20 && holder_ == 0; ++attempt) {
            // Up to 20 reads 5 ms apart, about 100 ms in all; holder_ stays 0 when none of them
            // reads a number.
            holder_ = ReadProcess(fd);
            if (holder_ == 0) ::usleep(5000);
        }
        ::close(fd);
        return Result::Busy;
    }
    const std::string process = std::to_string(static_cast<long>(::getpid())) + "\n";
    // Truncating first stops a longer id left by an earlier holder from trailing after this one,
    // e.g. "12345\n" rewritten as "987\n".
    if (::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, process.data(), process.size(), 0) != static_cast<ssize_t>(process.size())) {
        // The camera is held all the same; only the process id cannot be told.
        error_ = "cannot write " + path + ": " + std::strerror(errno);
    }
    fd_ = fd;
    return Result::Claimed;
}

void CameraClaim::Release() {
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

}  // namespace quor
