#include "app/UpgradeWizard.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/ManualUpgradeDriver.h"
#include "app/WizardNextButton.h"
#include "controls/DisplayText.h"
#include "controls/ProgramIcon.h"
#include "controls/QtWindowHost.h"
#include "pages/AutoTargetPage.h"
#include "pages/BatchPage.h"
#include "pages/IpAddressEdit.h"
#include "pages/LicencePage.h"
#include "pages/ManualTargetPage.h"
#include "pages/ModePage.h"
#include "pages/PrecautionsPage.h"
#include "pages/ProgressPage.h"
#include "pages/ResultPage.h"
#include "platform/Clock.h"
#include "resources/MessageCatalogue.h"
#include "resources/MessageIds.h"

namespace quor {
namespace {

// The frame's size: 356 x 200 dialog units; the pages cover the area above the separator. Each
// run starts at this size, and the window never gets smaller.
constexpr int kFrameWidth = 534;
constexpr int kFrameHeight = 375;
constexpr int kPageHeight = 324;
// What the frame keeps below the pages: the separator and the buttons.
constexpr int kFootHeight = kFrameHeight - kPageHeight;

// The indicator's 12x12 picture: an amber warning dot, shown while the manual-mode camera runs
// its emergency firmware.
QPixmap IndicatorPicture() {
    QPixmap pm(12, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0x80, 0x50, 0x00));
    p.setBrush(QColor(0xff, 0xb0, 0x00));
    p.drawEllipse(QRectF(0.5, 0.5, 11, 11));
    p.setPen(QPen(Qt::black, 1.6));
    p.drawLine(QPointF(6, 2.8), QPointF(6, 7));
    p.drawPoint(QPointF(6, 9.2));
    return pm;
}

}  // namespace

UpgradeWizard::UpgradeWizard(QWidget* parent) : UpgradeWizard(parent, Options{}) {}

UpgradeWizard::UpgradeWizard(QWidget* parent, Options options)
    : QDialog(parent), options_(std::move(options)) {
    host_ = std::make_unique<QtWindowHost>(this);
    host_->SetTimerHandler([this](WindowTimer id) { OnTimer(id); });
    // The pages read the table of detected cameras from the start, run or not.
    discovery_ =
        std::make_unique<DiscoveryRun>(*host_, options_.discoveryHost, options_.discoveryPort);
    discovery_->SetFailureHandler(
        [this](const DiscoveryFailure& failure) { OnDiscoveryFailure(failure); });

    setObjectName(QStringLiteral("UpgradeWizard"));
    setWindowIcon(ProgramIcon());
    // The program's description is the title until the precautions page sets its own.
    setWindowTitle(QString::fromStdU16String(MessageCatalogue::FileDescription()));
    // A run whose waits are shortened for testing says so in its title, whichever page sets it.
    if (const std::optional<double> scale = Clock::ScaleFromEnvironment()) {
        const QString mark = QStringLiteral(" [QUOR_TIME_SCALE=%1: test timing]").arg(*scale);
        auto marked = [this, mark](const QString& title) {
            if (!title.endsWith(mark)) setWindowTitle(title + mark);
        };
        connect(this, &QWidget::windowTitleChanged, this, marked);
        marked(windowTitle());
    }

    BuildFrame();
    firmware_ = EmbeddedBatchFirmware(host_.get());
    RestoreCaptions();
    CreatePages();
    driver_ = std::make_unique<ManualUpgradeDriver>(*this);
    if (options_.startDiscovery) discovery_->Start(firmware_.modelNames);

    pageIndex_ = kPrecautions;
    ShowPage();
}

UpgradeWizard::~UpgradeWizard() {
    // Nothing may reach the wizard once it is being taken apart: no ticks, no posts, and no
    // worker left waiting for a box while its owner joins it.
    host_->Shutdown();
    StopDiscovery();
    if (driver_) {
        driver_->Discard();
        driver_.reset();
    }
}

