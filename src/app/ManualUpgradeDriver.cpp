#include "app/ManualUpgradeDriver.h"

namespace quor {

struct ManualUpgradeDriver::State {};

ManualUpgradeDriver::ManualUpgradeDriver(UpgradeWizard& wizard)
    : wizard_(wizard), state_(std::make_unique<State>()) {}
ManualUpgradeDriver::~ManualUpgradeDriver() = default;

bool ManualUpgradeDriver::OnNextFromTarget() { return false; }
bool ManualUpgradeDriver::OnNextFromConfirm() { return false; }
void ManualUpgradeDriver::OnShowConfirm() {}
void ManualUpgradeDriver::OnShowUpgrade() {}
void ManualUpgradeDriver::OnShowResult() {}
void ManualUpgradeDriver::OnWizardStep(uintptr_t, intptr_t) {}
void ManualUpgradeDriver::OnReturnWaitTick() {}
bool ManualUpgradeDriver::HasWorker() const { return false; }
void ManualUpgradeDriver::OnCameraTimer(uintptr_t) {}
void ManualUpgradeDriver::Discard() {}

}  // namespace quor
