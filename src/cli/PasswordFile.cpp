#include "cli/PasswordFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/Files.h"
#include "resources/TextCodec.h"

namespace quor {
namespace {

// More than any password a camera takes: the first line is looked for in this much.
constexpr size_t kMaxPasswordFileRead = 4096;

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
        bytes.assign(kMaxPasswordFileRead, '\0');
        const int64_t read = ReadFileInto(path, bytes.data(), bytes.size());
        if (read < 0) {
            error = "cannot read the password file " + path;
            return false;
        }
        bytes.resize(static_cast<size_t>(read));
        struct stat st {};
        if (warning && ::stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IRGRP | S_IROTH))) {
            *warning = "warning: the password file " + path +
                       " can be read by other users of this computer (chmod 600 " + path + ")";
        }
    }
    if (bytes.empty()) {
        error = name + " is empty";
        return false;
    }
    const bool filled = bytes.size() == kMaxPasswordFileRead;
    // An editor's UTF-8 byte-order mark is no part of the password.
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
    const size_t end = bytes.find('\n');
    if (end == std::string::npos && filled) {
        error = "the first line of " + name + " is too long";
        return false;
    }
    password = bytes.substr(0, end);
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

}  // namespace quor
