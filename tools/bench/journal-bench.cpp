// What the upgrade journal costs a run:
//   journal-bench [FOLDER]
// writes journals into FOLDER (default: the journal folder, $XDG_STATE_HOME/quor-upgrade) and
// prints (1) the time one status record takes, written alone and written and flushed to the
// disk (fsync), as the median and the 95th percentile of 200 records, with the file system
// they went to; (2) the size of the journal of a 256-camera batch with Retain, every camera
// through its whole sequence (each status, each step, its settings file) and the closing
// record. The journals it writes are removed.
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "camera/ConfigBackup.h"
#include "camera/UpgradeStatus.h"
#include "journal/JournalFile.h"
#include "journal/JournalRecord.h"
#include "journal/JournalStore.h"
#include "journal/UpgradeJournal.h"

using namespace quor;
using enum UpgradeStatus;

namespace {

std::string FileSystemName(const std::string& folder) {
    struct statfs info {};
    if (statfs(folder.c_str(), &info) != 0) return "unknown";
    switch (static_cast<unsigned long>(info.f_type)) {
        case 0xEF53:
            return "ext4 (or ext2/3)";
        case 0x58465342:
            return "xfs";
        case 0x9123683E:
            return "btrfs";
        case 0x01021994:
            return "tmpfs";
        case 0x794C7630:
            return "overlayfs";
        default: {
            char text[32];
            std::snprintf(text, sizeof text, "type 0x%lx", static_cast<unsigned long>(info.f_type));
            return text;
        }
    }
}

// Median and 95th percentile of `count` status records, in microseconds.
void TimeStatusRecords(const std::string& folder, bool sync) {
    constexpr int kCount = 200;
    JournalFile file;
    const std::string path = folder + "/bench-" + std::to_string(::getpid()) + ".journal";
    JournalRecord header;
    header.Add("r", "begin").Add("journal", kJournalKind).Add("format", "1");
    if (!file.Create(path, header)) {
        std::fprintf(stderr, "%s\n", file.ErrorText().c_str());
        std::exit(1);
    }
    std::vector<double> micros;
    for (int n = 0; n < kCount; ++n) {
        JournalRecord record;
        record.Add("r", "status").Add("time", JournalTimeNow()).Add("row", std::to_string(n % 256));
        record.Add("status", std::to_string(StatusCode(kUploading)));
        const auto start = std::chrono::steady_clock::now();
        file.Append(record, sync);
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
    }
    file.Close();
    std::filesystem::remove(path);
    std::sort(micros.begin(), micros.end());
    std::printf("status record %-22s median %8.1f us   95th percentile %8.1f us\n",
                sync ? "written and fsync'ed:" : "written (no fsync):", micros[kCount / 2],
                micros[kCount * 95 / 100]);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) setenv("XDG_STATE_HOME", argv[1], 1);
    std::string error;
    if (!EnsureJournalFolder(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const std::string folder = JournalFolder();
    std::printf("journal folder: %s (%s)\n", folder.c_str(), FileSystemName(folder).c_str());
    TimeStatusRecords(folder, false);
    TimeStatusRecords(folder, true);

    // A 256-camera batch with Retain, every camera through its whole sequence.
    std::string path;
    {
        UpgradeJournal journal;
        if (!journal.Begin(JournalMode::CommandLineBatch, {.retain = true})) return 1;
        path = journal.Path();
        for (int row = 0; row < 256; ++row) {
            journal.Camera(row, "192.168.10." + std::to_string(row), 80, "ZEB-QK420",
                           "20405" + std::to_string(10 + row), "", "1.10");
        }
        const auto start = std::chrono::steady_clock::now();
        for (int row = 0; row < 256; ++row) {
            const ConfigBackup saved("192.168.10." + std::to_string(row),
                                     ConfigBackup::BackupRoot() + "/2612130927/zeb-qk420.20405" +
                                         std::to_string(10 + row) + ".cfg",
                                     30000, 0x89abcdef, false);
            journal.Status(row, kPrepare);
            journal.Step(row, CameraStep::Reboot, nullptr);
            journal.Status(row, kSavingConfigFile);
            journal.Step(row, CameraStep::Firmware, &saved);
            for (UpgradeStatus status : {kUploading, kOverwriting, kRebooting, kLoadingConfigFile})
                journal.Status(row, status);
            journal.Step(row, CameraStep::Settings, &saved);
            journal.Status(row, kReconfiguring);
            journal.Status(row, kCompleted);
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        journal.End();
        std::printf("256-camera batch with Retain: every camera's records written in %.2f s\n",
                    seconds);
    }
    const auto size = std::filesystem::file_size(path);
    JournalFile file;
    std::string bytes;
    if (file.OpenExisting(path) == JournalFile::OpenResult::Locked) file.ReadAll(bytes, size);
    std::printf("256-camera batch with Retain: %td records\n",
                std::count(bytes.begin(), bytes.end(), '\n'));
    std::printf("256-camera batch with Retain: journal of %ju bytes (%.1f KiB; bound %ju)\n",
                static_cast<uintmax_t>(size), size / 1024.0,
                static_cast<uintmax_t>(kMaxJournalSize));
    std::filesystem::remove(path);
    return 0;
}
