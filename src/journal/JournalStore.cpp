/*
 * Places the journals in a per-user state folder, refuses that folder unless only its owner can
 * change it, and finds, opens, closes and prunes the journals in it. Every look starts from
 * ListJournals, which yields nothing while StateFolderProblem objects. Each look goes through
 * JournalFile::OpenExisting, so only journals whose lock this process gets are read, and the scans
 * walk them newest first. FindInterruptedRun and OpenRunForCamera hand a locked file over inside
 * an InterruptedRun. ListOpenCameras and FindOpenCamera only read, and let each file go.
 */
#include "journal/JournalStore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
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
    // ReadAll fails on a file larger than kMaxJournalSize as well as on a read error. Both come
    // back Damaged with the file's error text, so the caller treats them as it treats a bad
    // checksum.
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
    // XDG_STATE_HOME counts only when it is set, not empty and absolute; with HOME unset as well,
    // the base is "/.local/state".
    if (auto state = GetEnv("XDG_STATE_HOME"); state && !state->empty() && (*state)[0] == '/') {
        base = *state;
    } else {
        base = GetEnv("HOME").value_or("") + "/.local/state";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/quor-upgrade";
}

std::string StateFolderProblem() {
    const std::string folder = JournalFolder();
    struct stat info {};
    // lstat, not stat: a symbolic link in the folder's place is seen as a link and refused below
    // as not a folder.
    if (::lstat(folder.c_str(), &info) != 0) {
        // A missing folder is no problem yet; EnsureJournalFolder creates it and then asks again.
        if (errno == ENOENT || errno == ENOTDIR) return {};  // made later, or cannot be
        return "cannot look at the state folder " + folder + ": " + std::strerror(errno);
    }
    const uid_t user = ::geteuid();
    if (!S_ISDIR(info.st_mode))
        return "the state folder " + folder + " is not a folder; nothing in it is used";
    if (info.st_uid != user)
        return "the state folder " + folder + " belongs to another user; nothing in it is used";
    // 022 covers the group and other write bits; either one is enough to refuse the folder.
    if ((info.st_mode & 022) != 0)
        return "the state folder " + folder +
               " may be written by other users; nothing in it is used (chmod 700 it)";
    // The folder above could have it replaced: it must be the user's or the system's, and
    // writable by everyone only when sticky (as /tmp). A folder above that the user's group may
    // write is let be: with a umask of 002 the user's own folders are made so.
    const std::string parent = folder.substr(0, std::max<size_t>(folder.rfind('/'), 1));
    // For "/home/u/.local/state/quor-upgrade" the parent is "/home/u/.local/state"; for
    // "/quor-upgrade" rfind gives 0 and the max keeps one character, "/". Here stat follows links,
    // and a parent that cannot be looked at is refused.
    struct stat above {};
    if (::stat(parent.c_str(), &above) != 0 || (above.st_uid != user && above.st_uid != 0) ||
        ((above.st_mode & 002) != 0 && (above.st_mode & S_ISVTX) == 0))
        return "the folder " + parent + " above the state folder " + folder +
               " may be changed by other users; nothing in it is used";
    return {};
}

bool EnsureJournalFolder(std::string& error) {
    const std::string folder = JournalFolder();
    // Checked before creating, so nothing is made inside a refused tree.
    if (std::string problem = StateFolderProblem(); !problem.empty()) {
        error = problem;
        return false;
    }
    if (!ConfigBackup::EnsureFolders(folder + "/")) {
        error = "cannot create the folder " + folder;
        return false;
    }
    // Asked again now that the folder exists, since the first look lets a missing folder pass
    // without seeing it.
    if (std::string problem = StateFolderProblem(); !problem.empty()) {
        error = problem;
        return false;
    }
    return true;
}

std::vector<std::string> ListJournals() {
    std::vector<std::string> paths;
    if (!StateFolderProblem().empty()) return paths;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(JournalFolder(), ec)) {
        const std::string name = entry.path().filename().string();
        // The name must be longer than ".journal" and end with it. Set-aside files end in ".bad"
        // and so never come back, and a file named just ".journal" is left out.
        if (name.size() > std::strlen(kSuffix) &&
            name.compare(name.size() - std::strlen(kSuffix), std::string::npos, kSuffix) == 0 &&
            entry.is_regular_file(ec)) {
            paths.push_back(entry.path().string());
        }
    }
    // Names begin with the UTC stamp, so this string sort puts the oldest first.
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string NewJournalPath() {
    static std::atomic<int> counter{0};
    // The counter is padded, so that names of one second and one process sort in run order.
    char tail[48];
    // %06d pads the counter, so "-000009" sorts before "-000010"; unpadded, "-9" and "-10" would
    // sort the other way.
    std::snprintf(tail, sizeof tail, "-%d-%06d", static_cast<int>(::getpid()), ++counter);
    return JournalFolder() + "/" + UtcStamp("%Y%m%dT%H%M%SZ") + tail + kSuffix;
}

