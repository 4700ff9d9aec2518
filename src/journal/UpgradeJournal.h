#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "camera/CameraHttpClient.h"
#include "camera/SettingsChoice.h"
#include "journal/JournalContents.h"
#include "journal/JournalRecord.h"

namespace quor {

class JournalFile;
struct JournalRecord;

// The journal of one upgrade run (a manual upgrade, or a batch): what the tool is about to do
// to each camera, written down before it is done, so that a run that dies (a power loss, a
// crash, a kill) leaves behind which cameras it cut off and where their settings are.
//
// Begin writes the header; each camera is named once (Camera), then every status change
// (Status) and every step that changes the camera (Step, with its settings file once saved);
// End writes the closing record. Steps, final statuses, the header and the end are flushed to
// the disk (fsync) before the call returns; the step's record therefore reaches the disk
// before the step goes out.
//
// A journal that cannot be written never stops an upgrade: the calls then do nothing, and the
// first failure is kept for the owner to tell (TakeFailure). Calls may come from any thread.
// Destroying an unfinished journal leaves it without its closing record: the run counts as
// interrupted.
class UpgradeJournal {
  public:
    UpgradeJournal();
    ~UpgradeJournal();
    UpgradeJournal(const UpgradeJournal&) = delete;
    UpgradeJournal& operator=(const UpgradeJournal&) = delete;

    // Creates a new journal in the journal folder, locked, with its header. False when it
    // could not be (the failure is kept).
    bool Begin(JournalMode mode, SettingsChoice settings);
    // Names the camera of `row`: "a.b.c.d", its port, and what is known of it.
    void Camera(int row, const std::string& address, int port, const std::string& model,
                const std::string& serial, const std::string& mac, const std::string& oldVersion);
    // The camera's new status, written as its code; a final one is flushed to the disk.
    void Status(int row, UpgradeStatus status);
    // The camera is about to be sent this step. `backup`, when given and saved, is recorded
    // first (its path, size and CRC-32) unless it was recorded already. Flushed.
    void Step(int row, CameraStep step, const ConfigBackup* backup);
    // Whether the camera accepted its saved settings written back after its upgrade. Flushed.
    void Restore(int row, bool accepted);
    // The closing record, then the journal is unlocked, closed, and old journals pruned. A run
    // that leaves a camera open (JournalCamera::Interrupted: an error after its firmware, its
    // settings not back) gets no closing record: it is offered for recovery.
    void End();

    bool IsOpen() const { return open_.load(); }
    std::string Path() const;
    // The first failure to open or write, once (empty afterwards, and when there was none).
    std::string TakeFailure();

  private:
    void Write(const JournalRecord& record, bool sync);

    std::unique_ptr<JournalFile> file_;
    std::atomic<bool> open_{false};
    std::mutex mutex_;
    std::string failure_;
    bool failureTaken_ = false;
    // Rows whose settings were recorded, a bit each.
    uint64_t recordedSettings_[kMaxJournalRows / 64] = {};
};

// The time now in UTC, "YYYY-MM-DDTHH:MM:SSZ", as records carry it.
std::string JournalTimeNow();

}  // namespace quor