void UpgradeWizard::BuildFrame() {
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setMinimumSize(kFrameWidth, kFrameHeight);
    resize(kFrameWidth, kFrameHeight);

    pageArea_ = new QWidget(this);
    pageArea_->setObjectName(QStringLiteral("pageArea"));
    pageArea_->setFixedHeight(kPageHeight);
    // The pages follow the area's size (see eventFilter).
    pageArea_->installEventFilter(this);

    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);

    indicator_ = new QLabel(this);
    indicator_->setObjectName(QStringLiteral("indicator"));
    indicator_->setPixmap(IndicatorPicture());
    indicator_->setFixedSize(12, 12);
    indicator_->hide();

    back_ = new QPushButton(this);
    back_->setObjectName(QStringLiteral("back"));
    next_ = new WizardNextButton(
        *host_, [this] { OnHiddenModeCommand(); }, this);
    next_->setObjectName(QStringLiteral("next"));
    next_->setDefault(true);
    cancel_ = new QPushButton(this);
    cancel_->setObjectName(QStringLiteral("cancel"));
    for (QPushButton* button : {back_, static_cast<QPushButton*>(next_), cancel_}) {
        button->setMinimumWidth(88);
        button->setAutoDefault(false);
    }
    next_->setDefault(true);
    connect(back_, &QPushButton::clicked, this, &UpgradeWizard::OnBack);
    connect(next_, &QPushButton::clicked, this, &UpgradeWizard::OnNext);
    connect(cancel_, &QPushButton::clicked, this, &UpgradeWizard::OnCancel);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 0, 12, 0);
    buttons->addWidget(indicator_, 0, Qt::AlignBottom | Qt::AlignLeft);
    buttons->addStretch(1);
    buttons->addWidget(back_);
    buttons->addWidget(next_);
    buttons->addSpacing(12);
    buttons->addWidget(cancel_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->setSpacing(8);
    layout->addWidget(pageArea_);
    layout->addWidget(separator);
    layout->addStretch(1);
    layout->addLayout(buttons);
}

void UpgradeWizard::CreatePages() {
    const std::vector<std::string>& models = firmware_.modelNames;
    const QString model = models.empty() ? QString() : QString::fromStdString(models.front());
    const QString label = QString::fromStdString(firmware_.versionLabel);

    auto place = [this](QWidget* page) {
        page->setParent(pageArea_);
        page->setGeometry(0, 0, kFrameWidth, kPageHeight);
        page->hide();
    };
    precautions_ = new PrecautionsPage(this, host_.get(), model, label);
    place(precautions_);
    licence_ = new LicencePage(this, host_.get(), next_);
    place(licence_);
    mode_ = new ModePage(this, host_.get());
    place(mode_);
    manual_ = new ManualTargetPage(this);
    manual_->SetHost(host_.get());
    place(manual_);
    progress_ = new ProgressPage(this);
    place(progress_);
    result_ = new ResultPage(this);
    place(result_);
    autoTarget_ = new AutoTargetPage(this, models);
    autoTarget_->SetFrameStateHandler([this](FrameState state) { SetFrameState(state); });
    place(autoTarget_);
    batch_ = new BatchPage(this, firmware_);
    batch_->SetFrameStateHandler([this](FrameState state) { SetFrameState(state); });
    place(batch_);
    batch_->SetTargetList(&autoTarget_->CameraList());
    connect(batch_, &BatchPage::batchCount, this, &UpgradeWizard::ShowBatchCount);
}

void UpgradeWizard::ShowBatchCount(int proceeded, int total, bool running) {
    if (running) {
        if (titleWithoutCount_.isNull()) titleWithoutCount_ = windowTitle();
        setWindowTitle(
            QStringLiteral("%1/%2 - %3").arg(proceeded).arg(total).arg(titleWithoutCount_));
    } else if (!titleWithoutCount_.isNull()) {
        setWindowTitle(titleWithoutCount_);
        titleWithoutCount_ = QString();
    }
}

