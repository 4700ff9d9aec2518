/*
 * Runs a firmware upgrade batch for a wizard page by owning a BatchScheduler, feeding it the
 * window host's timers and listening to it for finished rows and the batch's end. OnShown builds
 * the batch once from the checked targets. RequestStart or RequestRetry then arms a short
 * BatchConfirm timer, and OnConfirm asks the question and either starts the scheduler or reopens
 * the choices. RowFinished keeps the counter current, and BatchOver queues EndBatch, which offers
 * Finish, may notify the desktop, shows the retry button when needed and opens the log. The flags
 * prepared_, confirmPending_, retrying_, started_ and endPending_ keep these steps in order across
 * hides, cancels and repeated clicks.
 */
#include "pages/BatchPage.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/BatchListDelegate.h"
#include "controls/BatchListModel.h"
#include "controls/CameraListView.h"
#include "controls/DisplayText.h"
#include "controls/QtFileChooser.h"
#include "controls/QtShell.h"
#include "controls/QtWindowHost.h"
#include "controls/UpgradeLogDialog.h"
#include "lists/DetectedCameraList.h"
#include "resources/MessageIds.h"
#include "resources/TextCodec.h"

namespace quor {
namespace {

// For example, Cameras(1) gives "1 camera", and Cameras(0) or Cameras(3) gives the plural.
std::u16string Cameras(int n) {
    return Utf8ToUtf16(std::to_string(n)) + (n == 1 ? u" camera" : u" cameras");
}

}  // namespace

BatchPage::BatchPage(QWidget* parent, BatchFirmware firmware) : QWidget(parent) {
    host_ = std::make_unique<QtWindowHost>(this);
    // The timer handler is in place before the scheduler is made, because the scheduler sets its
    // timers through this host; OnTimer passes every id except BatchConfirm on to it.
    host_->SetTimerHandler([this](WindowTimer id) { OnTimer(id); });
    scheduler_ = std::make_unique<BatchScheduler>(host_.get(), std::move(firmware));
    scheduler_->AddListener(this);

    // These are the defaults. SetServices may point shell_ and files_ elsewhere, while these
    // objects stay owned and alive.
    ownShell_ = std::make_unique<QtShell>(this);
    ownFiles_ = std::make_unique<QtFileChooser>(this);
    shell_ = ownShell_.get();
    files_ = ownFiles_.get();

    model_ = new BatchListModel(*scheduler_, shell_, this);
    view_ = new CameraListView(this);
    view_->setObjectName(QStringLiteral("batchList"));
    view_->setItemDelegate(new BatchListDelegate(view_));
    view_->SetListModel(model_, false);

    retain_ = new QCheckBox(QStringLiteral("&Retain the current settings"), this);
    retain_->setObjectName(QStringLiteral("retain"));
    retain_->setChecked(true);
    backup_ = new QCheckBox(QStringLiteral("Backup the current &settings"), this);
    backup_->setObjectName(QStringLiteral("backup"));
    backup_->setChecked(false);
    // Only Retain is wired here; Backup's enabled and checked state follows it through
    // OnRetainToggled and EnableChoices.
    connect(retain_, &QCheckBox::toggled, this, &BatchPage::OnRetainToggled);

    proceeded_ = new QLabel(QStringLiteral("Proceeded:"), this);
    counter_ = new QLabel(this);
    counter_->setObjectName(QStringLiteral("counter"));
    counter_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The minimum width fits "256/256", so counts up to that size do not make the label grow while
    // a batch runs.
    counter_->setMinimumWidth(counter_->fontMetrics().horizontalAdvance(QStringLiteral("256/256")));

    retry_ = new QPushButton(QStringLiteral("Re&try failed cameras"), this);
    retry_->setObjectName(QStringLiteral("retry"));
    retry_->setToolTip(QStringLiteral(
        "Upgrade again the cameras that failed or were not started; completed cameras are left "
        "as they are"));
    retry_->setAutoDefault(false);
    // The button stays hidden until EndBatch finds rows that did not complete.
    retry_->hide();
    connect(retry_, &QPushButton::clicked, this, &BatchPage::RequestRetry);

    auto* choices = new QVBoxLayout;
    choices->setSpacing(4);
    choices->addWidget(retain_);
    choices->addWidget(backup_);
    auto* bottom = new QHBoxLayout;
    bottom->addLayout(choices);
    bottom->addStretch(1);
    bottom->addWidget(retry_, 0, Qt::AlignBottom);
    bottom->addSpacing(8);
    bottom->addWidget(proceeded_, 0, Qt::AlignBottom);
    bottom->addWidget(counter_, 0, Qt::AlignBottom);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 8);
    layout->setSpacing(8);
    layout->addWidget(view_, 1);
    layout->addLayout(bottom);
}

