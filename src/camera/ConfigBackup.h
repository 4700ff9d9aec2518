#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Clock.h"

namespace quor {

class Cancellation;
class HttpDownload;

// A camera's settings saved to a .cfg file before its upgrade and written back after it.
// The file's content is opaque: it is stored and sent back byte for byte.
//
// The file goes to <root>/<%y%m%d%H%M>/<model in lower case>.<serial>.cfg, where root is
// $ProgramFiles/QUOR/ZEB DedadudoZoriziz/Configurations (or $XDG_DATA_HOME, else
// ~/.local/share, in place of $ProgramFiles). Folders are created 0700, files 0600: they hold
// camera settings.
class ConfigBackup {
  public:
    ConfigBackup(std::string host, std::string sourcePath, std::string credentials,
                 Clock::LocalTime time, std::string model, std::string serial,
                 bool deleteAfterRestore);
    virtual ~ConfigBackup();
    ConfigBackup(const ConfigBackup&) = delete;
    ConfigBackup& operator=(const ConfigBackup&) = delete;

    // "/home/l4/" + the model name in lower case + ".cfg": where the camera serves its settings.
    static std::string SourcePathFor(const std::string& model);
    // The folder that holds the time-named backup folders (no trailing "/").
    static std::string BackupRoot();

    // Fetches the camera's settings into the local path. The bytes go to a temporary file that
    // is renamed only when the whole download succeeded: a failure (no answer, a status other
    // than 2xx, an empty body, a web page instead of the file, more than 4 MiB, a file error)
    // leaves no file under any name. `stop` (optional) abandons the download.
    bool Download(const Cancellation* stop = nullptr);
    // Ends a Download in progress on another thread at once, even one waiting on a silent
    // camera (any thread may call it); every later Download fails as cancelled.
    void AbortDownload();
    // Creates the missing folders of `path` up to its last "/" (0700). The first folder of an
    // absolute path must exist.
    static bool EnsureFolders(const std::string& path);
    // Reads the saved file into `buffer`; true only when exactly Total() bytes were read.
    bool ReadBack(std::vector<uint8_t>& buffer);
    // Deletes the local file when the delete-after-restore flag is set; otherwise nothing.
    void RemoveFile();

    bool Restored() const { return restored_.load(); }
    void SetRestored() { restored_.store(true); }
    bool DeleteAfterRestore() const { return deleteAfterRestore_; }
    // Bytes saved by the last successful download.
    uint64_t Total() const { return total_.load(); }
    const std::string& Host() const { return host_; }
    const std::string& SourceUrl() const { return sourceUrl_; }
    const std::string& LocalPath() const { return localPath_; }
    // Why the last download or read failed; empty when it did not.
    std::string ErrorText() const;

  private:
    void SetError(const std::string& text);
    void SetActiveDownload(HttpDownload* download);

    std::atomic<bool> restored_{false};
    const bool deleteAfterRestore_;
    std::atomic<uint64_t> total_{0};
    mutable std::mutex errorMutex_;
    std::string errorText_;
    const std::string host_;
    const std::string sourceUrl_;
    std::string localPath_;
    const std::string headerLine_;

    // The download under way, for AbortDownload from another thread.
    std::mutex downloadMutex_;
    HttpDownload* activeDownload_ = nullptr;
    bool downloadAborted_ = false;
};

}  // namespace quor
