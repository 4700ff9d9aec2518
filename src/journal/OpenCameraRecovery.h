#pragma once

#include <atomic>
#include <mutex>
#include <optional>

#include "journal/CameraRecovery.h"
#include "journal/JournalStore.h"

namespace quor {

class RecoverySession;

// The recovery, before a batch, of a listed camera that a run which did not finish left open
// (ListOpenCameras): exactly what --recover does for it (RecoverySession, with that run's journal
// locked meanwhile and written to), so that a batch run again never takes a camera on its factory
// settings for one to upgrade, or to skip. The run's journal is closed once none of its cameras
// is open any more.
//
// Recover blocks the calling thread; Stop ends it at once from any other thread.
class OpenCameraRecovery {
  public:
    // `claimHeld`: the caller holds the camera's claim already.
    explicit OpenCameraRecovery(RecoveryFirmware firmware, bool claimHeld = false)
        : firmware_(std::move(firmware)), claimHeld_(claimHeld) {}
    OpenCameraRecovery(const OpenCameraRecovery&) = delete;
    OpenCameraRecovery& operator=(const OpenCameraRecovery&) = delete;

    // The camera's outcome; nullopt when there was nothing to recover after all (a live run
    // holds its journal, or the camera is no longer open).
    std::optional<RecoveryOutcome> Recover(const OpenCamera& open);
    void Stop();

  private:
    const RecoveryFirmware firmware_;
    const bool claimHeld_;
    std::mutex mutex_;
    RecoverySession* current_ = nullptr;
    std::atomic<bool> stopped_{false};
};

// What a batch says of a listed camera left open that could not be recovered first:
// "settings in PATH" (or the recovery's own words when no settings were saved).
std::string NeedsRecoveryText(const OpenCamera& open, const RecoveryOutcome& outcome);

}  // namespace quor
