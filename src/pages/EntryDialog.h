#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace quor {

class AddedCameraList;
class BitmapButton;
class HostShell;
class IpAddressEdit;
class WindowHost;

// "Entry terminals": the address and port of the cameras of the add-other list, one row at a
// time. PREV, NEXT (and Enter) and ADD store the address shown into the row and step to the row
// above, the row below (a new blank row at the end) or a new row; DEL removes the row after a
// question; OK stores and closes; "&Close" closes without storing.
class EntryDialog : public QDialog {
    Q_OBJECT

  public:
    // Opens on row `row` of `list`. `host` shows the messages; `shell` beeps and flashes.
    EntryDialog(QWidget* parent, AddedCameraList& list, int row, WindowHost* host,
                HostShell* shell);

    int RowIndex() const { return row_; }
    IpAddressEdit* AddressEdit() const { return address_; }
    QRadioButton* Port80Radio() const { return port80_; }
    QRadioButton* CustomPortRadio() const { return custom_; }
    QLineEdit* PortEdit() const { return port_; }
    QLabel* PositionLabel() const { return position_; }
    BitmapButton* PrevButton() const { return prev_; }
    BitmapButton* NextButton() const { return next_; }
    BitmapButton* AddButton() const { return add_; }
    BitmapButton* DelButton() const { return del_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CloseButton() const { return close_; }

    void OnPrev();
    void OnNext();
    void OnAdd();
    void OnDel();
    void OnOk();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // Checks the entries; tells the first problem and moves the focus to it.
    bool Validate();
    void Store();
    // After every step: the buttons, the focus, the row's address and the position.
    void ShowRow();
    void Tell(int messageId, QWidget* focus);

    AddedCameraList& list_;
    WindowHost* host_;
    HostShell* shell_;
    int row_ = 0;
    IpAddressEdit* address_ = nullptr;
    QRadioButton* port80_ = nullptr;
    QRadioButton* custom_ = nullptr;
    QLineEdit* port_ = nullptr;
    QLabel* position_ = nullptr;
    BitmapButton* prev_ = nullptr;
    BitmapButton* next_ = nullptr;
    BitmapButton* add_ = nullptr;
    BitmapButton* del_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* close_ = nullptr;
};

}  // namespace quor
