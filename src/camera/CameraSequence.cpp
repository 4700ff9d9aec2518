#include "camera/CameraHttpClient.h"

namespace quor {

using enum UpgradeStatus;

namespace {

constexpr int64_t kRestoreStartPauseMs = 10000;
constexpr int kRestoreAttempts = 4;
constexpr int64_t kRestoreRetryPauseMs = 5000;

}  // namespace

int CameraHttpClient::Start() {
    // One sequence per client: a second start while the first runs is refused.
    if (worker_.IsRunning()) return 0;
    SetStatus(kPrepare);
    nextStatus_.store(batch_.settings.retain ? kSavingConfigFile : kUploading);
    worker_.Start([this](const Cancellation&) { RunSequence(); });
    return 1;
}

bool CameraHttpClient::SetBatchChoice(SettingsChoice settings, Clock::LocalTime batchStart) {
    if (worker_.IsRunning() || status_.load() != kStandby) return false;
    batch_.settings = settings;
    batch_.batchStart = batchStart;
    return true;
}

void CameraHttpClient::RunSequence() {
    struct MarkFinished {
        std::atomic<bool>& flag;
        ~MarkFinished() { flag.store(true); }
    } markFinished{workerFinished_};

    if (!RestartCamera()) {
        if (stop_.IsCancelled()) return;
        // In manual use the page would otherwise wait for ever: the failure ends the sequence
        // as every later one does.
        SetStatus(kError2);
        if (!IsBatch()) EndFailed(SequenceOutcome::UpgradeFailed, kError2);
        return;
    }
    // Uploading is shown once the upload may begin (below, after the step gate).
    if (nextStatus_.load() == kSavingConfigFile) SetStatus(kSavingConfigFile);
    replyDone_.store(false);

    if (nextStatus_.load() == kSavingConfigFile) {
        const std::string model = allowedModels_.empty() ? std::string() : allowedModels_.front();
        auto backup =
            std::make_unique<ConfigBackup>(address_.Text(), ConfigBackup::SourcePathFor(model),
                                           credentials_, batch_.batchStart.value_or(Clock::Local()),
                                           model, Serial(), batch_.settings.keepBackup);
        {
            // Published for AbortTransfers; Download looks at the cancellation first.
            std::lock_guard<std::mutex> lock(uploadMutex_);
            backup_ = std::move(backup);
        }
        if (!backup_->Download(&stop_)) {
            if (stop_.IsCancelled()) return;
            SetStatus(kError6);
            return;
        }
    }

    // The gate may hold the firmware back (another camera's upload): the camera keeps its
    // status until its own upload begins.
    if (!PassStepGate(CameraStep::Firmware)) return;
    SetStatus(kUploading);
    const UploadResult sent = UploadFirmware();
    if (stop_.IsCancelled()) return;
    if (sent == UploadResult::NotSent) {
        ReportTransferFailure();
        return;
    }
    if (sent == UploadResult::Unanswered) {
        // The camera dropped the connection: it may be writing the image all the same.
        if (!WaitForSearch()) return;
        bool confirmed = VerifyAfterUpgrade(false);
        if (stop_.IsCancelled()) return;
        if (!confirmed) {
            EndFailed(SequenceOutcome::UpgradeFailed, kError1);
            return;
        }
        FinishConfirmed(true);
        return;
    }

    int replyOk = ReadUploadReply();
    if (stop_.IsCancelled()) return;
    if (replyCutShort_.load() && !IsBatch()) {
        EndFailed(SequenceOutcome::UpgradeFailed, kError2);
        return;
    }
    if (replyOk == 0) {
        EndFailed(SequenceOutcome::UpgradeFailed, kError2);
        return;
    }
    bool confirmed = VerifyAfterUpgrade(true);
    if (stop_.IsCancelled()) return;
    if (overwriteLimit_.load()) {
        FinishByOverwriteLimit();
        return;
    }
    if (!confirmed) {
        EndFailed(SequenceOutcome::UpgradeFailed, kError2);
        return;
    }
    FinishConfirmed(false);
}

void CameraHttpClient::FinishConfirmed(bool afterSearch) {
    const bool restoreFollows = backup_ != nullptr || restorePending_.load();
    const UpgradeStatus status = restoreFollows ? kLoadingConfigFile : kCompleted;
    if (status == kCompleted) SetProgress(kProgressMax);
    // The status comes first: the owner that gets the outcome finds the camera's state as it is.
    SetStatus(status);
    PostOutcome(afterSearch ? SequenceOutcome::ConfirmedAfterSearch : SequenceOutcome::Confirmed);
    if (!backup_) return;
    const bool restored = RunRestoreProcedure(*backup_);
    if (stop_.IsCancelled()) return;
    if (!restored) {
        // Every attempt was refused, or the saved file could not be read back whole: the camera
        // runs on its factory settings, which is no success. It ends at once (nothing is being
        // applied to wait for); its settings stay in their file, whatever the Backup choice.
        SetStatus(kError7);
        return;
    }
    ReconfigureWait();
}

void CameraHttpClient::FinishByOverwriteLimit() {
    SetProgress(kProgressMax);
    {
        std::lock_guard<std::mutex> lock(textMutex_);
        newVersion_ = expectedVersion_;
    }
    SetStatus(kCompleted);
    PostOutcome(SequenceOutcome::Confirmed);
}

int CameraHttpClient::StartManualRestore(std::shared_ptr<ConfigBackup> backup) {
    // The sequence posts its confirmation with status 7 and does nothing more: joining it here
    // takes no time. Any other status means it is still under way.
    if (status_.load() != kLoadingConfigFile || IsBatch() || !backup) return 0;
    worker_.Start([this, backup = std::move(backup)](const Cancellation&) {
        const bool restored = RunRestoreProcedure(*backup);
        if (stop_.IsCancelled()) return;
        // The camera applies whatever it has, its own settings or the restored ones: it is
        // waited for either way.
        RunReturnWait();
        if (stop_.IsCancelled()) return;
        PostOutcome(restored ? SequenceOutcome::SettingsRestored
                             : SequenceOutcome::SettingsNotRestored);
    });
    return 1;
}

bool CameraHttpClient::PassStepGate(CameraStep step) {
    if (stop_.IsCancelled()) return false;
    if (stepGate_) stepGate_(step, stop_);
    return !stop_.IsCancelled();
}

bool CameraHttpClient::RunRestoreProcedure(ConfigBackup& backup) {
    SetStatus(kLoadingConfigFile);
    if (!stop_.Pause(kRestoreStartPauseMs)) return false;
    std::vector<uint8_t> bytes;
    // Only bytes read whole from the saved file are ever sent; otherwise the file is kept.
    if (!backup.ReadBack(bytes)) return false;
    if (IsBatch()) DetectPanTilt();
    if (!PassStepGate(CameraStep::Settings)) return false;
    SetUploadData(bytes.data(), bytes.size());
    bool restored = false;
    for (int attempt = 0; attempt < kRestoreAttempts; ++attempt) {
        if (attempt > 0 && !stop_.Pause(kRestoreRetryPauseMs)) break;
        if (RestoreConfiguration() == UploadResult::Sent) {
            backup.SetRestored();
            backup.RemoveFile();
            restored = true;
            break;
        }
        if (stop_.IsCancelled()) break;
    }
    SetUploadData(nullptr, 0);
    return restored;
}

}  // namespace quor
