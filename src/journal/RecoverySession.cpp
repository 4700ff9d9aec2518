/*
 * Drives the recovery of an interrupted run's cameras through CameraRecovery and writes each step
 * into the run's locked journal. Recover installs a step gate and a restore observer that append
 * synced records, and marks a camera settled once it needs nothing more. CloseIfSettled then
 * rereads the journal and writes the closing record; closing also prunes old journals.
 */
#include "journal/RecoverySession.h"

#include "journal/JournalRecord.h"
#include "journal/UpgradeJournal.h"
#include "resources/MessageCatalogue.h"

namespace quor {

RecoveryFirmware EmbeddedRecoveryFirmware() {
    RecoveryFirmware firmware;
    firmware.modelNames = MessageCatalogue::LoadModelNames(nullptr);
    firmware.versionLabel = MessageCatalogue::VersionLabel();
    return firmware;
}

// recovery_ is built from run_->contents, which works because run_ is declared before it. settled_
// holds one flag per interrupted camera.
RecoverySession::RecoverySession(std::unique_ptr<InterruptedRun> run, RecoveryFirmware firmware)
    : run_(std::move(run)),
      recovery_(std::move(firmware), run_->contents.keepBackup),
      settled_(run_->cameras.size(), false) {}

// Stops any recovery still under way before the members are destroyed.
RecoverySession::~RecoverySession() { Stop(); }

bool RecoverySession::AllSettled() const {
    for (bool settled : settled_) {
        if (!settled) return false;
    }
    return true;
}

RecoveryOutcome RecoverySession::Recover(size_t index) {
    const JournalCamera& camera = run_->cameras[index];
    const std::string row = std::to_string(camera.row);
    // The hooks are set again for each camera and capture its row. Only the settings step is
    // recorded, synced before the step goes on.
    recovery_.SetStepGate([this, row](CameraStep step) {
        if (step != CameraStep::Settings) return;
        JournalRecord record;
        record.Add("r", "step").Add("time", JournalTimeNow()).Add("row", row);
        record.Add("step", "settings");
        run_->file->Append(record, true);
    });
    recovery_.SetRestoreObserver([this, row](bool accepted) {
        JournalRecord record;
        record.Add("r", "restore").Add("time", JournalTimeNow()).Add("row", row);
        record.Add("result", accepted ? "accepted" : "refused");
        run_->file->Append(record, true);
    });
    RecoveryOutcome outcome = recovery_.Recover(camera);
    if (outcome.Settled()) {
        settled_[index] = true;
        JournalRecord record;
        record.Add("r", "settled").Add("time", JournalTimeNow()).Add("row", row);
        record.Add("result", outcome.text);
        run_->file->Append(record, true);
    }
    return outcome;
}

void RecoverySession::Stop() { recovery_.Stop(); }

bool RecoverySession::CloseIfSettled() {
    if (closed_) return true;
    if (!AllSettled()) return false;
    // The session may hold some of the run's cameras only (a batch recovers the ones it lists):
    // the run closes once none of its cameras is open.
    std::string bytes;
    // Rereads the journal instead of relying on settled_, since cameras of the run outside this
    // session may still be open. A failed read keeps the journal open.
    if (!run_->file->ReadAll(bytes, kMaxJournalSize) ||
        !ReadJournal(bytes).InterruptedCameras().empty())
        return false;
    Close("recovered");
    return true;
}

void RecoverySession::Forget() {
    if (!closed_) Close("forgotten");
}

void RecoverySession::Close(const char* how) {
    JournalRecord end;
    end.Add("r", "end").Add("time", JournalTimeNow()).Add("how", how);
    run_->file->Append(end, true);
    run_->file->Close();
    closed_ = true;
    PruneJournals();
}

}  // namespace quor
