/*
 * Decides where a run's report goes and writes it there. Choose looks at the path once, without
 * following links, and records a kind. Write then acts on that kind: a file is looked at again and
 * replaced at each call, while standard output and a FIFO or device skip every call but the last
 * and are written only then. Choose must come before Write; until it has chosen, Write succeeds
 * without writing anything.
 */
#include "cli/ReportDestination.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Files.h"

namespace quor {
namespace {

// What a path names now, without following a link. ENOENT in `missing`.
enum class Found { Missing, Regular, Link, Fifo, CharDevice, Other, Unreadable };

// lstat rather than stat, so a symbolic link is reported as a link and not as what it points to.
// Any failure other than ENOENT (a denied folder, say) is Unreadable, and errno is left as lstat
// set it for Choose's message.
Found Look(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT ? Found::Missing : Found::Unreadable;
    if (S_ISLNK(st.st_mode)) return Found::Link;
    if (S_ISREG(st.st_mode)) return Found::Regular;
    if (S_ISFIFO(st.st_mode)) return Found::Fifo;
    if (S_ISCHR(st.st_mode)) return Found::CharDevice;
    return Found::Other;
}

// Loops because a write may take fewer bytes than asked: 10000 bytes into a FIFO taking 4096 at a
// time needs three passes. An interrupted call is retried; an empty text returns true at once.
bool WriteAll(int fd, const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// The path and stream are kept even when the path is refused. "-" is checked before the path is
// looked at, so a file named "-" is never the report.
bool ReportDestination::Choose(const std::string& path, std::FILE* out, std::string& error) {
    path_ = path;
    out_ = out;
    if (path == "-") {
        kind_ = Kind::StandardOutput;
        return true;
    }
    switch (Look(path)) {
        case Found::Missing:
        // A path that does not exist yet counts as a file and is created at the first write.
        case Found::Regular:
            kind_ = Kind::File;
            return true;
        case Found::Fifo:
        case Found::CharDevice:
            kind_ = Kind::Stream;
            return true;
        case Found::Link:
            error = "the report " + path +
                    " is a symbolic link, which a report never replaces; name the file itself "
                    "(or \"-\" for standard output)";
            return false;
        case Found::Other:
            error = "the report " + path + " is not a regular file, a FIFO or a device";
            return false;
        case Found::Unreadable:
            error = "cannot look at the report " + path + ": " + std::strerror(errno);
            return false;
    }
    // Reached only if Look returns a value that no case handles.
    return false;
}

bool ReportDestination::Write(const std::string& text, bool last, std::string& error) {
    switch (kind_) {
        case Kind::None:
            return true;
        case Kind::File: {
            // Looked at again: what the path names may have changed since the start.
            const Found found = Look(path_);
            if (found != Found::Missing && found != Found::Regular) {
                error = "the report " + path_ + " is no longer a regular file; it was not replaced";
                return false;
            }
            return ReplaceFile(path_, text, error);
        }
        case Kind::StandardOutput:
            // Reports that are not the last one are skipped and count as written.
            if (!last) return true;
            // Flushed so that a failed write shows up here and not later.
            if (std::fputs(text.c_str(), out_) == EOF || std::fflush(out_) == EOF) {
                error = "cannot write the report to standard output";
                return false;
            }
            return true;
        case Kind::Stream: {
            if (!last) return true;
            // The path was looked at without following links; O_NOFOLLOW keeps it so.
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) {
                error = "cannot open the report " + path_ + ": " + std::strerror(errno);
                return false;
            }
            const bool written = WriteAll(fd, text);
            // errno is saved before close, which may change it.
            const int saved = errno;
            ::close(fd);
            if (!written) {
                error = "cannot write the report " + path_ + ": " + std::strerror(saved);
                return false;
            }
            return true;
        }
    }
    return false;
}

}  // namespace quor
