#pragma once

#include <string>

namespace quor::test {

// A fresh temporary folder that stands in for the program-files folder (ProgramFiles) for the
// life of the guard, so that configuration backups land where a test can look at them; the
// folder and everything in it is removed and ProgramFiles unset when the guard goes.
class ScopedBackupRoot {
  public:
    ScopedBackupRoot();
    ~ScopedBackupRoot();
    ScopedBackupRoot(const ScopedBackupRoot&) = delete;
    ScopedBackupRoot& operator=(const ScopedBackupRoot&) = delete;

    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace quor::test
