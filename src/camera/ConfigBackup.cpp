#include "camera/ConfigBackup.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "camera/ConfigDownloadCheck.h"
#include "platform/Cancellation.h"
#include "platform/Crc32.h"
#include "platform/Env.h"
#include "platform/Files.h"
#include "platform/HttpTransport.h"

namespace quor {
namespace {

constexpr size_t kChunkSize = 512;
// How long the camera may take to start answering the configuration request.
constexpr int64_t kDownloadOpenLimitMs = 60000;
// The whole download, however the camera trickles: a healthy camera sends its settings (tens of
// kilobytes, at most the 4 MiB accepted) in well under a second; 5 minutes would carry 4 MiB
// at 14 kB/s. Past it the download fails and the camera ends with its settings error.
constexpr int64_t kDownloadOverallLimitMs = 5 * 60 * 1000;
// The highest counter tried for a free file name; far more than one folder ever needs.
constexpr int kMaxNameCounter = 9999;

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The serial comes from the camera: it must not lead the file out of its folder.
std::string SafeFileNamePart(const std::string& text) {
    std::string out;
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        out += (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) ? '_' : c;
    }
    return out;
}

// "a.b.c.d" or "a.b.c.d:port" as "a.b.c.d_port", the port always written.
std::string AddressNamePart(const std::string& host) {
    std::string part = host;
    const size_t colon = part.rfind(':');
    if (colon == std::string::npos) {
        part += "_80";
    } else {
        part[colon] = '_';
    }
    for (char& c : part) {
        if (c == ':') c = '_';
    }
    return SafeFileNamePart(part);
}

std::string TimeFolderName(const Clock::LocalTime& t) {
    char name[32];
    std::snprintf(name, sizeof name, "%02d%02d%02d%02d%02d", t.year % 100, t.month, t.day, t.hour,
                  t.minute);
    return name;
}

}  // namespace

ConfigBackup::ConfigBackup(std::string host, std::string sourcePath,
                           const BasicCredentials& credentials, Clock::LocalTime time,
                           std::string model, std::string serial, bool keepBackup)
    : keepBackup_(keepBackup),
      host_(std::move(host)),
      sourceUrl_("HTTP://" + host_ + sourcePath),
      folder_(BackupRoot() + "/" + TimeFolderName(time)),
      baseName_(SafeFileNamePart(Lower(model)) + "." + SafeFileNamePart(serial)),
      localPath_(folder_ + "/" + baseName_ + ".cfg"),
      headerLine_(credentials.HeaderLine()) {}

ConfigBackup::ConfigBackup(std::string host, std::string path, uint64_t size, uint32_t checksum,
                           bool keepBackup)
    : keepBackup_(keepBackup),
      total_(size),
      checksum_(checksum),
      host_(std::move(host)),
      localPath_(std::move(path)) {}

ConfigBackup::~ConfigBackup() = default;

std::string ConfigBackup::SourcePathFor(const std::string& model) {
    return "/home/l4/" + Lower(model) + ".cfg";
}

std::string ConfigBackup::BackupRoot() {
    // A folder chosen for the run (--settings-dir, or its variable) holds the files itself.
    if (auto chosen = GetEnv("QUOR_SETTINGS_DIR"); chosen && !chosen->empty()) {
        std::error_code ec;
        std::string dir = std::filesystem::absolute(*chosen, ec).lexically_normal().string();
        if (ec) dir = *chosen;
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        return dir;
    }
    std::string base;
    if (auto programFiles = GetEnv("ProgramFiles"); programFiles && !programFiles->empty()) {
        base = *programFiles;
    } else if (auto xdg = GetEnv("XDG_DATA_HOME"); xdg && !xdg->empty()) {
        base = *xdg;
    } else {
        base = GetEnv("HOME").value_or("") + "/.local/share";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/QUOR/ZEB DedadudoZoriziz/Configurations";
}

std::string ConfigBackup::LocalPath() const {
    std::lock_guard<std::mutex> lock(pathMutex_);
    return localPath_;
}

std::string ConfigBackup::ClaimFileName() {
    const std::string withAddress = folder_ + "/" + baseName_ + "." + AddressNamePart(host_);
    for (int n = 0; n <= kMaxNameCounter; ++n) {
        std::string path;
        if (n == 0) {
            path = folder_ + "/" + baseName_ + ".cfg";
        } else if (n == 1) {
            path = withAddress + ".cfg";
        } else {
            path = withAddress + "." + std::to_string(n) + ".cfg";
        }
        switch (CreateNewFile(path)) {
            case NewFileResult::Created:
                return path;
            case NewFileResult::Exists:
                continue;
            case NewFileResult::Failed:
                SetError("cannot create " + path);
                return {};
        }
    }
    SetError("no free file name for the settings in " + folder_);
    return {};
}

std::string ConfigBackup::ErrorText() const {
    std::lock_guard<std::mutex> lock(errorMutex_);
    return errorText_;
}

void ConfigBackup::SetError(const std::string& text) {
    std::lock_guard<std::mutex> lock(errorMutex_);
    errorText_ = text.substr(0, 254);
}

bool ConfigBackup::EnsureFolders(const std::string& path) {
    for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
        std::string folder = path.substr(0, pos);
        if (folder.empty() || folder.back() == '/') continue;
        if (!IsFolder(folder) && !CreateFolder(folder)) return false;
    }
    return true;
}

