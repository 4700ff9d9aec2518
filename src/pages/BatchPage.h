#pragma once

#include <QWidget>

namespace quor {

class DetectedCameraList;

// Batch progress page (wizard indices 8 and 9). This build shows only a notice: automatic
// mode is not available yet, so there is never a batch to prepare, start or abort.
class BatchPage : public QWidget {
    Q_OBJECT

  public:
    explicit BatchPage(QWidget* parent);

    // Makes the page rebuild its list from the target page the next time it is shown.
    void ResetPrepared() { prepared_ = false; }
    bool Prepared() const { return prepared_; }
    // Requests from the wizard's Next button (index 8: start; "&Abort": abort).
    void RequestStart() {}
    void RequestAbort() {}

    // The automatic target page's list, whose checked rows (GetTarget) are the batch.
    void SetTargetList(const DetectedCameraList* list) { targets_ = list; }
    const DetectedCameraList* TargetList() const { return targets_; }

  private:
    bool prepared_ = false;
    const DetectedCameraList* targets_ = nullptr;
};

}  // namespace quor
