#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "camera/CameraHttpClient.h"
#include "camera/CameraPrecheck.h"
#include "camera/CameraValues.h"
#include "camera/SettingsChoice.h"
#include "lists/BatchScheduler.h"

namespace quor {

class CameraClaim;
class ConfigBackup;
class ProgressControl;
class UpgradeJournal;

// How a manual upgrade, or the settings restore after it, ended.
enum class SequenceOutcome {
    // The camera reported the new version (or had its whole overwrite time while it was asked).
    Confirmed = 1,
    // The camera dropped the upload and reported the new version after the search wait.
    ConfirmedAfterSearch,
    // The image could not be sent (message 225).
    TransferFailed,
    // The camera did not come back after its restart, its reply stream failed or ran past the
    // overwrite time, or it came back without the new version (message 206).
    UpgradeFailed,
    // The saved settings were written back and the wait for the camera's return has ended.
    SettingsRestored,
    // Every restore attempt was refused (or the saved file could not be read back whole); the
    // wait for the camera's return has ended all the same.
    SettingsNotRestored,
};

// What the session tells its owner when the upgrade, or the restore after it, has ended.
struct ManualReport {
    SequenceOutcome outcome = SequenceOutcome::UpgradeFailed;
    // Confirmed: the saved settings are being written back now; the restore's own report
    // follows.
    bool restoreFollows = false;
    // The journal could not be written at its end (told once); empty when it could.
    std::string journalFailure;
};

// The upgrade of the one camera named in manual mode, without a window: the eligibility check,
// the claim, the settings saved before the upgrade, the journal (its header and camera, every
// status and step, the restore's result, its end), the upgrade sequence, the settings written
// back and the wait for the camera's return. It decides what each end of the camera's sequence
// means and reports it (ManualReport) to its owner, which shows it: the app's driver maps it to
// pages and boxes.
//
// Threads: Check and SaveSettings block (up to two inquiries of 20 s, a settings download) and
// are run on a worker; Shutdown, from any other thread, ends them at once. StartUpgrade runs the
// sequence, the restore and the return wait on the camera client's worker; the listener's calls
// come from the camera's threads. The owner calls everything else on one thread of its own.
class ManualUpgradeSession {
  public:
    // Called on the camera's threads; each must return at once.
    struct Listener {
        std::function<void(UpgradeStatus status)> status;  // every new status of the camera
        std::function<void()> overwriteTick;               // after each overwrite tick
        std::function<void(ManualReport)> ended;           // the upgrade, or the restore, has ended
    };

    // `firmware`: what the tool carries, as a batch camera is given it.
    explicit ManualUpgradeSession(BatchFirmware firmware);
    ~ManualUpgradeSession();
    ManualUpgradeSession(const ManualUpgradeSession&) = delete;
    ManualUpgradeSession& operator=(const ManualUpgradeSession&) = delete;

    // The eligibility inquiry of `target` with the administrator's `credentials`. A camera that
    // passes is the one the upgrade goes to, with those credentials. Blocks.
    PrecheckResult Check(const CameraAddress& target, const BasicCredentials& credentials);
    // What the last check that passed found out.
    const PrecheckResult& Camera() const { return camera_; }
    const CameraAddress& Target() const { return target_; }

    // Claims the camera before anything is sent to it: false when another live run holds it,
    // with the text to tell in `inUse`. The claim lasts until the upgrade's end or Discard.
    bool Claim(std::string& inUse);
    // With `choice.retain` the camera's settings are saved before the upgrade (kept in their
    // file afterwards with `choice.keepBackup`); false when they could not be, and the upgrade
    // is not to start. Without it nothing is saved and it returns true. Blocks.
    bool SaveSettings(SettingsChoice choice);
    // The choice the last SaveSettings was given: the journal's header, the sequence's plan and
    // the restore follow it (an upgrade with settings to retain starts only once they are
    // saved).
    SettingsChoice Settings() const { return choice_; }

    // Writes the journal's header and names the camera. Returns a failure to write it, to be
    // told once (empty when there was none); the upgrade goes on either way.
    std::string BeginJournal();
    // Starts the sequence on the camera's worker with the image the check chose. `bar` is the
    // page's progress bar (kept alive while the session lives). On its end the session writes
    // the journal's end and tells `listener`; after a confirmation with saved settings it
    // writes them back, waits for the camera's return and tells the listener again.
    void StartUpgrade(ProgressControl* bar, Listener listener);

    // The camera's status and emergency flag while the upgrade runs (standby and false before).
    UpgradeStatus Status() const;
    bool IsEmergency() const;
    bool HasWorker() const { return worker_ != nullptr; }

    // Ends every wait and transfer of the session at once, from any thread, without joining.
    // It is final: a check, a download or an upgrade asked for afterwards does nothing (a check
    // comes back Stopped, a download as failed).
    void Shutdown();
    // Shutdown, then joins the camera's worker and lets go of everything: an upgrade cut off
    // here leaves its journal unclosed (the camera is offered for recovery); saved settings
    // stay in their file.
    void Discard();

  private:
    // On the camera's worker: what an end of the sequence means.
    void OnSequenceEnd(CameraHttpClient& client, SequenceEnd end);
    void RestoreAndWait(CameraHttpClient& client, SequenceOutcome confirmed);
    // The journal's end with the camera's final status; the claim is released. Returns the
    // journal's failure to tell, if any.
    std::string EndJournal(UpgradeStatus finalStatus);
    void Report(ManualReport report);
    void DropWorker();
    std::string FirstModel() const;

    const BatchFirmware firmware_;
    CameraAddress target_;
    BasicCredentials credentials_;
    PrecheckResult camera_;
    SettingsChoice choice_;

    // The clients and the download that Shutdown reaches from another thread.
    std::mutex mutex_;
    std::shared_ptr<CameraHttpClient> inquiry_;
    std::shared_ptr<ConfigBackup> saving_;
    bool stopped_ = false;

    std::shared_ptr<ConfigBackup> store_;  // the saved settings (set under mutex_)
    std::unique_ptr<UpgradeJournal> journal_;
    std::unique_ptr<CameraClaim> claim_;
    Listener listener_;
    // Last, so that it is destroyed (and its worker joined) first.
    std::unique_ptr<CameraHttpClient> worker_;
};

}  // namespace quor
