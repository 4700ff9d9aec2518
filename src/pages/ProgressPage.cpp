/*
 * Builds the progress page: read-only lines for the target address, the current and new versions
 * and the settings choice, two frameless status lines, and a bar scaled 0 to 10000. Setters fill
 * the lines, and ShowStatus turns an upgrade status into a catalogue text. The bar is fed through
 * BarControl::SetPos, which stores the position and posts at most one queued SyncBar to the page
 * at a time. Many updates between event-loop turns therefore become one repaint of the latest
 * value.
 */
#include "pages/ProgressPage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>

#include "camera/UpgradeStatus.h"
#include "controls/DisplayText.h"
#include "resources/MessageIds.h"

namespace quor {

namespace {

// This is the top of the bar's range; SyncBar pins every stored position into 0..10000.
constexpr int kProgressMax = 10000;

// NoFocus keeps these display lines out of the Tab order.
QLineEdit* ReadOnlyEdit(QWidget* parent, bool centred) {
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    if (centred) edit->setAlignment(Qt::AlignCenter);
    return edit;
}

// Catalogue texts on this page are read with no window host.
QString Catalogue(int id) { return DisplayText(id, nullptr); }

}  // namespace

void ProgressPage::BarControl::SetPos(int pos) {
    pos_.store(pos);
    // exchange returns the old flag, so only the call that raises it posts SyncBar. For example,
    // SetPos(100), SetPos(200) and SetPos(300) before the page's event loop runs post one call,
    // and the bar shows 300.
    if (!updatePending_.exchange(true))
        QMetaObject::invokeMethod(
            &page_, [p = &page_] { p->SyncBar(); }, Qt::QueuedConnection);
}

ProgressPage::ProgressPage(QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 8, 16, 6);
    outer->setSpacing(4);

    auto* target = new QGroupBox(Catalogue(msg::kTargetInformation), this);
    auto* targetGrid = new QGridLayout(target);
    address_ = ReadOnlyEdit(target, false);
    targetGrid->addWidget(new QLabel(Catalogue(msg::kIpAddressLabel), target), 0, 0);
    targetGrid->addWidget(address_, 0, 1);
    targetGrid->setColumnMinimumWidth(0, 110);
    targetGrid->setContentsMargins(10, 4, 10, 6);
    targetGrid->setVerticalSpacing(4);
    outer->addWidget(target);

    auto* versions = new QGroupBox(Catalogue(msg::kVersionInformation), this);
    auto* versionGrid = new QGridLayout(versions);
    currentVersion_ = ReadOnlyEdit(versions, false);
    newVersion_ = ReadOnlyEdit(versions, false);
    versionGrid->addWidget(new QLabel(Catalogue(msg::kCurrentVersionLabel), versions), 0, 0);
    versionGrid->addWidget(currentVersion_, 0, 1);
    versionGrid->addWidget(new QLabel(Catalogue(msg::kNewVersionLabel), versions), 1, 0);
    versionGrid->addWidget(newVersion_, 1, 1);
    versionGrid->setColumnMinimumWidth(0, 110);
    versionGrid->setContentsMargins(10, 4, 10, 6);
    versionGrid->setVerticalSpacing(4);
    outer->addWidget(versions);

    auto* setup = new QGroupBox(QStringLiteral("Setup data"), this);
    auto* setupLayout = new QVBoxLayout(setup);
    setupLine_ = ReadOnlyEdit(setup, true);
    setupLine_->setText(QStringLiteral("Auto restoration with delete .cfg files after upgrade"));
    setupLayout->setContentsMargins(10, 4, 10, 6);
    setupLayout->addWidget(setupLine_);
    outer->addWidget(setup);

    statusLine_ = ReadOnlyEdit(this, true);
    statusLine_->setFrame(false);
    status_ = ReadOnlyEdit(this, true);
    status_->setFrame(false);
    // The notice and the status read as text on the page, not as entry fields.
    for (QLineEdit* line : {statusLine_, status_}) {
        QPalette palette = line->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Window));
        line->setPalette(palette);
    }
    outer->addWidget(statusLine_);
    outer->addWidget(status_);

    progress_ = new QProgressBar(this);
    progress_->setRange(0, kProgressMax);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    QPalette barPalette = progress_->palette();
    barPalette.setColor(QPalette::Highlight, QColor(10, 36, 106));
    progress_->setPalette(barPalette);
    outer->addWidget(progress_);
    outer->addStretch(1);
}

ProgressPage::~ProgressPage() = default;

void ProgressPage::SyncBar() {
    // The flag is lowered before pos_ is read, so a SetPos that lands in between posts another
    // SyncBar instead of being lost.
    control_.updatePending_.store(false);
    // Out-of-range positions are pinned: -5 shows 0 and 12000 shows 10000.
    progress_->setValue(std::clamp(control_.pos_.load(), 0, kProgressMax));
}

void ProgressPage::SetAddressText(const QString& text) { address_->setText(text); }
void ProgressPage::SetCurrentVersion(const QString& text) { currentVersion_->setText(text); }
void ProgressPage::SetNewVersion(const QString& text) { newVersion_->setText(text); }
void ProgressPage::SetStatusLine(const QString& text) { statusLine_->setText(text); }

void ProgressPage::ShowStatus(UpgradeStatus status) {
    // Failed statuses leave the previous text in place, and an id of 0 clears the line.
    if (IsFailedStatus(status)) return;
    const int id = StatusPageTextId(status);
    // A catalogue text may end with a line break; the status is one line.
    status_->setText(id == 0 ? QString() : Catalogue(id).remove(QLatin1Char('\n')));
}

void ProgressPage::ResetProgress() {
    // pos_ is reset too, so a SyncBar that is already queued shows 0 instead of the old position.
    control_.pos_.store(0);
    progress_->setValue(0);
}

void ProgressPage::SetSetupChoice(bool retain, bool keepBackup) {
    retain_ = retain;
    keepBackup_ = keepBackup;
    // No retain gives the discard text whatever keepBackup says; retain with backup and retain
    // alone each get their own line. Any call replaces the constructor's text.
    if (!retain)
        setupLine_->setText(QStringLiteral("Discard the current settings."));
    else if (keepBackup)
        setupLine_->setText(QStringLiteral("Retain and backup the current settings."));
    else
        setupLine_->setText(QStringLiteral("Retain the current settings."));
}

int ProgressPage::DisplayedProgress() const { return progress_->value(); }
QString ProgressPage::AddressText() const { return address_->text(); }
QString ProgressPage::CurrentVersionText() const { return currentVersion_->text(); }
QString ProgressPage::NewVersionText() const { return newVersion_->text(); }
QString ProgressPage::StatusLineText() const { return statusLine_->text(); }
QString ProgressPage::StatusText() const { return status_->text(); }
QString ProgressPage::SetupLineText() const { return setupLine_->text(); }

}  // namespace quor