void ConfigBackup::SetActiveDownload(HttpDownload* download) {
    std::lock_guard<std::mutex> lock(downloadMutex_);
    activeDownload_ = download;
    if (download && downloadAborted_) download->Abort();
}

void ConfigBackup::AbortDownload() {
    std::lock_guard<std::mutex> lock(downloadMutex_);
    downloadAborted_ = true;
    if (activeDownload_) activeDownload_->Abort();
}

bool ConfigBackup::Download(const Cancellation* stop) {
    SetError("");
    if (stop && stop->IsCancelled()) {
        SetError("cancelled");
        return false;
    }
    if (!EnsureFolders(folder_ + "/")) {
        SetError("cannot create the folder " + folder_);
        return false;
    }
    HttpDownload download;
    // Reachable by AbortDownload until the download goes (the guard goes first).
    SetActiveDownload(&download);
    struct ActiveGuard {
        ConfigBackup* self;
        ~ActiveGuard() { self->SetActiveDownload(nullptr); }
    } activeGuard{this};
    if (!download.Open(sourceUrl_, headerLine_, kDownloadOpenLimitMs, kDownloadOverallLimitMs)) {
        SetError(TransferOutcomeText(download.Failure()));
        return false;
    }
    const int status = download.StatusCode();
    if (TransferOutcomeFromAnswer(status, false) != TransferOutcome::Ok) {
        SetError("the camera answered with status " + std::to_string(status));
        return false;
    }

    // The name is claimed first (an empty file of its own); the bytes go to a temporary name
    // beside it, which takes the claimed name only when the download is complete.
    const std::string path = ClaimFileName();
    if (path.empty()) return false;
    const std::string partPath = path + ".part";
    OutputFile file;
    auto fail = [&](const std::string& why) {
        file.Close();
        ::quor::RemoveFile(partPath);
        ::quor::RemoveFile(path);
        SetError(why);
        return false;
    };
    if (!file.Create(partPath)) return fail(file.ErrorText());

    ConfigDownloadCheck check;
    uint32_t checksum = 0;
    char chunk[kChunkSize];
    for (;;) {
        if (stop && stop->IsCancelled()) return fail("cancelled");
        long n = download.Read(chunk, sizeof chunk);
        if (n < 0) return fail(TransferOutcomeText(download.Failure()));
        if (n == 0) break;
        switch (check.Feed(std::string_view(chunk, static_cast<size_t>(n)))) {
            case ConfigDownloadCheck::Verdict::Accept:
                break;
            case ConfigDownloadCheck::Verdict::WebPage:
                // A login or error page instead of the settings.
                return fail("the camera sent a web page instead of its configuration");
            case ConfigDownloadCheck::Verdict::TooLarge:
                return fail(TransferOutcomeText(TransferOutcome::TooLarge));
        }
        if (!file.Write(chunk, static_cast<size_t>(n))) return fail(file.ErrorText());
        checksum = Crc32(chunk, static_cast<size_t>(n), checksum);
    }
    const uint64_t total = check.Total();
    download.Close();
    if (total == 0) return fail("the camera sent an empty configuration");
    if (!file.Close()) return fail(file.ErrorText());
    // Over the empty file claimed above, which no one else takes.
    if (!RenameFile(partPath, path)) return fail("cannot rename " + partPath);
    // The file was flushed when it was closed; the rename and the folder (made for this batch)
    // are flushed now, before the camera is sent its firmware: a power loss must not undo them.
    if (!SyncFolder(folder_) || !SyncFolder(BackupRoot()))
        return fail("cannot flush the folder " + folder_ + " to the disk");
    {
        std::lock_guard<std::mutex> lock(pathMutex_);
        localPath_ = path;
    }
    checksum_.store(checksum);
    total_.store(total);
    return true;
}

bool ConfigBackup::ReadBack(std::vector<uint8_t>& buffer) {
    const uint64_t total = total_.load();
    const std::string path = LocalPath();
    buffer.clear();
    if (total == 0) {
        SetError("nothing was saved");
        return false;
    }
    // A file that changed on disk since it was saved is not the camera's configuration.
    auto size = FileSize(path);
    if (!size || *size != total) {
        SetError("the saved file " + path + " is missing or has changed");
        return false;
    }
    buffer.resize(total);
    int64_t n = ReadFileInto(path, buffer.data(), buffer.size());
    if (n != static_cast<int64_t>(total)) {
        SetError("cannot read " + path);
        buffer.clear();
        return false;
    }
    if (Crc32(buffer.data(), buffer.size()) != checksum_.load()) {
        SetError("the saved file " + path + " has changed since it was saved");
        buffer.clear();
        return false;
    }
    return true;
}

void ConfigBackup::RemoveFile() {
    // Only a file this object saved: before that, the path names someone else's file, if any.
    if (!keepBackup_ && total_.load() != 0) ::quor::RemoveFile(LocalPath());
}

}  // namespace quor
