#include "app/WizardNextButton.h"

#include <QKeyEvent>

#include "platform/WindowHost.h"

namespace quor {

WizardNextButton::WizardNextButton(WindowHost& wizardHost, std::function<void()> hiddenModeCommand,
                                   QWidget* parent)
    : QPushButton(parent), host_(wizardHost), hiddenModeCommand_(std::move(hiddenModeCommand)) {}

void WizardNextButton::keyReleaseEvent(QKeyEvent* event) {
    // One command per release: a held key repeats its presses, not its release.
    if (event->key() == Qt::Key_K && !event->isAutoRepeat()) host_.Post(hiddenModeCommand_);
    QPushButton::keyReleaseEvent(event);
}

}  // namespace quor
