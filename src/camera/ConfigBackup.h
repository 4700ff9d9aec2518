#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "camera/CameraValues.h"
#include "platform/Clock.h"

namespace quor {

class Cancellation;
class HttpDownload;

// A camera's settings saved to a .cfg file before its upgrade and written back after it.
// The file's content is opaque: it is stored and sent back byte for byte.
//
// The file goes to <root>/<%y%m%d%H%M>/<model in lower case>.<serial>.cfg, where root is
// $ProgramFiles/QUOR/ZEB DedadudoZoriziz/Configurations (or $XDG_DATA_HOME, else
// ~/.local/share, in place of $ProgramFiles); a folder named by QUOR_SETTINGS_DIR (the
// command line's --settings-dir) is the root itself. Folders are created 0700, files 0600: they
// hold camera settings.
//
// An existing file is never replaced, whoever wrote it (another camera of the same batch with
// the same serial, or none, or an earlier run): when the name is taken, the camera's address
// and port are added, as <model>.<serial>.<a.b.c.d>_<port>.cfg (the port always written, 80
// included; "_" because ":" is not allowed in every file system's names), and when that is
// taken too a counter from 2 on, <model>.<serial>.<a.b.c.d>_<port>.<n>.cfg. The name is claimed
// by creating the file exclusively before the download begins, so two downloads racing for one
// name never share it; the object keeps the path it claimed and reads back from that path only,
// checking the bytes against the checksum taken while they were saved.
class ConfigBackup {
  public:
    ConfigBackup(std::string host, std::string sourcePath, const BasicCredentials& credentials,
                 Clock::LocalTime time, std::string model, std::string serial, bool keepBackup);
    // A file saved earlier (by a run that did not finish), `size` bytes with this CRC-32: it
    // is read back and checked as if this object had saved it, and nothing is downloaded.
    ConfigBackup(std::string host, std::string path, uint64_t size, uint32_t checksum,
                 bool keepBackup);
    virtual ~ConfigBackup();
    ConfigBackup(const ConfigBackup&) = delete;
    ConfigBackup& operator=(const ConfigBackup&) = delete;

    // "/home/l4/" + the model name in lower case + ".cfg": where the camera serves its settings.
    static std::string SourcePathFor(const std::string& model);
    // The folder that holds the time-named backup folders (no trailing "/").
    static std::string BackupRoot();

    // Claims a free file name (see above), then fetches the camera's settings. The bytes go to a
    // temporary file beside it that takes the claimed name only when the whole download
    // succeeded: a failure (no free name, no answer, a status other than 2xx, an empty body, a
    // web page instead of the file, more than 4 MiB, a file error) leaves no file under any
    // name. `stop` (optional) abandons the download. Each call claims a name of its own.
    bool Download(const Cancellation* stop = nullptr);
    // Ends a Download in progress on another thread at once, even one waiting on a silent
    // camera (any thread may call it); every later Download fails as cancelled.
    void AbortDownload();
    // Creates the missing folders of `path` up to its last "/" (0700). The first folder of an
    // absolute path must exist.
    static bool EnsureFolders(const std::string& path);
    // Reads the saved file into `buffer`; true only when exactly the Total() bytes saved by the
    // last download were read, and they are the bytes that were saved (their checksum).
    bool ReadBack(std::vector<uint8_t>& buffer);
    // Deletes the local file unless the backup is to be kept; otherwise nothing.
    void RemoveFile();

    bool Restored() const { return restored_.load(); }
    void SetRestored() { restored_.store(true); }
    bool KeepBackup() const { return keepBackup_; }
    // Bytes saved by the last successful download.
    uint64_t Total() const { return total_.load(); }
    // CRC-32 of the bytes saved by the last successful download.
    uint32_t Checksum() const { return checksum_.load(); }
    const std::string& Host() const { return host_; }
    const std::string& SourceUrl() const { return sourceUrl_; }
    // The file of the last download that claimed a name; before that, the name it would take
    // first.
    std::string LocalPath() const;
    // Why the last download or read failed; empty when it did not.
    std::string ErrorText() const;

  private:
    void SetError(const std::string& text);
    // Creates the first free name of the folder for this camera; empty when none could be.
    std::string ClaimFileName();
    void SetActiveDownload(HttpDownload* download);

    std::atomic<bool> restored_{false};
    const bool keepBackup_;
    std::atomic<uint64_t> total_{0};
    std::atomic<uint32_t> checksum_{0};  // CRC-32 of the bytes saved by the last download
    mutable std::mutex errorMutex_;
    std::string errorText_;
    const std::string host_;
    const std::string sourceUrl_;
    const std::string folder_;
    const std::string baseName_;  // "<model>.<serial>", file-name safe
    mutable std::mutex pathMutex_;
    std::string localPath_;
    const std::string headerLine_;

    // The download under way, for AbortDownload from another thread.
    std::mutex downloadMutex_;
    HttpDownload* activeDownload_ = nullptr;
    bool downloadAborted_ = false;
};

}  // namespace quor
