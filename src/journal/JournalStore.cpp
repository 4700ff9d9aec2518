#include "journal/JournalStore.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "camera/ConfigBackup.h"
#include "journal/JournalRecord.h"
#include "platform/Env.h"
#include "platform/Files.h"

namespace quor {
namespace {

constexpr const char* kSuffix = ".journal";

std::string UtcStamp(const char* format) {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, format, &tm);
    return text;
}

// Reads a locked journal; too large, unreadable or untrusted ones get a verdict.
JournalContents ReadLocked(JournalFile& file) {
    std::string bytes;
    if (!file.ReadAll(bytes, kMaxJournalSize)) {
        JournalContents contents;
        contents.verdict = JournalContents::Verdict::Damaged;
        contents.problem = file.ErrorText();
        return contents;
    }
    return ReadJournal(bytes);
}

}  // namespace

std::string JournalFolder() {
    std::string base;
    if (auto state = GetEnv("XDG_STATE_HOME"); state && !state->empty() && (*state)[0] == '/') {
        base = *state;
    } else {
        base = GetEnv("HOME").value_or("") + "/.local/state";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/quor-upgrade";
}

bool EnsureJournalFolder(std::string& error) {
    const std::string folder = JournalFolder();
    if (!ConfigBackup::EnsureFolders(folder + "/")) {
        error = "cannot create the folder " + folder;
        return false;
    }
    return true;
}

std::vector<std::string> ListJournals() {
    std::vector<std::string> paths;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(JournalFolder(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > std::strlen(kSuffix) &&
            name.compare(name.size() - std::strlen(kSuffix), std::string::npos, kSuffix) == 0 &&
            entry.is_regular_file(ec)) {
            paths.push_back(entry.path().string());
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string NewJournalPath() {
    static std::atomic<int> counter{0};
    // The counter is padded, so that names of one second and one process sort in run order.
    char tail[48];
    std::snprintf(tail, sizeof tail, "-%d-%06d", static_cast<int>(::getpid()), ++counter);
    return JournalFolder() + "/" + UtcStamp("%Y%m%dT%H%M%SZ") + tail + kSuffix;
}

std::unique_ptr<InterruptedRun> FindInterruptedRun(JournalScan& scan) {
    std::vector<std::string> paths = ListJournals();
    // The newest first: the run the user remembers.
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
        auto file = std::make_unique<JournalFile>();
        if (file->OpenExisting(*it) != JournalFile::OpenResult::Locked) continue;
        JournalContents contents = ReadLocked(*file);
        if (!contents.Trusted()) {
            file->Close();
            // Never trusted again, never removed: set aside under a name no look takes.
            RenameFile(*it, *it + ".bad");
            scan.setAside.push_back(*it + ": " + contents.problem);
            continue;
        }
        if (contents.closed) continue;
        std::vector<JournalCamera> cameras = contents.InterruptedCameras();
        if (cameras.empty()) {
            // Nothing was left half done: the journal is closed as a finished run's.
            JournalRecord end;
            end.Add("r", "end").Add("time", UtcStamp("%Y-%m-%dT%H:%M:%SZ"));
            end.Add("how", "nothing-interrupted");
            file->Append(end, true);
            continue;
        }
        auto run = std::make_unique<InterruptedRun>();
        run->file = std::move(file);
        run->contents = std::move(contents);
        run->cameras = std::move(cameras);
        return run;
    }
    return nullptr;
}

std::vector<JournalCamera> InterruptedCamerasToRecover() {
    std::vector<JournalCamera> cameras;
    for (const std::string& path : ListJournals()) {
        JournalFile file;
        if (file.OpenExisting(path) != JournalFile::OpenResult::Locked) continue;
        const JournalContents contents = ReadLocked(file);
        if (!contents.Trusted() || contents.closed) continue;
        for (JournalCamera& camera : contents.InterruptedCameras())
            cameras.push_back(std::move(camera));
    }
    return cameras;
}

void PruneJournals() {
    std::vector<std::string> paths = ListJournals();
    int kept = 0;
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
        JournalFile file;
        if (file.OpenExisting(*it) != JournalFile::OpenResult::Locked) continue;
        std::string bytes;
        if (!file.ReadAll(bytes, kMaxJournalSize)) continue;
        const JournalContents contents = ReadJournal(bytes);
        if (!contents.Trusted() || !contents.closed) continue;
        if (++kept > kKeptJournals) RemoveFile(*it);
    }
}

}  // namespace quor
