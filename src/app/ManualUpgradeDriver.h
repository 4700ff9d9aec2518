#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "lists/ManualUpgradeSession.h"

namespace quor {

class UpgradeWizard;

// Drives the upgrade of the one camera named on the manual target page, from the pages' side:
// it maps what the ManualUpgradeSession reports (the eligibility check's refusal, the claim,
// the saved settings, the journal's failures, the upgrade's and the restore's outcomes) onto
// pages, boxes and the frame states it asks the wizard for. The camera's steps, the journal and
// the claim are the session's.
//
// The interface thread never waits on a camera: the inquiries and the backup behind Next run on
// a worker while the interface thread waits in a local event loop that takes no user input; the
// sequence and the restore run on the camera's worker and report back with queued calls.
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
    // Carries a report of the session over to the interface thread (any thread may call it); a
    // report of an upgrade discarded meanwhile is dropped.
    void PostReport(ManualReport report);
    bool HasWorker() const;  // a single-camera worker exists
    // Cancel/destroy: releases whatever the driver's threads wait on, joins them, and discards
    // the configuration store and the worker. Returns without waiting for any camera.
    void Discard();

    // True while an inquiry or the backup runs behind the local event loop.
    bool Busy() const;
    // True from the saved settings' restore until the return wait ends.
    bool Restoring() const;

  private:
    struct State;

    // The eligibility check behind Next; a refusal is told. False also when the wizard was
    // discarded meanwhile.
    bool RunInquiry(const CameraAddress& target, const BasicCredentials& credentials);
    void RunAndWait(const std::function<void()>& step);
    void StartUpgrade();
    void OnReport(const ManualReport& report);
    // A failure to write the upgrade's journal, told once.
    void TellJournalFailure(const std::string& failure);
    void OnRestoreDone(bool restored);
    void OfferEntriesAgain();
    void ShowWorkerStatus();
    // After each overwrite tick of the camera (posted from its tick thread): the emergency
    // indicator and the status.
    void OnOverwriteTick();
    void ShowStatusCode(UpgradeStatus code);
    void Tell(const std::u16string& text, BoxIcon icon);

    UpgradeWizard& wizard_;
    std::unique_ptr<State> state_;
};

}  // namespace quor
