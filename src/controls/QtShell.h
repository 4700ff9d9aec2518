#pragma once

#include <string>

#include "platform/WindowHost.h"

class QWidget;

namespace quor {

// Shell services for a Qt window: the default browser, the bell, and asking the desktop to
// draw attention to the window. Callable from any thread.
class QtShell : public HostShell {
  public:
    explicit QtShell(QWidget* window) : window_(window) {}

    bool OpenUrl(const std::string& url) override;
    void Beep() override;
    void Flash() override;

  private:
    QWidget* window_;
};

}  // namespace quor
