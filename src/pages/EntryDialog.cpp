/*
 * Edits the added-camera list one row at a time: an IPv4 address plus a web port, which is either
 * 80 or a custom value from 1024 to 65535. The dialog keeps a current row index. PREV, NEXT, ADD
 * and OK first validate and store the entry on screen, then move or close, and ShowRow redraws the
 * fields and step buttons from the list after each change. DEL asks when a host is present,
 * removes the row and keeps at least one row while the list has capacity. Messages go through the
 * optional window host, and the beep and flash through the optional shell.
 */
#include "pages/EntryDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "controls/BitmapButton.h"
#include "lists/AddedCameraList.h"
#include "pages/IpAddressEdit.h"
#include "platform/WindowHost.h"
#include "resources/MessageCatalogue.h"
#include "resources/MessageIds.h"

namespace quor {
namespace {

// Custom ports below 1024 are refused, matching the range label shown beside the field.
constexpr int kLowestCustomPort = 1024;
constexpr int kHighestPort = 65535;

BitmapButton* StepButton(const QString& caption, const QString& name, QWidget* parent) {
    auto* button = new BitmapButton(caption, parent);
    button->AutoLoadBitmaps();
    // The tooltip and accessible name give each step button a readable name beside its short
    // caption.
    button->setToolTip(name);
    button->setAccessibleName(name);
    return button;
}

}  // namespace

EntryDialog::EntryDialog(QWidget* parent, AddedCameraList& list, int row, WindowHost* host,
                         HostShell* shell)
    : QDialog(parent), list_(list), host_(host), shell_(shell), row_(row) {
    setWindowTitle(QStringLiteral("Entry terminals"));
    setObjectName(QStringLiteral("EntryDialog"));

    auto* addressLabel = new QLabel(QStringLiteral("&IP address:"), this);
    address_ = new IpAddressEdit(this);
    addressLabel->setBuddy(address_->Field(0));
    auto* portLabel = new QLabel(QStringLiteral("Port No.:"), this);
    port80_ = new QRadioButton(QStringLiteral("80"), this);
    custom_ = new QRadioButton(this);
    custom_->setAccessibleName(QStringLiteral("Other port"));
    port_ = new QLineEdit(this);
    // The validator allows only up to five digits, so text such as "70000" can be typed and is
    // then refused by Validate's range check.
    port_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), this));
    port_->setMaxLength(5);
    port_->setFixedWidth(port_->fontMetrics().horizontalAdvance(QStringLiteral("0000000")));
    auto* range = new QLabel(QStringLiteral("(&1024 to 65535)"), this);
    range->setBuddy(port_);
    position_ = new QLabel(this);
    position_->setObjectName(QStringLiteral("position"));

    prev_ = StepButton(QStringLiteral("PREV"), QStringLiteral("Previous camera"), this);
    next_ = StepButton(QStringLiteral("NEXT"), QStringLiteral("Next camera"), this);
    add_ = StepButton(QStringLiteral("ADD"), QStringLiteral("Add a camera"), this);
    del_ = StepButton(QStringLiteral("DEL"), QStringLiteral("Remove this camera"), this);
    ok_ = new QPushButton(QStringLiteral("&OK"), this);
    close_ = new QPushButton(QStringLiteral("&Close"), this);
    for (QPushButton* button : {ok_, close_}) {
        // Neither push button is a default button, so Return does not press OK by itself;
        // keyPressEvent decides what it does.
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    auto* grid = new QGridLayout;
    grid->addWidget(addressLabel, 0, 0);
    grid->addWidget(address_, 0, 1, 1, 4, Qt::AlignLeft);
    grid->addWidget(portLabel, 1, 0);
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(port80_);
    portRow->addSpacing(12);
    portRow->addWidget(custom_);
    portRow->addWidget(port_);
    portRow->addWidget(range);
    portRow->addStretch(1);
    grid->addLayout(portRow, 1, 1, 1, 4);
    auto* steps = new QHBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(prev_), static_cast<QWidget*>(next_),
                       static_cast<QWidget*>(add_), static_cast<QWidget*>(del_)})
        steps->addWidget(w);
    steps->addSpacing(12);
    steps->addWidget(position_);
    steps->addStretch(1);
    grid->addLayout(steps, 2, 0, 1, 5);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok_);
    buttons->addWidget(close_);
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addSpacing(12);
    layout->addLayout(buttons);

    connect(prev_, &QAbstractButton::clicked, this, &EntryDialog::OnPrev);
    connect(next_, &QAbstractButton::clicked, this, &EntryDialog::OnNext);
    connect(add_, &QAbstractButton::clicked, this, &EntryDialog::OnAdd);
    connect(del_, &QAbstractButton::clicked, this, &EntryDialog::OnDel);
    connect(ok_, &QPushButton::clicked, this, &EntryDialog::OnOk);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    // Choosing 80 only disables the custom field; its text stays for a later switch back.
    connect(port80_, &QRadioButton::clicked, this, [this] { port_->setEnabled(false); });
    connect(custom_, &QRadioButton::clicked, this, [this] {
        port_->setEnabled(true);
        port_->setFocus(Qt::OtherFocusReason);
        port_->selectAll();
    });

    // A starting row outside the list leaves the fields as they were created.
    ShowRow();
}

