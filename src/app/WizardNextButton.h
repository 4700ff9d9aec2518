#pragma once

#include <QPushButton>

namespace quor {

class WindowHost;

// The wizard's Next button. Releasing the K key on it posts the hidden-mode command
// (WM_COMMAND 32771) to the wizard, then the key is handled as usual.
class WizardNextButton : public QPushButton {
    Q_OBJECT

  public:
    WizardNextButton(WindowHost& wizardHost, QWidget* parent);

  protected:
    void keyReleaseEvent(QKeyEvent* event) override;

  private:
    WindowHost& host_;
};

}  // namespace quor
