/*
 * Builds the single-camera result page: a read-only address field, a centred, selectable result
 * label and a progress bar held at full. The label starts with the plain success text.
 * SetResultVersion replaces it with the success text followed by the version taken from a label.
 * The getters read the widgets back for callers.
 */
#include "pages/ResultPage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QVBoxLayout>

#include "camera/CameraValues.h"
#include "controls/DisplayText.h"
#include "resources/MessageIds.h"

namespace quor {

namespace {

QString Catalogue(int id) { return DisplayText(id, nullptr); }

}  // namespace

ResultPage::ResultPage(QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 12, 16, 8);
    outer->setSpacing(8);

    auto* target = new QGroupBox(Catalogue(msg::kTargetInformation), this);
    auto* grid = new QGridLayout(target);
    address_ = new QLineEdit(target);
    address_->setReadOnly(true);
    // NoFocus takes the field out of the tab order, while it can still show the address.
    address_->setFocusPolicy(Qt::NoFocus);
    grid->addWidget(new QLabel(Catalogue(msg::kIpAddressLabel), target), 0, 0);
    grid->addWidget(address_, 0, 1);
    grid->setColumnMinimumWidth(0, 110);
    outer->addWidget(target);

    // Read-only and centred; the user can still select and copy it.
    result_ = new QLabel(this);
    result_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    result_->setWordWrap(true);
    // Plain text ensures that a version or catalogue string is never interpreted as rich text.
    result_->setTextFormat(Qt::PlainText);
    result_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    result_->setContentsMargins(0, 12, 0, 0);
    outer->addWidget(result_, 1);

    progress_ = new QProgressBar(this);
    // The 0..10000 range is the same scale as the bar on ProgressPage. Setting it to the maximum
    // shows a finished bar.
    progress_->setRange(0, 10000);
    progress_->setValue(10000);
    progress_->setTextVisible(false);
    QPalette barPalette = progress_->palette();
    barPalette.setColor(QPalette::Highlight, QColor(10, 36, 106));
    progress_->setPalette(barPalette);
    outer->addWidget(progress_);

    ShowResultText(Catalogue(msg::kUpgradeSucceeded));
}

void ResultPage::ShowResultText(const QString& text) { result_->setText(text); }

void ResultPage::SetAddressText(const QString& text) { address_->setText(text); }

void ResultPage::SetResultVersion(const QString& versionLabel) {
    // The label is parsed by FirmwareVersion::FromLabel, and its Text() is placed between the
    // catalogue pieces for "version is" and its end.
    ShowResultText(
        Catalogue(msg::kUpgradeSucceeded) + Catalogue(msg::kTargetVersionIs) +
        QString::fromStdString(FirmwareVersion::FromLabel(versionLabel.toStdString()).Text()) +
        Catalogue(msg::kTargetVersionEnd));
}

QString ResultPage::AddressText() const { return address_->text(); }

QString ResultPage::ResultText() const {
    // text() returns a copy, so the label itself is unchanged; for example, "a\nb" is returned as
    // "a\r\nb".
    return result_->text().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

int ResultPage::ProgressValue() const { return progress_->value(); }

}  // namespace quor