BatchPage::~BatchPage() {
    // No tick may reach the batch while it goes; its cameras are cancelled with it, and the view
    // and model let go of it first.
    host_->Shutdown();
    scheduler_->RemoveListener(this);
    // View and model are Qt children that QWidget's destructor would delete only after scheduler_
    // had already been destroyed as a member, so they are deleted here first.
    delete view_;
    view_ = nullptr;
    delete model_;
    model_ = nullptr;
    scheduler_.reset();
}

void BatchPage::SetServices(HostShell* shell, FileChooser* files) {
    shell_ = shell;
    files_ = files;
    // The model holds its own shell pointer, so it must be told about the new shell too.
    model_->SetShell(shell);
}

void BatchPage::SetState(FrameState state) {
    if (setFrameState_) setFrameState_(state);
}

void BatchPage::OnShown() {
    // The list is built once per preparation; ResetPrepared makes the next show rebuild it.
    if (!prepared_) Build();
}

void BatchPage::Build() {
    prepared_ = true;
    // A batch about to end belongs to the list that goes now.
    endPending_ = false;
    started_ = false;
    retrying_ = false;
    retry_->hide();
    // Without a target list the batch is empty, and the check below ends it at once.
    scheduler_->Build(targets_ ? CheckedTargets(*targets_) : std::vector<CameraTarget>{});
    EnableChoices();
    SetState(FrameState::UpgradeOffered);
    ShowCounter(scheduler_->ProceededCount());
    // An empty list is a batch that is over as soon as it is there.
    if (scheduler_->RowCount() == 0) EndBatchSoon();
}

void BatchPage::EnableChoices() {
    retain_->setEnabled(true);
    // Backup is offered only while Retain is checked.
    backup_->setEnabled(retain_->isChecked());
}

void BatchPage::OnRetainToggled(bool retain) {
    // Keeping a backup means nothing without saving the settings.
    if (!retain) backup_->setChecked(false);
    backup_->setEnabled(retain && retain_->isEnabled());
}

void BatchPage::RequestStart() {
    // Ignored before Build, while a question is pending or while a batch runs, so repeated Next
    // presses arm only one timer.
    if (!prepared_ || confirmPending_ || scheduler_->IsRunning()) return;
    // The settings are taken at request time, and both boxes are locked until the question is
    // answered.
    scheduler_->SetSettingsChoice(
        {.retain = retain_->isChecked(), .keepBackup = backup_->isChecked()});
    retain_->setEnabled(false);
    backup_->setEnabled(false);
    confirmPending_ = true;
    host_->SetTimer(WindowTimer::BatchConfirm, kConfirmDelayMs);
}

void BatchPage::RequestRetry() {
    // A retry also needs at least one unfinished row; otherwise there is nothing to run again.
    if (!prepared_ || confirmPending_ || scheduler_->IsRunning() ||
        scheduler_->UnfinishedCount() == 0)
        return;
    // The choice of the batch stands (its boxes stay as they were, disabled); only the
    // question comes again.
    retrying_ = true;
    retry_->setEnabled(false);
    confirmPending_ = true;
    host_->SetTimer(WindowTimer::BatchConfirm, kConfirmDelayMs);
}

void BatchPage::RequestAbort() {
    if (isVisible() && scheduler_->IsRunning()) scheduler_->RequestAbort();
}

void BatchPage::OnTimer(WindowTimer id) {
    if (id == WindowTimer::BatchConfirm) {
        OnConfirm();
    } else {
        scheduler_->OnTimer(id);
    }
}

