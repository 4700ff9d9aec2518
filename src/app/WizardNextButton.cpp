#include "app/WizardNextButton.h"

#include <QKeyEvent>

#include "app/UpgradeWizard.h"
#include "platform/WindowHost.h"

namespace quor {

WizardNextButton::WizardNextButton(WindowHost& wizardHost, QWidget* parent)
    : QPushButton(parent), host_(wizardHost) {}

void WizardNextButton::keyReleaseEvent(QKeyEvent* event) {
    // One command per release: a held key repeats its presses, not its release.
    if (event->key() == Qt::Key_K && !event->isAutoRepeat())
        host_.Post(WM_COMMAND, UpgradeWizard::ID_HIDDEN_MODE, 0);
    QPushButton::keyReleaseEvent(event);
}

}  // namespace quor
