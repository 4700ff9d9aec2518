/*
 * Writes the journal of one upgrade run. Begin creates the file with a header record; Camera,
 * Status, Step and Restore each append one record as the run goes on; End writes the closing
 * record or leaves it out. The open_ flag gates every writer, so nothing is written before a
 * successful Begin or after End. The first write failure is kept under the mutex until TakeFailure
 * hands it over once. Step, restore and final status records are synced as they are written;
 * camera and settings records are not.
 */
#include "journal/UpgradeJournal.h"

#include <chrono>
#include <ctime>

#include "camera/ConfigBackup.h"
#include "camera/UpgradeStatus.h"
#include "journal/JournalFile.h"
#include "journal/JournalRecord.h"
#include "journal/JournalStore.h"
#include "resources/MessageCatalogue.h"

namespace quor {
namespace {

const char* StepName(CameraStep step) {
    switch (step) {
        case CameraStep::Reboot:
            return "reboot";
        case CameraStep::Firmware:
            return "firmware";
        case CameraStep::Settings:
            return "settings";
    }
    // Reached only for a value outside the three named steps.
    return "";
}

std::string Hex32(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
    return text;
}

}  // namespace

std::string JournalTimeNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

UpgradeJournal::UpgradeJournal() : file_(std::make_unique<JournalFile>()) {}

UpgradeJournal::~UpgradeJournal() = default;

bool UpgradeJournal::Begin(JournalMode mode, SettingsChoice settings) {
    JournalRecord header;
    header.Add("r", "begin").Add("journal", kJournalKind);
    header.Add("format", std::to_string(kJournalFormat));
    header.Add("tool", MessageCatalogue::FileVersion()).Add("time", JournalTimeNow());
    header.Add("mode", JournalModeName(mode));
    header.Add("retain", settings.retain ? "1" : "0");
    // backup is 1 only when settings are retained as well.
    header.Add("backup", settings.retain && settings.keepBackup ? "1" : "0");
    // The settings folder in force for this run (chosen by --settings-dir, perhaps): a recovery
    // finds the run's files there without being told again.
    header.Add("settings", ConfigBackup::BackupRoot());
    std::string error;
    // EnsureJournalFolder fills error; when only Create fails, error stays empty and the file's
    // own text is used. Only the first failure is kept.
    if (!EnsureJournalFolder(error) || !file_->Create(NewJournalPath(), header)) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (failure_.empty()) failure_ = error.empty() ? file_->ErrorText() : error;
        return false;
    }
    // Set only after the header is on disk, so the other writers stay silent after a failed Begin.
    open_.store(true);
    return true;
}

void UpgradeJournal::Camera(int row, const std::string& address, int port, const std::string& model,
                            const std::string& serial, const std::string& mac,
                            const std::string& oldVersion) {
    if (!open_.load()) return;
    JournalRecord record;
    record.Add("r", "camera").Add("row", std::to_string(row)).Add("address", address);
    record.Add("port", std::to_string(port)).Add("model", model).Add("serial", serial);
    if (!mac.empty()) record.Add("mac", mac);
    if (!oldVersion.empty()) record.Add("version", oldVersion);
    // Appended without a sync, unlike the step and restore records.
    Write(record, false);
}

void UpgradeJournal::Status(int row, UpgradeStatus status) {
    if (!open_.load()) return;
    JournalRecord record;
    record.Add("r", "status").Add("time", JournalTimeNow()).Add("row", std::to_string(row));
    record.Add("status", std::to_string(StatusCode(status)));
    // Only a final status is synced.
    Write(record, IsFinalStatus(status));
}

void UpgradeJournal::Step(int row, CameraStep step, const ConfigBackup* backup) {
    // The row bound keeps the bit lookup below inside recordedSettings_, since rows 0 to
    // kMaxJournalRows - 1 map to word row / 64.
    if (!open_.load() || row < 0 || row >= kMaxJournalRows) return;
    const std::string time = JournalTimeNow();
    if (backup && backup->Total() > 0) {
        bool recorded;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // One bit per row notes that its settings record was written: row 130 is bit 2 of word
            // 2. The bit is tested and set under the lock, so two threads never both write the
            // record.
            uint64_t& bits = recordedSettings_[row / 64];
            recorded = (bits >> (row % 64)) & 1;
            bits |= uint64_t{1} << (row % 64);
        }
        if (!recorded) {
            JournalRecord settings;
            settings.Add("r", "settings").Add("time", time).Add("row", std::to_string(row));
            settings.Add("path", backup->LocalPath());
            settings.Add("size", std::to_string(backup->Total()));
            settings.Add("crc", Hex32(backup->Checksum()));
            // Written before the step record and with the same time, so the file names the
            // settings file ahead of the step that needs it.
            Write(settings, false);
        }
    }
    JournalRecord record;
    record.Add("r", "step").Add("time", time).Add("row", std::to_string(row));
    record.Add("step", StepName(step));
    Write(record, true);
}

void UpgradeJournal::Restore(int row, bool accepted) {
    if (!open_.load()) return;
    JournalRecord record;
    record.Add("r", "restore").Add("time", JournalTimeNow()).Add("row", std::to_string(row));
    record.Add("result", accepted ? "accepted" : "refused");
    Write(record, true);
}

void UpgradeJournal::End() {
    // exchange makes End run only once, and stops the other writers at the same moment.
    if (!open_.exchange(false)) return;
    // A camera that ended with an error after its firmware went out, its saved settings never
    // accepted back, runs on its factory settings: the run is left without its closing record,
    // so that the recovery offers it once this run is gone.
    std::string bytes;
    // If the reread fails, the closing record is written anyway.
    if (file_->ReadAll(bytes, kMaxJournalSize) &&
        !ReadJournal(bytes).InterruptedCameras().empty()) {
        file_->Close();
        PruneJournals();
        return;
    }
    JournalRecord end;
    end.Add("r", "end").Add("time", JournalTimeNow()).Add("how", "finished");
    if (!file_->Append(end, true)) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (failure_.empty()) failure_ = file_->ErrorText();
    }
    file_->Close();
    PruneJournals();
}

void UpgradeJournal::Write(const JournalRecord& record, bool sync) {
    if (file_->Append(record, sync)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (failure_.empty()) failure_ = file_->ErrorText();
}

std::string UpgradeJournal::Path() const { return file_->Path(); }

// The failure is handed over once; later calls return empty even though failure_ stays set.
std::string UpgradeJournal::TakeFailure() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failureTaken_ || failure_.empty()) return {};
    failureTaken_ = true;
    return failure_;
}

}  // namespace quor
