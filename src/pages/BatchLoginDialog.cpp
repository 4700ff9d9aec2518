/*
 * Builds a modal form that gives one administrator name and password to a set of rows in a
 * DetectedCameraList. The constructor fixes those rows once, from the list's selection or else one
 * fallback row. It fills in the two fields only when every such row already shares the same
 * credentials. OnOk writes the two field texts to each fixed row and accepts; Cancel rejects and
 * leaves the list untouched.
 */
#include "pages/BatchLoginDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "lists/DetectedCameraList.h"

namespace quor {

BatchLoginDialog::BatchLoginDialog(QWidget* parent, DetectedCameraList& list)
    : QDialog(parent), list_(list) {
    setWindowTitle(QStringLiteral("Batch login"));
    setObjectName(QStringLiteral("BatchLoginDialog"));

    // The rows are copied here once, so later selection changes in the list do not change what OK
    // writes to. With an empty list rows_ stays empty, and OK then writes nothing.
    rows_ = list_.SelectedRows();
    // Never "no row": without a selection the dialog acts on the focused row or the first.
    if (rows_.empty() && list_.RowCount() > 0)
        rows_.push_back(list_.FocusedRow() >= 0 ? list_.FocusedRow() : 0);

    auto* nameLabel = new QLabel(QStringLiteral("Administrator &name:"), this);
    name_ = new QLineEdit(this);
    // Both fields stop taking input at kMaxCredentialLength characters, so a stored credential
    // never exceeds that length.
    name_->setMaxLength(kMaxCredentialLength);
    nameLabel->setBuddy(name_);
    auto* passwordLabel = new QLabel(QStringLiteral("Administrator &password:"), this);
    password_ = new QLineEdit(this);
    password_->setMaxLength(kMaxCredentialLength);
    password_->setEchoMode(QLineEdit::Password);
    passwordLabel->setBuddy(password_);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setAutoDefault(false);

    auto* grid = new QGridLayout;
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(name_, 0, 1);
    grid->addWidget(passwordLabel, 1, 0);
    grid->addWidget(password_, 1, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addSpacing(12);
    layout->addLayout(buttons);

    connect(ok_, &QPushButton::clicked, this, &BatchLoginDialog::OnOk);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    // The common name and password, when every row has exactly the same.
    if (!rows_.empty()) {
        // The first row is the reference. For example, names admin, admin and root leave both
        // fields empty, and OK would then store empty strings on all three rows unless the user
        // types something.
        const std::u16string name = list_.Name(rows_.front());
        const std::u16string password = list_.Password(rows_.front());
        bool same = true;
        for (int row : rows_)
            same = same && list_.Name(row) == name && list_.Password(row) == password;
        if (same) {
            name_->setText(QString::fromStdU16String(name));
            password_->setText(QString::fromStdU16String(password));
        }
    }
    // Focus starts in the name field, the first one the user fills.
    name_->setFocus(Qt::OtherFocusReason);
}

void BatchLoginDialog::OnOk() {
    const std::u16string name = name_->text().toStdU16String();
    const std::u16string password = password_->text().toStdU16String();
    // Every row gets the same pair even when a field is left empty; none of a row's old values is
    // kept.
    for (int row : rows_) list_.SetCredentials(row, name, password);
    accept();
}

}  // namespace quor
