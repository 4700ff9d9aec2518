#pragma once

#include <QDialog>
#include <vector>

class QLineEdit;
class QPushButton;

namespace quor {

class DetectedCameraList;

// "Batch login": one administrator name and password for all selected cameras (for the only
// camera of the list when none is selected). It opens with their common name and password, or
// empty when they differ; OK stores the entries into every one of them.
class BatchLoginDialog : public QDialog {
    Q_OBJECT

  public:
    BatchLoginDialog(QWidget* parent, DetectedCameraList& list);

    // The rows the dialog acts on.
    const std::vector<int>& Rows() const { return rows_; }
    QLineEdit* NameEdit() const { return name_; }
    QLineEdit* PasswordEdit() const { return password_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

    void OnOk();

  private:
    DetectedCameraList& list_;
    std::vector<int> rows_;
    QLineEdit* name_ = nullptr;
    QLineEdit* password_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace quor
