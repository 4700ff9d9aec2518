/*
 * Points XDG_STATE_HOME at a fresh mkdtemp folder for the guard's life and remembers any earlier
 * value. The destructor restores or unsets the variable, then removes the folder.
 */
#include "ScopedStateHome.h"

#include <cstdlib>
#include <filesystem>

namespace quor::test {

ScopedStateHome::ScopedStateHome() {
    if (const char* previous = std::getenv("XDG_STATE_HOME")) {
        hadPrevious_ = true;
        previous_ = previous;
    }
    char pattern[] = "/tmp/quor-state-XXXXXX";
    if (const char* made = mkdtemp(pattern)) path_ = made;
    setenv("XDG_STATE_HOME", path_.c_str(), 1);
}

ScopedStateHome::~ScopedStateHome() {
    if (hadPrevious_) {
        setenv("XDG_STATE_HOME", previous_.c_str(), 1);
    } else {
        unsetenv("XDG_STATE_HOME");
    }
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

}  // namespace quor::test
