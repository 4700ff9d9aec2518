#include "camera/CameraHttpClient.h"

namespace quor {

using enum UpgradeStatus;

namespace {

constexpr int64_t kRestoreStartPauseMs = 10000;
constexpr int kRestoreAttempts = 4;
constexpr int64_t kRestoreRetryPauseMs = 5000;

}  // namespace

int CameraHttpClient::Start(std::function<void(SequenceEnd)> then, SequencePlan plan) {
    // One sequence per client: a second start while the first runs is refused.
    if (worker_.IsRunning()) return 0;
    SetStatus(kPrepare);
    nextStatus_.store(batch_.settings.retain ? kSavingConfigFile : kUploading);
    worker_.Start([this, then = std::move(then), plan](const Cancellation&) {
        struct MarkFinished {
            std::atomic<bool>& flag;
            ~MarkFinished() { flag.store(true); }
        } markFinished{workerFinished_};
        const SequenceEnd end = RunSequence(plan);
        if (then) then(end);
    });
    return 1;
}

bool CameraHttpClient::SetBatchChoice(SettingsChoice settings, Clock::LocalTime batchStart) {
    if (worker_.IsRunning() || status_.load() != kStandby) return false;
    batch_.settings = settings;
    batch_.batchStart = batchStart;
    return true;
}

SequenceEnd CameraHttpClient::RunSequence(SequencePlan plan) {
    plan_ = plan;
    const SequenceEnd end = RunSteps();
    return stop_.IsCancelled() ? SequenceEnd::Cancelled : end;
}

SequenceEnd CameraHttpClient::RunSteps() {
    if (!RestartCamera()) return SequenceEnd::NotBack;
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
        if (!backup_->Download(&stop_)) return SequenceEnd::SettingsNotSaved;
    }

    // The gate may hold the firmware back (another camera's upload): the camera keeps its
    // status until its own upload begins.
    if (!PassStepGate(CameraStep::Firmware)) return SequenceEnd::Cancelled;
    SetStatus(kUploading);
    const UploadResult sent = UploadFirmware();
    if (stop_.IsCancelled()) return SequenceEnd::Cancelled;
    if (sent == UploadResult::NotSent) return SequenceEnd::NotSent;
    if (sent == UploadResult::Unanswered) {
        // The camera dropped the connection: it may be writing the image all the same.
        if (!WaitForSearch()) return SequenceEnd::Cancelled;
        const bool confirmed = VerifyAfterUpgrade(false);
        if (stop_.IsCancelled()) return SequenceEnd::Cancelled;
        if (!confirmed) return SequenceEnd::NotFoundAfterSearch;
        return FinishConfirmed(true);
    }

    const int replyOk = ReadUploadReply();
    if (stop_.IsCancelled()) return SequenceEnd::Cancelled;
    if (replyCutShort_.load() && plan_.replyLimitEnds) return SequenceEnd::ReplyLimit;
    if (replyOk == 0) return SequenceEnd::ReplyFailed;
    const bool confirmed = VerifyAfterUpgrade(true);
    if (stop_.IsCancelled()) return SequenceEnd::Cancelled;
    if (overwriteLimit_.load()) return FinishByOverwriteLimit();
    if (!confirmed) return SequenceEnd::NotConfirmed;
    return FinishConfirmed(false);
}

SequenceEnd CameraHttpClient::FinishConfirmed(bool afterSearch) {
    const bool restoreFollows = backup_ != nullptr || plan_.restoreFollows;
    // The status comes last: an owner that watches it finds the camera's state as it is.
    if (restoreFollows) {
        SetStatus(kLoadingConfigFile);
    } else {
        Complete();
    }
    return afterSearch ? SequenceEnd::ConfirmedAfterSearch : SequenceEnd::Confirmed;
}

SequenceEnd CameraHttpClient::FinishByOverwriteLimit() {
    {
        std::lock_guard<std::mutex> lock(textMutex_);
        newVersion_ = expectedVersion_;
    }
    Complete();
    return SequenceEnd::ConfirmedAtLimit;
}

void CameraHttpClient::Complete() {
    SetProgress(kProgressMax);
    SetStatus(kCompleted);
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
    // The settings of a pan-tilt camera go to the preset CGI: its last reply tells.
    DetectPanTilt();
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
