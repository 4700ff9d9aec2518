#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "camera/CameraHttpClient.h"
#include "journal/JournalContents.h"

namespace quor {

// What a recovery found, or made, of one interrupted camera.
struct RecoveryOutcome {
    enum class Result {
        Restored,              // its saved settings were written back and it answers again
        AlreadyRestored,       // the run had written them back before it stopped
        NeverSentFirmware,     // the run stopped before the firmware went out
        OldVersion,            // it answers on its old version: the write did not take
        NoSettingsSaved,       // it answers on the new version; none were saved (no Retain)
        StillWriting,          // it answers on its old version, but may still be writing the new
                               // firmware (its time to write and restart has not passed)
        NoAnswer,              // it did not answer
        OtherCamera,           // a camera of another serial (or MAC) answers at its address
        InUse,                 // another live run has claimed the camera
        OtherModel,            // another model answers at its address
        Emergency,             // it runs its emergency firmware
        Refused,               // it refused its settings (every attempt)
        NoAnswerAfterRestore,  // the settings went back, but it did not answer afterwards
        FileMissing,           // its settings file is missing or not the one saved
        FileNotOurs,           // its settings file is not in the settings folder
        Cancelled,             // the recovery was stopped
    };
    Result result = Result::Cancelled;
    // What the camera reported (without "ver"), when it answered.
    std::string version;
    // One sentence for the user: what was found or done, and where the settings are when
    // they matter.
    std::string text;

    // A settled camera needs nothing more: its settings are back, or were never reset.
    bool Settled() const;
    // "Restored", "Settled", "Still writing" or "Not settled", as lines and reports give it.
    std::string StatusText() const;
};

// What a recovery needs of the build: the models it upgrades and the version label
// ("ver1.11") an upgraded camera reports.
struct RecoveryFirmware {
    std::vector<std::string> modelNames;
    std::string versionLabel;
};

// Brings one interrupted camera back to its own settings, with a camera client exactly as the
// upgrade sequence does. A camera that was never sent its firmware is left alone; otherwise it
// is claimed (CameraClaim: a camera another live run works on is not touched) and asked
// "inq=system", and it must be the camera of the journal (its serial, and its MAC address from
// "inq=network" when the journal has one). On its old version its settings were never reset,
// but only once the whole time a camera may take to write its firmware and restart has passed
// since the firmware went out (FirmwareWriteSeconds); before that it may still be writing. On
// the new version its saved settings (only a file inside the settings folder, of the size and
// checksum recorded) go back through the sequence's own restore procedure with the factory
// account, then the camera is waited for while it applies them (as a batch waits) and must
// answer again; the file stays until it has.
//
// Recover blocks the calling thread (a worker, or a program without a window) for up to a few
// minutes per camera; Stop ends it at once from any other thread.
class CameraRecovery {
  public:
    CameraRecovery(RecoveryFirmware firmware, bool keepBackup);
    ~CameraRecovery();
    CameraRecovery(const CameraRecovery&) = delete;
    CameraRecovery& operator=(const CameraRecovery&) = delete;

    // Called on the recovering thread just before the settings go out (to journal it).
    void SetStepGate(std::function<void(CameraStep)> gate) { stepGate_ = std::move(gate); }
    // Called on the recovering thread once the camera accepted (true) or refused (false) its
    // settings (to journal it).
    void SetRestoreObserver(std::function<void(bool)> observer) {
        restoreObserver_ = std::move(observer);
    }
    RecoveryOutcome Recover(const JournalCamera& camera);
    void Stop();
    // The caller holds the camera's claim already (a batch that recovers a camera it claimed):
    // the recovery does not claim it again.
    void SetClaimHeld(bool held) { claimHeld_ = held; }

  private:
    RecoveryOutcome Restore(CameraHttpClient& client, const JournalCamera& camera,
                            const std::string& version);
    // The camera's time to write its firmware and restart has not passed yet.
    bool StillWriting(const JournalCamera& camera) const;
    // "HH:MM", local time, when it has.
    std::string AskAgainAt(const JournalCamera& camera) const;
    RecoveryOutcome OtherCameraOutcome(const JournalCamera& camera, const std::string& found,
                                       const std::string& expected) const;

    const RecoveryFirmware firmware_;
    const bool keepBackup_;
    std::function<void(CameraStep)> stepGate_;
    std::function<void(bool)> restoreObserver_;
    bool claimHeld_ = false;
    std::mutex mutex_;
    CameraHttpClient* client_ = nullptr;  // the one at work, for Stop
    std::atomic<bool> stopped_{false};
};

// The longest a camera may take, from the moment its firmware went out, to write it and restart
// (nominal seconds): the upgrade's own overwrite time, twice that for a camera that ran its
// emergency firmware (it writes the whole image before it can be asked).
int64_t FirmwareWriteSeconds(const JournalCamera& camera);

// Whether `path` names a file inside `folder` (an absolute folder, not "/"; the settings folder
// in force, ConfigBackup::BackupRoot, when empty), once every link and ".." is resolved.
bool InsideSettingsFolder(const std::string& path, const std::string& folder = {});

}  // namespace quor
