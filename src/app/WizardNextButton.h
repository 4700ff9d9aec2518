#pragma once

#include <QPushButton>
#include <functional>

namespace quor {

class WindowHost;

// The wizard's Next button. Releasing the K key on it posts the hidden-mode command to the
// wizard's interface thread, then the key is handled as usual.
class WizardNextButton : public QPushButton {
    Q_OBJECT

  public:
    WizardNextButton(WindowHost& wizardHost, std::function<void()> hiddenModeCommand,
                     QWidget* parent);

  protected:
    void keyReleaseEvent(QKeyEvent* event) override;

  private:
    WindowHost& host_;
    const std::function<void()> hiddenModeCommand_;
};

}  // namespace quor
