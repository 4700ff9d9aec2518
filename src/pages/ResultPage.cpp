#include "pages/ResultPage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include "controls/DisplayText.h"

namespace quor {

namespace {

QString Catalogue(int id) { return DisplayText(id, nullptr); }

}  // namespace

ResultPage::ResultPage(QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 12, 16, 8);
    outer->setSpacing(8);

    auto* target = new QGroupBox(Catalogue(218), this);
    auto* grid = new QGridLayout(target);
    address_ = new QLineEdit(target);
    address_->setReadOnly(true);
    address_->setFocusPolicy(Qt::NoFocus);
    grid->addWidget(new QLabel(Catalogue(219), target), 0, 0);
    grid->addWidget(address_, 0, 1);
    grid->setColumnMinimumWidth(0, 110);
    outer->addWidget(target);

    result_ = new QPlainTextEdit(this);
    result_->setReadOnly(true);
    result_->setFocusPolicy(Qt::NoFocus);
    result_->setFrameShape(QFrame::NoFrame);
    QPalette palette = result_->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    result_->setPalette(palette);
    outer->addWidget(result_, 1);

    progress_ = new QProgressBar(this);
    progress_->setRange(0, 10000);
    progress_->setValue(10000);
    progress_->setTextVisible(false);
    QPalette barPalette = progress_->palette();
    barPalette.setColor(QPalette::Highlight, QColor(10, 36, 106));
    progress_->setPalette(barPalette);
    outer->addWidget(progress_);

    ShowResultText(Catalogue(222));
}

void ResultPage::ShowResultText(const QString& text) {
    result_->setPlainText(text);
    // Every line centred, as the page's multi-line text has always been.
    QTextCursor cursor(result_->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setAlignment(Qt::AlignHCenter);
    cursor.mergeBlockFormat(format);
}

void ResultPage::SetAddressText(const QString& text) { address_->setText(text); }

void ResultPage::SetResultVersion(const QString& versionLabel) {
    ShowResultText(Catalogue(222) + Catalogue(234) + versionLabel.mid(3) + Catalogue(235));
}

QString ResultPage::AddressText() const { return address_->text(); }

QString ResultPage::ResultText() const {
    return result_->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

int ResultPage::ProgressValue() const { return progress_->value(); }

}  // namespace quor
