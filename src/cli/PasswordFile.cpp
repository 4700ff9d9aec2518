/*
 * Gets the cameras' administrator password for a run without a window, either from the first line
 * of a file or of piped standard input, or by asking on the controlling terminal with echo off.
 * Both ways read at most kMaxPasswordFileRead bytes and drop a trailing carriage return. Both
 * refuse a password that is empty, holds a NUL byte or does not come back unchanged from a round
 * trip through UTF-16. Only the file way drops a leading byte-order mark and can warn about the
 * file's permissions.
 */
#include "cli/PasswordFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/Files.h"
#include "resources/TextCodec.h"

namespace quor {
namespace {

// More than any password a camera takes: the first line is looked for in this much.
constexpr size_t kMaxPasswordFileRead = 4096;

// Text counts as UTF-8 when converting it to UTF-16 and back gives the same bytes.
bool IsUtf8(const std::string& text) { return Utf16ToUtf8(Utf8ToUtf16(text)) == text; }

}  // namespace

bool ReadPasswordFile(const std::string& path, std::string& password, std::string& error,
                      std::string* warning) {
    const bool fromInput = path == kPasswordFromInput;
    const std::string name = fromInput ? "standard input" : "the password file " + path;
    std::string bytes;
    if (fromInput) {
        if (::isatty(STDIN_FILENO)) {
            // It would be typed in plain sight, and the batch would seem to hang meanwhile.
            error = "--password-file -: standard input is a terminal; pipe the password in";
            return false;
        }
        // Up to the first line end only: whatever follows is not ours to consume.
        char c = 0;
        // One byte per read, so the loop stops right after the first newline. A signal that
        // interrupts a read makes it retry, and end of input ends the line.
        while (bytes.size() < kMaxPasswordFileRead) {
            const ssize_t n = ::read(STDIN_FILENO, &c, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error = "cannot read the password from standard input";
                return false;
            }
            if (n == 0) break;
            bytes += c;
            if (c == '\n') break;
        }
    } else {
        if (!IsFile(path)) {
            error = "cannot read the password file " + path + ": no such file";
            return false;
        }
        // The buffer has the cap's size, so at most that much is read; it is then cut back to the
        // count actually read.
        bytes.assign(kMaxPasswordFileRead, '\0');
        const int64_t read = ReadFileInto(path, bytes.data(), bytes.size());
        if (read < 0) {
            error = "cannot read the password file " + path;
            return false;
        }
        bytes.resize(static_cast<size_t>(read));
        struct stat st {};
        // The warning is made only when the caller asked for one and stat succeeds; any group or
        // other read bit is enough.
        if (warning && ::stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IRGRP | S_IROTH))) {
            *warning = "warning: the password file " + path +
                       " can be read by other users of this computer (chmod 600 " + path + ")";
        }
    }
    if (bytes.empty()) {
        error = name + " is empty";
        return false;
    }
    // This is taken before the byte-order mark is erased, because a full buffer with no newline in
    // it may hold a longer line. A 5000-byte file with no newline reads 4096 bytes and is refused;
    // a 100-byte one is taken whole.
    const bool filled = bytes.size() == kMaxPasswordFileRead;
    // An editor's UTF-8 byte-order mark is no part of the password.
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
    const size_t end = bytes.find('\n');
    if (end == std::string::npos && filled) {
        error = "the first line of " + name + " is too long";
        return false;
    }
    password = bytes.substr(0, end);
    // A Windows line end, as in "secret\r\n", leaves "secret".
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (password.empty()) {
        // As the wizard's logins: a camera administrator always has a password.
        error = "the first line of " + name + " is empty: it must hold the password";
        return false;
    }
    if (!IsUtf8(password) || password.find('\0') != std::string::npos) {
        error = name + " does not hold UTF-8 text";
        return false;
    }
    return true;
}

bool AskPassword(const std::string& user, std::string& password, std::string& error) {
    // The terminal is opened apart from standard input, which may be a pipe.
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error =
            "--ask-password: there is no terminal to ask on; give the password with "
            "--password-file FILE (\"-\" for a pipe)";
        return false;
    }
    termios saved{};
    // tcgetattr fails when the opened device is no terminal; the settings saved here are put back
    // after the read.
    const bool isTerminal = ::tcgetattr(fd, &saved) == 0;
    if (!isTerminal) {
        ::close(fd);
        error = "--ask-password: there is no terminal to ask on";
        return false;
    }
    const std::string prompt = "Password of " + user + " on the cameras: ";
    (void)!::write(fd, prompt.data(), prompt.size());
    // ECHONL still echoes the newline of Enter, so the cursor leaves the prompt line. TCSAFLUSH
    // drops any input typed before the prompt.
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    ::tcsetattr(fd, TCSAFLUSH, &quiet);
    std::string line;
    char c = 0;
    bool ended = false;
    while (line.size() < kMaxPasswordFileRead) {
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        // End of input (Ctrl-D on an empty line) or a read error ends the answer without a line
        // end.
        if (n <= 0) break;
        if (c == '\n') {
            ended = true;
            break;
        }
        line += c;
    }
    ::tcsetattr(fd, TCSAFLUSH, &saved);
    // With no newline read, ECHONL echoed none, so one is written here to end the prompt line.
    if (!ended) (void)!::write(fd, "\n", 1);
    ::close(fd);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
        error = "--ask-password: no password was given";
        return false;
    }
    if (!IsUtf8(line) || line.find('\0') != std::string::npos) {
        error = "--ask-password: the password is not UTF-8 text";
        return false;
    }
    password = std::move(line);
    return true;
}

}  // namespace quor
