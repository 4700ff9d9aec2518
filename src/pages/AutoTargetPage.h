#pragma once

#include <QWidget>

class QLabel;

namespace quor {

class DiscoveryState;

// Automatic-mode target page (wizard index 7). This build shows only a notice: automatic mode
// is not available yet.
class AutoTargetPage : public QWidget {
    Q_OBJECT

  public:
    explicit AutoTargetPage(QWidget* parent);

    // The wizard's discovery state and hidden-mode flag, given each time the page is shown.
    void SetDiscoveryState(const DiscoveryState* state, bool hiddenMode);

    const DiscoveryState* Discovery() const { return discovery_; }
    bool HiddenMode() const { return hiddenMode_; }

  private:
    const DiscoveryState* discovery_ = nullptr;
    bool hiddenMode_ = false;
};

}  // namespace quor
