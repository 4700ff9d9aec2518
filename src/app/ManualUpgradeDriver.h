#pragma once

#include <cstdint>
#include <memory>

namespace quor {

class UpgradeWizard;

// Drives the upgrade of the one camera named on the manual target page: the inquiry behind
// Next, the confirmation, the settings backup, the upgrade sequence, the settings restore, the
// wait for the camera's return and the result page.
class ManualUpgradeDriver {
public:
    explicit ManualUpgradeDriver(UpgradeWizard& wizard);
    ~ManualUpgradeDriver();
    ManualUpgradeDriver(const ManualUpgradeDriver&) = delete;
    ManualUpgradeDriver& operator=(const ManualUpgradeDriver&) = delete;

    bool OnNextFromTarget();   // Next on page 3 (after the frame's hidden-mode duplicate check); true: move to 4
    bool OnNextFromConfirm();  // Next on page 4; true: move to 5
    void OnShowConfirm();      // showing page 4
    void OnShowUpgrade();      // showing page 5 (frame already disabled Back/Next/Cancel, greyed Close)
    void OnShowResult();       // showing page 6
    void OnWizardStep(uintptr_t wParam, intptr_t lParam);  // WM_WIZARD_STEP
    void OnReturnWaitTick();   // TIMER_RETURN_WAIT 0x8016
    bool HasWorker() const;    // a single-camera worker exists
    void OnCameraTimer(uintptr_t id);  // any other timer id while HasWorker()
    void Discard();            // cancel/destroy: discard the configuration store and the worker

private:
    struct State;
    UpgradeWizard& wizard_;
    std::unique_ptr<State> state_;
};

}  // namespace quor
