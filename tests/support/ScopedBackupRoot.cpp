#include "ScopedBackupRoot.h"

#include <cstdlib>
#include <filesystem>

namespace quor::test {

ScopedBackupRoot::ScopedBackupRoot() {
    char pattern[] = "/tmp/quor-backups-XXXXXX";
    if (const char* made = mkdtemp(pattern)) path_ = made;
    setenv("ProgramFiles", path_.c_str(), 1);
    // A folder chosen for the settings would win over ProgramFiles.
    unsetenv("QUOR_SETTINGS_DIR");
}

ScopedBackupRoot::~ScopedBackupRoot() {
    unsetenv("ProgramFiles");
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

}  // namespace quor::test
