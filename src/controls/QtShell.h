#pragma once

#include <string>

#include "platform/WindowHost.h"

class QWidget;

namespace quor {

// Shell services for a Qt window: the default browser, the bell, asking the desktop to draw
// attention to the window, and a desktop notification over the session bus (none where there
// is no bus). Callable from any thread.
class QtShell : public HostShell {
  public:
    explicit QtShell(QWidget* window) : window_(window) {}

    bool OpenUrl(const std::string& url) override;
    void Beep() override;
    void Flash() override;
    void Notify(const std::u16string& summary, const std::u16string& body) override;

  private:
    QWidget* window_;
};

}  // namespace quor
