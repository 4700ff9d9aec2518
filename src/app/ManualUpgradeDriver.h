#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace quor {

class CameraHttpClient;
class Cancellation;
class UpgradeWizard;

// Drives the upgrade of the one camera named on the manual target page: the inquiry behind
// Next, the confirmation, the settings backup, the upgrade sequence, the settings restore, the
// wait for the camera's return and the result page.
//
// The interface thread never waits on a camera: the inquiries and the backup behind Next run on
// a thread of their own while the interface thread waits in a local event loop that takes no
// user input; the restore runs on the driver's worker and reports back with queued calls; the
// return wait's inquiries run on the camera client's request thread.
class ManualUpgradeDriver {
  public:
    explicit ManualUpgradeDriver(UpgradeWizard& wizard);
    ~ManualUpgradeDriver();
    ManualUpgradeDriver(const ManualUpgradeDriver&) = delete;
    ManualUpgradeDriver& operator=(const ManualUpgradeDriver&) = delete;

    bool OnNextFromTarget();   // Next on page 3 (after the frame's hidden-mode duplicate check);
                               // true: move to 4
    bool OnNextFromConfirm();  // Next on page 4; true: move to 5
    void OnShowConfirm();      // showing page 4
    void OnShowUpgrade();  // showing page 5 (frame already disabled Back/Next/Cancel, greyed Close)
    void OnShowResult();   // showing page 6
    void OnWizardStep(uintptr_t wParam, intptr_t lParam);  // WM_WIZARD_STEP
    void OnReturnWaitTick();                               // TIMER_RETURN_WAIT 0x8016
    bool HasWorker() const;                                // a single-camera worker exists
    void OnCameraTimer(uintptr_t id);                      // any other timer id while HasWorker()
    void Discard();  // cancel/destroy: discard the configuration store and the worker

    // True while an inquiry or the backup runs behind the local event loop.
    bool Busy() const;
    // True from the saved settings' restore until the return wait ends.
    bool Restoring() const;

  private:
    struct State;

    bool RunInquiry();
    bool InquireCamera(CameraHttpClient* client, const Cancellation& stop);
    void RunAndWait(const std::function<void(const Cancellation&)>& body);
    void StartUpgrade();
    void StartRestore();
    void OnRestoreDone();
    void EndReturnWait();
    void ShowWorkerStatus();
    void ShowStatusCode(int code);
    void StopRestore();
    void Tell(int messageId, unsigned style);
    void Tell(const std::u16string& text, unsigned style);
    void RestoreFrameButtons();

    UpgradeWizard& wizard_;
    std::unique_ptr<State> state_;
};

}  // namespace quor
