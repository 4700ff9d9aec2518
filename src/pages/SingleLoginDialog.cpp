/*
 * Edits the administrator credentials of one camera row at a time. Load copies a row's name,
 * password and address into the fields, and Store writes the name and password back through
 * SetCredentials. PREV, NEXT and OK each call Store before they move or accept. row_ is the
 * dialog's own cursor, and SelectOnly moves the list's selection to match it. Close and Escape
 * reject without Store, so edits to the row shown are lost, while rows already stored by PREV or
 * NEXT keep their new values.
 */
#include "pages/SingleLoginDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/BitmapButton.h"
#include "lists/DetectedCameraList.h"
#include "pages/IpAddressEdit.h"
#include "platform/WindowHost.h"

namespace quor {

SingleLoginDialog::SingleLoginDialog(QWidget* parent, DetectedCameraList& list, HostShell* shell)
    : QDialog(parent), list_(list), shell_(shell) {
    setWindowTitle(QStringLiteral("Single login"));
    setObjectName(QStringLiteral("SingleLoginDialog"));

    auto* addressLabel = new QLabel(QStringLiteral("IP address:"), this);
    address_ = new IpAddressEdit(this);
    // The address is shown for reference only; it cannot be edited here.
    address_->setEnabled(false);
    auto* nameLabel = new QLabel(QStringLiteral("Administrator &name:"), this);
    name_ = new QLineEdit(this);
    // kMaxCredentialLength caps what can be typed in both the name and password fields.
    name_->setMaxLength(kMaxCredentialLength);
    nameLabel->setBuddy(name_);
    auto* passwordLabel = new QLabel(QStringLiteral("Administrator &password:"), this);
    password_ = new QLineEdit(this);
    password_->setMaxLength(kMaxCredentialLength);
    password_->setEchoMode(QLineEdit::Password);
    passwordLabel->setBuddy(password_);

    prev_ = new BitmapButton(QStringLiteral("PREV"), this);
    prev_->AutoLoadBitmaps();
    prev_->setToolTip(QStringLiteral("Previous camera"));
    prev_->setAccessibleName(QStringLiteral("Previous camera"));
    next_ = new BitmapButton(QStringLiteral("NEXT"), this);
    next_->AutoLoadBitmaps();
    next_->setToolTip(QStringLiteral("Next camera"));
    next_->setAccessibleName(QStringLiteral("Next camera"));
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    close_ = new QPushButton(QStringLiteral("&Close"), this);
    // Enter belongs to NEXT, not to a default button.
    for (QPushButton* button : {ok_, close_}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    auto* grid = new QGridLayout;
    grid->addWidget(addressLabel, 0, 0);
    grid->addWidget(address_, 0, 1, Qt::AlignLeft);
    grid->addWidget(nameLabel, 1, 0);
    grid->addWidget(name_, 1, 1);
    grid->addWidget(passwordLabel, 2, 0);
    grid->addWidget(password_, 2, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok_);
    buttons->addWidget(close_);
    buttons->addStretch(1);
    auto* steps = new QHBoxLayout;
    steps->addWidget(prev_);
    steps->addWidget(next_);
    steps->addStretch(1);
    buttons->addLayout(steps);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addSpacing(12);
    layout->addLayout(buttons);

    connect(prev_, &QAbstractButton::clicked, this, &SingleLoginDialog::OnPrev);
    connect(next_, &QAbstractButton::clicked, this, &SingleLoginDialog::OnNext);
    connect(ok_, &QPushButton::clicked, this, &SingleLoginDialog::OnOk);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);

    // The dialog always has a row to act on: the first selected, else the focused, else the
    // first row of the list.
    int row = list_.FirstSelected();
    if (row < 0) row = list_.FocusedRow();
    // On an empty list, row 0 is out of range: Load clears the fields, Store does nothing, and
    // NEXT starts disabled because 0 < -1 is false.
    if (row < 0) row = 0;
    Load(row);
    // For example, with three rows opened on row 2, PREV is enabled and NEXT is disabled.
    prev_->setEnabled(row_ > 0);
    next_->setEnabled(row_ < list_.RowCount() - 1);
    name_->setFocus(Qt::OtherFocusReason);
}

void SingleLoginDialog::Load(int row) {
    row_ = row;
    // An out-of-range row clears every field instead of reading the list.
    if (row_ < 0 || row_ >= list_.RowCount()) {
        name_->clear();
        password_->clear();
        address_->Clear();
        return;
    }
    name_->setText(QString::fromStdU16String(list_.Name(row_)));
    password_->setText(QString::fromStdU16String(list_.Password(row_)));
    const Ipv4Octets& a = list_.Row(row_).address;
    address_->SetOctets({a[0], a[1], a[2], a[3]});
}

void SingleLoginDialog::Store() {
    // Nothing is stored for a row outside the list, so an empty list is never written to.
    if (row_ < 0 || row_ >= list_.RowCount()) return;
    list_.SetCredentials(row_, name_->text().toStdU16String(), password_->text().toStdU16String());
}

void SingleLoginDialog::OnPrev() {
    Store();
    // At row 0, PREV only stores the row; it does not move.
    if (row_ > 0) {
        list_.SelectOnly(row_ - 1);
        Load(row_ - 1);
    }
    prev_->setEnabled(row_ > 0);
    // After a step back (or none at row 0) there is always a row below, so NEXT can be enabled
    // unconditionally.
    next_->setEnabled(true);
    name_->setFocus(Qt::OtherFocusReason);
}

void SingleLoginDialog::OnNext() {
    Store();
    // With five rows, for example, NEXT moves from row 3 to row 4; at row 4 it takes the else
    // branch instead.
    if (row_ < list_.RowCount() - 1) {
        list_.SelectOnly(row_ + 1);
        next_->setEnabled(true);
        Load(row_ + 1);
    } else {
        // The last row: say so, and stay.
        next_->setEnabled(false);
        if (shell_) {
            shell_->Beep();
            shell_->Flash();
        }
        // Reloading the same row shows exactly what Store has just written.
        Load(row_);
    }
    prev_->setEnabled(row_ > 0);
    name_->setFocus(Qt::OtherFocusReason);
}

void SingleLoginDialog::OnOk() {
    Store();
    accept();
}

void SingleLoginDialog::keyPressEvent(QKeyEvent* event) {
    // Both the main Return key and the keypad Enter are handled.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // A focused push button takes Enter as its own press; otherwise Enter is NEXT.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
            button->click();
        } else if (next_->isEnabled()) {
            OnNext();
        }
        // Accepting the event keeps QDialog from treating Enter as a press of a default button.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace quor