void UpgradeWizard::resizeEvent(QResizeEvent* event) {
    // The foot keeps its height; the pages take the rest, exactly as at the frame's own size.
    if (pageArea_) pageArea_->setFixedHeight(std::max(kPageHeight, height() - kFootHeight));
    QDialog::resizeEvent(event);
}

bool UpgradeWizard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pageArea_ && event->type() == QEvent::Resize) {
        for (QWidget* page : pageArea_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            page->setGeometry(pageArea_->rect());
    }
    return QDialog::eventFilter(watched, event);
}

void UpgradeWizard::OnDiscoveryFailure(const DiscoveryFailure& failure) {
    // A wizard already closing has stopped discovery itself.
    if (ended_) return;
    if (failure.networkNg)
        host_->MessageBox({u"Network NG", u"Information", BoxButtons::Ok, BoxIcon::Stop});
    ended_ = true;
    host_->Shutdown();
    StopDiscovery();
    driver_->Discard();
    std::fflush(stdout);
    if (options_.endProgram) {
        options_.endProgram(failure.exitCode);
        return;
    }
    // Every thread of the wizard has been stopped: the process ends with the failure's code.
    std::_Exit(failure.exitCode);
}

WindowHost& UpgradeWizard::Host() { return *host_; }

QPushButton* UpgradeWizard::NextButton() const { return next_; }

QString UpgradeWizard::Text(int id) { return DisplayText(id, host_.get()); }

bool UpgradeWizard::ManualRestoring() const { return driver_->Restoring(); }

void UpgradeWizard::OnTimer(WindowTimer id) {
    // Discovery's ticks are its own, also while a manual upgrade runs: the second enquiry and
    // the stop come on time whatever the user does meanwhile.
    // The camera's own waits keep their time on its client's threads.
    discovery_->OnTimer(id);
}

void UpgradeWizard::OnHiddenModeCommand() {
    if (ended_ || pageIndex_ != kPrecautions) return;
    host_->MessageBox(
        {u"I become 'Velmarin' mode.\r\nThis mode would be released from using IP "
         u"address strictly.",
         MessageCatalogue::FileDescription(), BoxButtons::Ok});
    hiddenMode_ = true;
}

void UpgradeWizard::SetFrameState(FrameState state) {
    // Once the batch is over, only a retry of its failed cameras runs it again.
    if (finished_ && state != FrameState::BatchRunning) return;
    switch (state) {
        case FrameState::NextDisabled:
            next_->setText(Text(msg::kNextButton));
            next_->setEnabled(false);
            break;
        case FrameState::NextEnabled:
            next_->setText(Text(msg::kNextButton));
            next_->setEnabled(true);
            break;
        case FrameState::UpgradeOffered:
            next_->setText(Text(msg::kUpgradeButton));
            next_->setEnabled(true);
            break;
        case FrameState::BatchRunning:
            next_->setText(Text(msg::kAbortButton));
            next_->setEnabled(true);
            back_->setEnabled(false);
            cancel_->setText(Text(msg::kCancelButton));
            cancel_->setEnabled(false);
            finished_ = false;
            pageIndex_ = kBatchRunning;
            closeEnabled_ = false;
            abortArmed_ = true;
            break;
        case FrameState::BatchOver: {
            // The keyboard moves on to "&Finish", so that Enter ends the wizard.
            const bool nextHadFocus = next_->hasFocus();
            next_->setEnabled(false);
            cancel_->setText(Text(msg::kBatchFinishButton));
            cancel_->setEnabled(true);
            if (nextHadFocus || !QApplication::focusWidget())
                cancel_->setFocus(Qt::OtherFocusReason);
            closeEnabled_ = true;
            finished_ = true;
            confirmOnCancel_ = false;
            break;
        }
        case FrameState::OnlyCancel:
            next_->setEnabled(false);
            back_->setEnabled(false);
            cancel_->setEnabled(true);
            confirmOnCancel_ = false;
            break;
        case FrameState::EntriesOffered:
            RestoreCaptions();
            next_->setEnabled(true);
            back_->setEnabled(true);
            cancel_->setEnabled(true);
            next_->setFocus(Qt::OtherFocusReason);
            closeEnabled_ = true;
            break;
        case FrameState::ManualResult:
            back_->setText(Text(msg::kRetryButton));
            back_->setEnabled(true);
            next_->setEnabled(false);
            cancel_->setText(Text(msg::kFinishButton));
            cancel_->setEnabled(true);
            closeEnabled_ = true;
            confirmOnCancel_ = false;
            break;
    }
}

