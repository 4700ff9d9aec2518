#pragma once

#include <string>

#include "camera/UpgradeStatus.h"

namespace quor {

// What became of one camera of a batch, settled when its row leaves the queue.
struct BatchOutcome {
    enum class Kind {
        NotStarted,  // the batch was aborted before the camera's turn (or during its checks)
        Completed,   // upgraded, and its new version confirmed
        Failed,      // ended with an error status
    };
    Kind kind = Kind::NotStarted;
    // The final status: kCompleted, the error (kError1..kError7), or kStandby when not started.
    UpgradeStatus status = UpgradeStatus::kStandby;
    // The version the camera reported once completed (without "ver"); empty otherwise.
    std::u16string newVersion;
    // Where its saved settings stay when they could not be written back (Error7, or any error
    // after its firmware went out: it runs on its factory settings) and the file is there;
    // empty otherwise.
    std::string keptSettingsPath;
    // Its saved settings file whenever it is still on disk when the camera ends (kept with
    // Backup, or not written back); empty otherwise.
    std::string settingsFile;
    // The version the camera last answered after its upgrade went out (without "ver"), also
    // when it failed; empty when it never answered since.
    std::u16string lastVersion;
    // Not started because another live run had claimed the camera: that run's process id (-1
    // when it could not be read); 0 otherwise.
    long inUseBy = 0;
    // Not started because a run that did not finish left the camera open and its recovery,
    // tried first, did not settle it: where its settings are ("settings in PATH").
    std::string needsRecovery;

    // The outcome of a camera that left the queue with `status`.
    static Kind KindOf(UpgradeStatus status) {
        return status == UpgradeStatus::kCompleted ? Kind::Completed
               : IsFinalStatus(status)             ? Kind::Failed
                                                   : Kind::NotStarted;
    }
};

}  // namespace quor
