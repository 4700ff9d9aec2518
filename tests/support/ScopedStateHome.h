#pragma once

#include <string>

namespace quor::test {

// A fresh temporary folder that stands in for XDG_STATE_HOME for the life of the guard, so that
// the upgrade journals of a test's runs land where it can look at them, never in the real home,
// and never among another test's journals; the folder and everything in it is removed and the
// variable put back when the guard goes.
class ScopedStateHome {
  public:
    ScopedStateHome();
    ~ScopedStateHome();
    ScopedStateHome(const ScopedStateHome&) = delete;
    ScopedStateHome& operator=(const ScopedStateHome&) = delete;

    const std::string& Path() const { return path_; }
    // The folder of the journals in it.
    std::string JournalFolder() const { return path_ + "/quor-upgrade"; }

  private:
    std::string path_;
    bool hadPrevious_ = false;
    std::string previous_;
};

}  // namespace quor::test