QWidget* UpgradeWizard::PageAt(int index) const {
    switch (index) {
        case kPrecautions:
            return precautions_;
        case kLicence:
            return licence_;
        case kMode:
            return mode_;
        case kManualTarget:
            return manual_;
        case kConfirm:
        case kUpgrade:
            return progress_;
        case kResult:
            return result_;
        case kAutoTarget:
            return autoTarget_;
        case kBatch:
        case kBatchRunning:
            return batch_;
        default:
            return nullptr;
    }
}

void UpgradeWizard::ShowPage() {
    QWidget* page = PageAt(pageIndex_);
    if (!page) return;
    // Hiding a page that holds the focus hands it to whatever comes next in the tab order,
    // which is the Back button; Enter there would go back. Note it, to put the keyboard where
    // the user goes on once the new page is up.
    QWidget* focus = QApplication::focusWidget();
    const bool focusLeavesWithPage = !focus || (current_ && current_->isAncestorOf(focus));
    if (current_ && current_ != page) current_->hide();
    current_ = page;
    current_->show();

    switch (pageIndex_) {
        case kPrecautions:
            back_->setEnabled(false);
            next_->setEnabled(true);
            break;
        case kLicence:
            back_->setEnabled(true);
            next_->setEnabled(licence_->IsAgreed());
            break;
        case kMode:
            mode_->Refresh();
            break;
        case kManualTarget:
            manual_->SetDiscoveryState(&discovery_->State());
            next_->setText(Text(msg::kNextButton));
            back_->setEnabled(true);
            next_->setEnabled(true);
            cancel_->setEnabled(true);
            closeEnabled_ = true;
            manual_->AddressEdit()->setFocus(Qt::OtherFocusReason);
            break;
        case kConfirm:
            driver_->OnShowConfirm();
            break;
        case kUpgrade:
            back_->setEnabled(false);
            next_->setEnabled(false);
            cancel_->setEnabled(false);
            closeEnabled_ = false;
            driver_->OnShowUpgrade();
            break;
        case kResult:
            driver_->OnShowResult();
            break;
        case kAutoTarget:
            // The page runs its show procedure once it has what it needs to decide.
            autoTarget_->SetDiscoveryState(&discovery_->State(), hiddenMode_);
            autoTarget_->OnShown();
            break;
        case kBatch:
            // Built from the current targets unless it already is (after Upgrade).
            batch_->OnShown();
            break;
        default:
            break;
    }
    // A page that took the focus itself keeps it; otherwise the button that goes on gets it.
    if (focusLeavesWithPage && !current_->isAncestorOf(QApplication::focusWidget())) {
        if (next_->isEnabled())
            next_->setFocus(Qt::OtherFocusReason);
        else if (cancel_->isEnabled())
            cancel_->setFocus(Qt::OtherFocusReason);
    }
}

