#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

#include "lists/BatchScheduler.h"
#include "pages/FrameState.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace quor {

class BatchListModel;
class CameraListView;
class DetectedCameraList;
class FileChooser;
class HostShell;
class QtWindowHost;
class UpgradeLogDialog;

// Batch progress page (wizard indices 8 and 9): the cameras chosen on the target page, each
// with its progress and status, the Retain/Backup choice, and the "Proceeded:" count. Upgrade
// asks for confirmation and starts the batch, two cameras at a time; Abort stops further
// starts; once the batch is over (at once for an empty list) the wizard offers Finish and the
// upgrade log is shown. The batch itself is the core's BatchScheduler, which this page drives
// with its timers and listens to: the count follows the cameras that leave the queue.
//
// A batch that ran asks for the window's attention when it ends, with a desktop notification
// of how many cameras completed. Once it is over, "Re&try failed cameras" runs again the rows
// that failed or were not started, with the same settings choice and after the same
// confirmation; completed rows keep their result, and the log keeps both passes.
class BatchPage : public QWidget, private CameraListListener {
    Q_OBJECT

  public:
    // The short delay between Upgrade and its confirmation (one tick).
    static constexpr int64_t kConfirmDelayMs = 100;

    BatchPage(QWidget* parent, BatchFirmware firmware);
    ~BatchPage() override;

    // The wizard's SetFrameState: Upgrade offered, the batch running, the batch over.
    void SetFrameStateHandler(std::function<void(FrameState)> handler) {
        setFrameState_ = std::move(handler);
    }
    // Services the page reaches outside the window (the beep, where to save the log); tests
    // give their own.
    void SetServices(HostShell* shell, FileChooser* files);

    // Makes the page rebuild its list from the target page the next time it is shown.
    void ResetPrepared() { prepared_ = false; }
    bool Prepared() const { return prepared_; }
    // The automatic target page's list, whose checked rows are the batch.
    void SetTargetList(const DetectedCameraList* list) { targets_ = list; }
    const DetectedCameraList* TargetList() const { return targets_; }

    // The wizard shows the page: the list is built unless it already is.
    void OnShown();
    // The wizard's Next while it reads "&Upgrade": the choice is taken, then confirmed.
    void RequestStart();
    // The wizard's Next while it reads "&Abort" (only while the page is shown).
    void RequestAbort();
    // "Re&try failed cameras": once the batch is over, the rows that did not complete are run
    // again after the confirmation.
    void RequestRetry();

    BatchScheduler& Scheduler() { return *scheduler_; }
    QtWindowHost& Host() { return *host_; }
    CameraListView* View() const { return view_; }
    QCheckBox* RetainCheck() const { return retain_; }
    QCheckBox* BackupCheck() const { return backup_; }
    QLabel* ProceededLabel() const { return proceeded_; }
    QLabel* CounterLabel() const { return counter_; }
    QPushButton* RetryButton() const { return retry_; }
    // True between Upgrade and its confirmation.
    bool ConfirmPending() const { return confirmPending_; }
    // True while "Proceed to the firmware upgrade?" is being asked.
    bool ConfirmAsking() const { return confirmAsking_; }
    // Withdraws a confirmation that is due and not yet asked, as if it had been cancelled: the
    // choices open again and nothing starts. Nothing when none is due.
    void WithdrawConfirmation();

  signals:
    // The upgrade log is about to be shown (tests drive it from here).
    void logOpening(UpgradeLogDialog* dialog);
    // The count of cameras proceeded changed, out of `total`; `running` while a batch runs
    // (the wizard shows the count in its title then).
    void batchCount(int proceeded, int total, bool running);

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    // CameraListListener: the scheduler's rows leave the queue, and its batch ends.
    void RowFinished(int row, const BatchOutcome& outcome) override;
    void BatchOver() override;

    void Build();
    void OnTimer(WindowTimer id);
    // Offers Finish and shows the log, once the scheduler's tick (or the build of an empty
    // list) that ended the batch has returned.
    void EndBatchSoon();
    void EndBatch();
    void OnConfirm();
    void OnRetainToggled(bool retain);
    // A question that was not answered with OK: the choices open again (or, for a retry, its
    // button).
    void ReopenChoices();
    void EnableChoices();
    void TellBatchEnd();
    void ShowCounter(int proceeded);
    void ShowLog();
    void SetState(FrameState state);

    std::function<void(FrameState)> setFrameState_;
    HostShell* shell_ = nullptr;
    FileChooser* files_ = nullptr;
    const DetectedCameraList* targets_ = nullptr;

    std::unique_ptr<QtWindowHost> host_;
    std::unique_ptr<BatchScheduler> scheduler_;
    BatchListModel* model_ = nullptr;
    CameraListView* view_ = nullptr;
    QCheckBox* retain_ = nullptr;
    QCheckBox* backup_ = nullptr;
    QLabel* proceeded_ = nullptr;
    QLabel* counter_ = nullptr;
    QPushButton* retry_ = nullptr;

    bool prepared_ = false;
    bool started_ = false;   // the batch of this list has run (its end is worth a word)
    bool retrying_ = false;  // the confirmation asked for is a retry's
    bool confirmPending_ = false;
    bool confirmAsking_ = false;
    bool endPending_ = false;

    // Services the page makes for itself unless it is given others.
    std::unique_ptr<HostShell> ownShell_;
    std::unique_ptr<FileChooser> ownFiles_;
};

}  // namespace quor
