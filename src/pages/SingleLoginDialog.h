#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace quor {

class BitmapButton;
class DetectedCameraList;
class HostShell;
class IpAddressEdit;

// "Single login": the administrator name and password of one camera at a time. PREV and NEXT
// store what was typed into the camera shown and step to the row above or below, moving the
// list's selection with them; the dialog keeps track of the row it shows itself. OK stores and
// closes; "&Close" (or Escape) closes without storing the row shown. Enter acts as NEXT.
class SingleLoginDialog : public QDialog {
    Q_OBJECT

  public:
    // Opens on the first selected row of `list`, or the focused row, or the first row.
    // `shell` gives the beep and the flash at the last row (may be null).
    SingleLoginDialog(QWidget* parent, DetectedCameraList& list, HostShell* shell);

    int CurrentRow() const { return row_; }
    QLineEdit* NameEdit() const { return name_; }
    QLineEdit* PasswordEdit() const { return password_; }
    IpAddressEdit* AddressEdit() const { return address_; }
    BitmapButton* PrevButton() const { return prev_; }
    BitmapButton* NextButton() const { return next_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CloseButton() const { return close_; }

    void OnPrev();
    void OnNext();
    void OnOk();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void Load(int row);
    void Store();

    DetectedCameraList& list_;
    HostShell* shell_;
    int row_ = 0;
    IpAddressEdit* address_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* password_ = nullptr;
    BitmapButton* prev_ = nullptr;
    BitmapButton* next_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* close_ = nullptr;
};

}  // namespace quor