void BatchPage::OnConfirm() {
    // Killing the timer first makes the question come once per request, even though the timer
    // would repeat.
    host_->KillTimer(WindowTimer::BatchConfirm);
    // Returns when the confirmation was withdrawn before this tick.
    if (!confirmPending_) return;
    confirmPending_ = false;
    // The wizard asks no other question while this one is up (see UpgradeWizard::OnCancel).
    confirmAsking_ = true;
    const BoxAnswer answer =
        host_->MessageBox({MessageCatalogue::Text(msg::kProceedQuestion, host_.get()),
                           MessageCatalogue::Text(msg::kInformationCaption, host_.get()),
                           BoxButtons::OkCancel, BoxIcon::Question});
    confirmAsking_ = false;
    // Only a page still on screen starts a batch: one left meanwhile has nothing to abort it.
    if (answer == BoxAnswer::Ok && isVisible()) {
        if (retrying_) {
            retrying_ = false;
            retry_->hide();
            // Requeue puts the unfinished rows back, and the batch's stored settings are applied
            // again, so the retry runs with the first pass's choice.
            scheduler_->Requeue();
            scheduler_->SetSettingsChoice(scheduler_->Settings());
        }
        // The frame switches to running before Start, and started_ marks that this list's end is
        // worth a notification.
        SetState(FrameState::BatchRunning);
        started_ = true;
        scheduler_->Start();
        // The counter's signal now carries running as true, so the wizard can show the count in
        // its title.
        ShowCounter(scheduler_->ProceededCount());
        return;
    }
    ReopenChoices();
}

void BatchPage::ReopenChoices() {
    // A retry's settings boxes stay disabled; only its button comes back.
    if (retrying_) {
        retrying_ = false;
        retry_->setEnabled(true);
        return;
    }
    EnableChoices();
}

void BatchPage::WithdrawConfirmation() {
    if (!confirmPending_) return;
    host_->KillTimer(WindowTimer::BatchConfirm);
    confirmPending_ = false;
    ReopenChoices();
}

void BatchPage::hideEvent(QHideEvent* event) {
    // A spontaneous hide, such as minimising the window, keeps the question pending; only a hide
    // made by the program withdraws it.
    if (!event->spontaneous()) {
        // Leaving the page withdraws a pending question, as Cancel would.
        WithdrawConfirmation();
    }
    QWidget::hideEvent(event);
}

void BatchPage::ShowCounter(int proceeded) {
    const int total = scheduler_->RowCount();
    // For example, 3 cameras proceeded out of 10 shows "3/10".
    counter_->setText(QStringLiteral("%1/%2").arg(proceeded).arg(total));
    emit batchCount(proceeded, total, scheduler_->IsRunning());
}

void BatchPage::RowFinished(int, const BatchOutcome&) { ShowCounter(scheduler_->ProceededCount()); }

void BatchPage::BatchOver() { EndBatchSoon(); }

void BatchPage::EndBatchSoon() {
    // The log is a modal dialog: it is not opened inside the scheduler's tick or the build.
    endPending_ = true;
    // The call runs after the current call returns. Build clears endPending_, so a call queued for
    // a list that was replaced does nothing.
    QMetaObject::invokeMethod(
        this, [this] { EndBatch(); }, Qt::QueuedConnection);
}

void BatchPage::EndBatch() {
    // If Build for an empty list runs while an earlier end is still queued, two calls end up
    // queued; the first one runs and clears the flag, and the second returns here.
    if (!endPending_) return;
    endPending_ = false;
    ShowCounter(scheduler_->ProceededCount());
    SetState(FrameState::BatchOver);
    // A batch that never started, such as an empty list, ends with no notification.
    if (started_) TellBatchEnd();
    retry_->setEnabled(true);
    retry_->setVisible(scheduler_->UnfinishedCount() > 0);
    ShowLog();
}

void BatchPage::TellBatchEnd() {
    // A batch of many cameras runs for hours: the user, gone meanwhile, is told it ended.
    if (!shell_) return;
    int completed = 0;
    // Rows without an outcome count as not completed. For example, 10 rows with 7 completed gives
    // "7 cameras completed, 3 did not."
    for (int row = 0; row < scheduler_->RowCount(); ++row) {
        const auto& outcome = scheduler_->Outcome(row);
        if (outcome && outcome->kind == BatchOutcome::Kind::Completed) ++completed;
    }
    const int others = scheduler_->RowCount() - completed;
    shell_->Flash();
    shell_->Notify(
        u"Firmware upgrade finished",
        Cameras(completed) + u" completed, " + Utf8ToUtf16(std::to_string(others)) + u" did not.");
}

void BatchPage::ShowLog() {
    // The dialog lives on the stack, and exec blocks until it closes. logOpening fires first, so
    // connected slots can drive the dialog.
    UpgradeLogDialog dialog(this, *scheduler_, files_);
    emit logOpening(&dialog);
    dialog.exec();
}

}  // namespace quor