void EntryDialog::Tell(int messageId, QWidget* focus) {
    if (host_) {
        host_->MessageBox({MessageCatalogue::Text(messageId, host_),
                           MessageCatalogue::Text(msg::kInformationCaption, host_), BoxButtons::Ok,
                           BoxIcon::Exclamation});
    }
    if (focus) {
        focus->setFocus(Qt::OtherFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(focus)) edit->selectAll();
    }
}

bool EntryDialog::Validate() {
    // A blank address is checked first, and focus returns to its first field.
    if (address_->IsBlank()) {
        Tell(msg::kInputIpAddress, address_->Field(0));
        return false;
    }
    if (custom_->isChecked()) {
        bool ok = false;
        // Empty text fails the conversion, so a chosen custom port with "" is refused, as is "80"
        // because it is below 1024.
        const int port = port_->text().toInt(&ok);
        if (!ok || port < kLowestCustomPort || port > kHighestPort) {
            Tell(msg::kInputPort, port_);
            return false;
        }
    }
    return true;
}

void EntryDialog::Store() {
    const auto o = address_->Octets();
    const Ipv4Octets address{uint8_t(o[0]), uint8_t(o[1]), uint8_t(o[2]), uint8_t(o[3])};
    // When 80 is chosen, any text left in the custom field is ignored.
    list_.StoreAddress(row_, address, custom_->isChecked() ? port_->text().toInt() : 80);
}

void EntryDialog::ShowRow() {
    const int count = list_.RowCount();
    const int capacity = list_.Capacity();
    const bool entered = row_ >= 0 && row_ < count && list_.Entered(row_);
    del_->setEnabled(entered);
    // NEXT is disabled only on the last slot once that row is entered. For example, with capacity
    // 8 and entered row 7 it is disabled; on a blank last row it stays enabled and only beeps.
    next_->setEnabled(!(entered && row_ + 1 == capacity));
    prev_->setEnabled(row_ > 0);
    add_->setEnabled(count < capacity);
    if (row_ >= 0 && row_ < count) {
        const AddedCameraEntry& e = list_.Row(row_);
        address_->SetOctets({e.address[0], e.address[1], e.address[2], e.address[3]});
        const bool port80 = e.webPort == 80;
        port80_->setChecked(port80);
        custom_->setChecked(!port80);
        // With port 80 the custom field shows 1024 as a starting value for a switch to a custom
        // port.
        port_->setText(QString::number(port80 ? kLowestCustomPort : e.webPort));
        port_->setEnabled(!port80);
    }
    // The position is 1-based against capacity: row 2 with capacity 16 shows "3/16".
    position_->setText(QStringLiteral("%1/%2").arg(row_ + 1).arg(capacity));
    address_->FocusField(0);
}

void EntryDialog::OnNext() {
    if (!Validate()) return;
    Store();
    // Stepping past the end appends a blank row to edit. On the last slot the entry is still
    // stored, but the dialog beeps and flashes instead of moving.
    if (row_ + 1 < list_.Capacity()) {
        ++row_;
        if (row_ >= list_.RowCount()) list_.AppendBlankRow();
        list_.SelectRow(row_);
    } else {
        if (shell_) {
            shell_->Beep();
            shell_->Flash();
        }
    }
    ShowRow();
}

void EntryDialog::OnPrev() {
    if (!Validate()) return;
    Store();
    if (row_ > 0) {
        --row_;
        list_.SelectRow(row_);
    }
    ShowRow();
}

void EntryDialog::OnAdd() {
    if (!Validate()) return;
    Store();
    // At capacity nothing is appended, and ADD moves to the last existing row.
    if (list_.RowCount() < list_.Capacity()) list_.AppendBlankRow();
    row_ = list_.RowCount() - 1;
    list_.SelectRow(row_);
    ShowRow();
}

void EntryDialog::OnDel() {
    // Without a host, DEL removes the row without asking.
    if (host_ && host_->MessageBox({MessageCatalogue::Text(msg::kRemoveCameraQuestion, host_),
                                    MessageCatalogue::Text(msg::kInformationCaption, host_),
                                    BoxButtons::OkCancel, BoxIcon::Question}) != BoxAnswer::Ok)
        return;
    list_.DeleteRow(row_);
    // Deleting the only row appends a blank one, so there is still a row to edit.
    if (list_.RowCount() == 0 && list_.Capacity() > 0) list_.SelectRow(list_.AppendBlankRow());
    // After deleting the last row, the index moves to the new last row; it stays -1 only when the
    // list is left empty.
    if (row_ >= list_.RowCount()) row_ = list_.RowCount() - 1;
    if (row_ >= 0) list_.SelectRow(row_);
    ShowRow();
}

void EntryDialog::OnOk() {
    if (!Validate()) return;
    Store();
    accept();
}

void EntryDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // A focused push button takes Enter as its own press; otherwise Enter is NEXT.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()))
            button->click();
        else
            OnNext();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace quor
