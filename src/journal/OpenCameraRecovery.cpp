/*
 * Recovers one open camera at a time through a RecoverySession. The stop flag and a pointer to the
 * session in progress are shared under a mutex, so Stop called from another thread reaches a
 * Recover under way.
 */
#include "journal/OpenCameraRecovery.h"

#include "journal/RecoverySession.h"
#include "platform/Files.h"

namespace quor {

std::optional<RecoveryOutcome> OpenCameraRecovery::Recover(const OpenCamera& open) {
    if (stopped_.load()) return std::nullopt;
    std::unique_ptr<InterruptedRun> run = OpenRunForCamera(open.journalPath, open.camera.row);
    if (!run) return std::nullopt;
    RecoverySession session(std::move(run), firmware_);
    session.SetClaimHeld(claimHeld_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Checked again under the lock: a Stop that came after the first check is either seen here
        // or finds current_ set and stops the session.
        if (stopped_.load()) return std::nullopt;
        current_ = &session;
    }
    // Index 0 is the camera asked for, because OpenRunForCamera keeps only the cameras of the
    // requested row.
    RecoveryOutcome outcome = session.Recover(0);
    session.CloseIfSettled();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Cleared before the session is destroyed on return, so Stop never reaches a session that
        // is gone.
        current_ = nullptr;
    }
    return outcome;
}

void OpenCameraRecovery::Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_.store(true);
    if (current_) current_->Stop();
}

std::string NeedsRecoveryText(const OpenCamera& open, const RecoveryOutcome& outcome) {
    const std::string& path = open.camera.settingsPath;
    if (!path.empty() && IsFile(path)) return "settings in " + path;
    return outcome.text;
}

}  // namespace quor