std::unique_ptr<InterruptedRun> FindInterruptedRun(JournalScan& scan) {
    scan.folderRefused = StateFolderProblem();
    if (!scan.folderRefused.empty()) return nullptr;
    std::vector<std::string> paths = ListJournals();
    // The newest first: the run the user remembers.
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
        auto file = std::make_unique<JournalFile>();
        const JournalFile::OpenResult opened = file->OpenExisting(*it);
        // NotOurs is reported to the user. Any other result but Locked, such as a journal whose
        // lock another process holds, is passed over silently.
        if (opened == JournalFile::OpenResult::NotOurs) scan.notOurs.push_back(file->ErrorText());
        if (opened != JournalFile::OpenResult::Locked) continue;
        JournalContents contents = ReadLocked(*file);
        if (!contents.Trusted()) {
            // The file is closed before the rename, so the lock goes first; SyncFolder then asks
            // for the new name to be written to disk.
            file->Close();
            // Never trusted again, never removed: set aside under a name no look takes.
            RenameFile(*it, *it + ".bad");
            SyncFolder(JournalFolder());
            scan.setAside.push_back(*it + ": " + contents.problem);
            continue;
        }
        // A journal with its closing record belongs to a finished run and is left as it is.
        if (contents.closed) continue;
        // A last record cut short (the power went while it was written) is cut off before
        // anything is appended, so that the journal reads whole again afterwards.
        if (contents.cutTail && !file->Truncate(contents.goodBytes)) continue;
        std::vector<JournalCamera> cameras = contents.InterruptedCameras();
        if (cameras.empty()) {
            // Nothing was left half done: the journal is closed as a finished run's.
            JournalRecord end;
            end.Add("r", "end").Add("time", UtcStamp("%Y-%m-%dT%H:%M:%SZ"));
            end.Add("how", "nothing-interrupted");
            // Synced, so the next scan sees this run as closed; the file is let go when it leaves
            // scope.
            file->Append(end, true);
            continue;
        }
        // Ownership of the locked file moves into the run, so the lock lasts as long as the
        // returned object.
        auto run = std::make_unique<InterruptedRun>();
        run->file = std::move(file);
        run->contents = std::move(contents);
        run->cameras = std::move(cameras);
        return run;
    }
    return nullptr;
}

std::vector<OpenCamera> ListOpenCameras() {
    std::vector<OpenCamera> open;
    std::vector<std::string> paths = ListJournals();
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
        JournalFile file;
        // No StateFolderProblem check is needed here: ListJournals returns nothing for a refused
        // folder.
        if (file.OpenExisting(*it) != JournalFile::OpenResult::Locked) continue;
        const JournalContents contents = ReadLocked(file);
        for (const JournalCamera& camera : contents.InterruptedCameras()) {
            // Runs are walked newest first, so a camera named open by two runs is listed once,
            // with the newer journal. Cameras are matched by address and port, not by row.
            const bool known = std::any_of(open.begin(), open.end(), [&](const OpenCamera& o) {
                return o.camera.address == camera.address && o.camera.port == camera.port;
            });
            if (!known) open.push_back(OpenCamera{*it, camera});
        }
    }
    return open;
}

std::optional<OpenCamera> FindOpenCamera(const std::string& address, int port) {
    for (OpenCamera& open : ListOpenCameras()) {
        // The list is a temporary, so its element can be moved out.
        if (open.camera.address == address && open.camera.port == port) return std::move(open);
    }
    return std::nullopt;
}

std::unique_ptr<InterruptedRun> OpenRunForCamera(const std::string& journalPath, int row) {
    if (!StateFolderProblem().empty()) return nullptr;
    auto file = std::make_unique<JournalFile>();
    if (file->OpenExisting(journalPath) != JournalFile::OpenResult::Locked) return nullptr;
    JournalContents contents = ReadLocked(*file);
    std::vector<JournalCamera> cameras;
    for (const JournalCamera& camera : contents.InterruptedCameras()) {
        if (camera.row == row) cameras.push_back(camera);
    }
    // Checked before any truncation, so a journal without this open camera is never cut.
    if (cameras.empty()) return nullptr;
    if (contents.cutTail && !file->Truncate(contents.goodBytes)) return nullptr;
    auto run = std::make_unique<InterruptedRun>();
    run->file = std::move(file);
    run->contents = std::move(contents);
    run->cameras = std::move(cameras);
    return run;
}

void PruneJournals() {
    std::vector<std::string> paths = ListJournals();
    int kept = 0;
    // Walking newest first means the kKeptJournals newest finished journals are counted before
    // removal starts: with 52 finished journals, the two oldest are removed.
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
        JournalFile file;
        if (file.OpenExisting(*it) != JournalFile::OpenResult::Locked) continue;
        std::string bytes;
        if (!file.ReadAll(bytes, kMaxJournalSize)) continue;
        const JournalContents contents = ReadJournal(bytes);
        // Untrusted and unfinished journals are neither counted nor removed.
        if (!contents.Trusted() || !contents.closed) continue;
        if (++kept > kKeptJournals) RemoveFile(*it);
    }
}

}  // namespace quor