void UpgradeWizard::OnNext() {
    if (ended_ || !next_->isEnabled()) return;
    if (abortArmed_) {
        next_->setEnabled(false);
        batch_->RequestAbort();
        return;
    }
    if (finished_) {
        EndWizard(QDialog::Accepted);
        return;
    }
    switch (pageIndex_) {
        case kMode:
            if (mode_->IsManual()) {
                pageIndex_ = kManualTarget;
            } else {
                pageIndex_ = kAutoTarget;
                // The automatic page enables Next as cameras are chosen.
                if (discovery_->State().stopRequest.load() == 0) next_->setEnabled(false);
            }
            confirmOnCancel_ = true;
            break;
        case kManualTarget:
            if (hiddenMode_ && !manual_->CheckDuplicateAddress()) {
                SetFrameState(FrameState::OnlyCancel);
                return;
            }
            if (!driver_->OnNextFromTarget()) return;
            pageIndex_ = kConfirm;
            break;
        case kConfirm:
            if (!driver_->OnNextFromConfirm()) return;
            pageIndex_ = kUpgrade;
            break;
        case kAutoTarget:
            batch_->ResetPrepared();
            pageIndex_ = kBatch;
            break;
        case kBatch:
            batch_->RequestStart();
            break;
        default:
            ++pageIndex_;
            break;
    }
    ShowPage();
}

void UpgradeWizard::RestoreCaptions() {
    next_->setText(Text(msg::kNextButton));
    back_->setText(Text(msg::kBackButton));
    cancel_->setText(Text(msg::kCancelButton));
}

void UpgradeWizard::OnBack() {
    if (ended_ || !back_->isEnabled()) return;
    switch (pageIndex_) {
        case kPrecautions:
            return;
        case kManualTarget:
            pageIndex_ = kMode;
            break;
        case kResult:
            RestoreCaptions();
            next_->setEnabled(true);
            back_->setEnabled(true);
            cancel_->setEnabled(true);
            confirmOnCancel_ = true;
            pageIndex_ = kManualTarget;
            break;
        case kAutoTarget:
            next_->setText(Text(msg::kNextButton));
            next_->setEnabled(true);
            pageIndex_ = kMode;
            break;
        case kBatch:
        case kBatchRunning:
            RestoreCaptions();
            finished_ = false;
            abortArmed_ = false;
            pageIndex_ = kAutoTarget;
            break;
        default:
            --pageIndex_;
            break;
    }
    ShowPage();
}

void UpgradeWizard::OnCancel() {
    if (ended_) return;
    // "Proceed to the firmware upgrade?" is up: it is answered first. A quit question over it
    // could close the wizard after its answer had started the batch, cancelling cameras that
    // were already restarted.
    if (batch_->ConfirmAsking()) return;
    // A confirmation still due is withdrawn first, as leaving the page does, so that it never
    // comes up behind the quit question and no batch starts while the wizard closes.
    batch_->WithdrawConfirmation();
    if (confirmOnCancel_) {
        const BoxAnswer answer =
            host_->MessageBox({MessageCatalogue::Text(msg::kQuitQuestion, host_.get()),
                               MessageCatalogue::Text(msg::kInformationCaption, host_.get()),
                               BoxButtons::YesNo, BoxIcon::Question});
        if (answer != BoxAnswer::Yes) return;
    }
    EndWizard(QDialog::Rejected);
}

void UpgradeWizard::OnEnter() {
    if (back_->hasFocus())
        OnBack();
    else if (cancel_->hasFocus())
        OnCancel();
    else
        OnNext();
}

void UpgradeWizard::EndWizard(int result) {
    ended_ = true;
    StopDiscovery();
    driver_->Discard();
    done(result);
}

void UpgradeWizard::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
                OnEnter();
                return;
            }
            break;
        case Qt::Key_Escape:
            // Escape is Cancel, and does nothing while Cancel is disabled (during an upgrade).
            if (cancel_->isEnabled()) OnCancel();
            return;
        default:
            break;
    }
    QDialog::keyPressEvent(event);
}

void UpgradeWizard::closeEvent(QCloseEvent* event) {
    if (ended_) {
        event->accept();
        return;
    }
    // The window's Close is greyed while an upgrade runs.
    if (!closeEnabled_) {
        event->ignore();
        return;
    }
    OnCancel();
    if (ended_)
        event->accept();
    else
        event->ignore();
}

void UpgradeWizard::SetIndicatorVisible(bool visible) { indicator_->setVisible(visible); }

bool UpgradeWizard::IndicatorVisible() const { return !indicator_->isHidden(); }

}  // namespace quor
