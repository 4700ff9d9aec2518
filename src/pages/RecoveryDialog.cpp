/*
 * Shows the cameras that an interrupted upgrade left unsettled, writes their saved settings back
 * on a worker thread, and at start-up offers each interrupted run in turn. The constructor fills
 * one table row per journal camera. OnRestore collects the unsettled indices and starts worker_,
 * which calls session_.Recover for each camera and posts every change to the table back to the
 * interface thread through queued invokeMethod calls. The worker ends by posting RecoveryEnded,
 * which joins it and then either closes the journal or enables the buttons again. StopWorker asks
 * the session to stop and joins the worker; it runs on reject and in the destructor, so the worker
 * is joined before the dialog goes away.
 */
#include "pages/RecoveryDialog.h"

#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "camera/UpgradeStatus.h"
#include "journal/RecoverySession.h"
#include "lists/BatchReport.h"
#include "resources/MessageCatalogue.h"

namespace quor {
namespace {

// The column order matches both the header labels and the per-row texts array, and kColumnCount
// sizes the table and that array alike.
enum Column { kAddress, kModel, kSerial, kLastStatus, kSettings, kResult, kColumnCount };

// Journals carry a camera's own bytes (its serial names its settings file): shown safe.
QString Text(const std::string& utf8) { return QString::fromStdString(PrintableText(utf8)); }

// Gives empty text when the journal recorded no status. Otherwise it gives the catalogue text for
// the status, or the numeric status code when StatusListTextId returns 0 for it.
QString StatusName(std::optional<UpgradeStatus> status) {
    if (!status) return QString();
    const int id = StatusListTextId(*status);
    return id ? QString::fromStdU16String(MessageCatalogue::Text(id, nullptr))
              : QString::number(StatusCode(*status));
}

// "2026-12-13T09:27:12Z" as "on 2026-12-13 at 09:27 UTC".
QString StartedText(const std::string& utc) {
    // Anything shorter than the 16 characters of "YYYY-MM-DDTHH:MM", or without 'T' at index 10,
    // is shown as it stands.
    if (utc.size() < 16 || utc[10] != 'T') return Text(utc);
    // Index 0..9 is the date and 11..15 the hours and minutes; the seconds and the trailing zone
    // letter are dropped.
    return QStringLiteral("on %1 at %2 UTC").arg(Text(utc.substr(0, 10)), Text(utc.substr(11, 5)));
}

}  // namespace

// The session is held by reference, so it must outlive the dialog; OfferRecovery declares it
// before the dialog for this reason.
RecoveryDialog::RecoveryDialog(RecoverySession& session, QWidget* parent)
    : QDialog(parent), session_(session) {
    setWindowTitle(QStringLiteral("Firmware upgrade"));
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("The last firmware upgrade did not finish."), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    const JournalContents& contents = session_.Contents();
    auto* detail = new QLabel(
        QStringLiteral("The upgrade started %1 stopped while these cameras were in progress. "
                       "A camera that was sent its new firmware runs on its factory settings "
                       "until its saved settings are written back.")
            .arg(StartedText(contents.started)),
        this);
    detail->setWordWrap(true);
    layout->addWidget(detail);

    const std::vector<JournalCamera>& cameras = session_.Cameras();
    // There is one row per journal camera, in the session's order, so table row i and session
    // index i name the same camera; OnRestore and ShowOutcome both rely on this.
    table_ = new QTableWidget(static_cast<int>(cameras.size()), kColumnCount, this);
    table_->setHorizontalHeaderLabels({QStringLiteral("Address"), QStringLiteral("Model"),
                                       QStringLiteral("Serial"), QStringLiteral("Last status"),
                                       QStringLiteral("Settings file"), QStringLiteral("Result")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    for (size_t i = 0; i < cameras.size(); ++i) {
        const JournalCamera& camera = cameras[i];
        const int row = static_cast<int>(i);
        // An empty settingsPath means the journal holds no saved settings file for that camera.
        const QString settings = camera.settingsPath.empty() ? QStringLiteral("(none saved)")
                                                             : Text(camera.settingsPath);
        // The Result cell starts empty. OnRestore and ShowOutcome fill it later.
        const QString texts[kColumnCount] = {
            Text(camera.AddressText()),    Text(camera.model), Text(camera.serial),
            StatusName(camera.lastStatus), settings,           QString()};
        for (int column = 0; column < kColumnCount; ++column) {
            auto* item = new QTableWidgetItem(texts[column]);
            // The tooltip repeats the full text because elision can hide part of it.
            item->setToolTip(texts[column]);
            table_->setItem(row, column, item);
        }
    }
    table_->setTextElideMode(Qt::ElideMiddle);
    table_->setWordWrap(false);
    table_->resizeColumnsToContents();
    // A settings path is long: its middle gives way (the whole path is its tooltip), so that
    // the result stays in sight.
    table_->setColumnWidth(kSettings, std::min(table_->columnWidth(kSettings), 260));
    table_->setColumnWidth(kResult, 280);
    table_->setMinimumWidth(860);
    layout->addWidget(table_);

    summary_ = new QLabel(this);
    summary_->setWordWrap(true);
    layout->addWidget(summary_);

    auto* buttons = new QHBoxLayout();
    restore_ = new QPushButton(QStringLiteral("&Restore settings"), this);
    later_ = new QPushButton(QStringLiteral("&Later"), this);
    forget_ = new QPushButton(QStringLiteral("&Forget"), this);
    // Restore is the default button, so Enter starts the recovery.
    restore_->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(restore_);
    buttons->addWidget(later_);
    buttons->addWidget(forget_);
    layout->addLayout(buttons);
    connect(restore_, &QPushButton::clicked, this, [this] { OnRestore(); });
    connect(later_, &QPushButton::clicked, this, [this] { OnLater(); });
    connect(forget_, &QPushButton::clicked, this, [this] { OnForget(); });
    // Escape, the window's close button and "&Later" all keep the journal.
    connect(this, &QDialog::rejected, this, [this] { StopWorker(); });
}

// The destructor also stops the worker, which covers the case where the dialog was left through
// done(Done) rather than reject.
RecoveryDialog::~RecoveryDialog() { StopWorker(); }

void RecoveryDialog::StopWorker() {
    // If no worker was started, or RecoveryEnded has already joined it, there is nothing to stop.
    if (!worker_.joinable()) return;
    // Every wait of the camera at work ends at once; the join is then quick.
    session_.Stop();
    worker_.join();
}

void RecoveryDialog::OnRestore() {
    // A second press while the worker runs is ignored, and so is a press after the journal has
    // been closed.
    if (worker_.joinable() || session_.Closed()) return;
    restore_->setEnabled(false);
    forget_->setEnabled(false);
    summary_->setText(QStringLiteral("Writing the saved settings back..."));
    // Only unsettled cameras are retried. Settled rows keep whatever their Result cell already
    // shows.
    std::vector<size_t> pending;
    for (size_t i = 0; i < session_.Cameras().size(); ++i) {
        if (session_.IsSettled(i)) continue;
        pending.push_back(i);
        table_->item(static_cast<int>(i), kResult)->setText(QStringLiteral("Waiting"));
    }
    // The worker gets its own copy of pending. It touches widgets only through queued calls that
    // run on the interface thread; only session_.Recover runs on the worker itself.
    worker_ = std::thread([this, pending] {
        for (size_t index : pending) {
            // "In progress" is posted before Recover blocks, so it shows while that camera is
            // being worked on.
            QMetaObject::invokeMethod(
                this,
                [this, index] {
                    table_->item(static_cast<int>(index), kResult)
                        ->setText(QStringLiteral("In progress"));
                },
                Qt::QueuedConnection);
            const RecoveryOutcome outcome = session_.Recover(index);
            // A Cancelled outcome ends the worker without posting its result or RecoveryEnded.
            // This happens after StopWorker, when the dialog is closing.
            if (outcome.result == RecoveryOutcome::Result::Cancelled) return;
            QMetaObject::invokeMethod(
                this, [this, index, outcome] { ShowOutcome(index, outcome); },
                Qt::QueuedConnection);
        }
        // Queued calls to the same object run in the order they were posted, so RecoveryEnded runs
        // after every outcome has been shown.
        QMetaObject::invokeMethod(
            this, [this] { RecoveryEnded(); }, Qt::QueuedConnection);
    });
}

void RecoveryDialog::ShowOutcome(size_t index, const RecoveryOutcome& outcome) {
    QTableWidgetItem* item = table_->item(static_cast<int>(index), kResult);
    // The cell shows "status: text", passed through PrintableText because the outcome text can
    // carry camera bytes.
    const QString text = Text(outcome.StatusText() + ": " + outcome.text);
    item->setText(text);
    item->setToolTip(text);
}

void RecoveryDialog::RecoveryEnded() {
    // By the time this runs, the worker has already posted its last call, so the join returns
    // quickly; joining also makes Recovering() false again.
    if (worker_.joinable()) worker_.join();
    // The journal closes only when every camera is settled. Later then becomes Close, and OnLater
    // reports Done.
    if (session_.CloseIfSettled()) {
        summary_->setText(
            QStringLiteral("Every camera is settled; the journal of this upgrade is closed."));
        later_->setText(QStringLiteral("&Close"));
        later_->setFocus();
        return;
    }
    summary_->setText(QStringLiteral(
        "Cameras that are not settled stay in the journal: \"&Restore settings\" tries them "
        "again now, \"&Later\" at the next start. Their settings files are kept."));
    // Enabling these again allows another attempt, or Forget, with the journal still open.
    restore_->setEnabled(true);
    forget_->setEnabled(true);
}

void RecoveryDialog::OnLater() {
    // A running recovery is stopped and joined before the dialog closes.
    StopWorker();
    // A closed journal leaves with Done; otherwise reject() leaves with Later, which makes
    // OfferRecovery stop asking.
    if (session_.Closed()) {
        done(Done);
    } else {
        reject();
    }
}

void RecoveryDialog::OnForget() {
    // Forget is refused while the worker runs; OnRestore has also disabled the button by then.
    if (worker_.joinable()) return;
    session_.Forget();
    done(Done);
}

void RecoveryDialog::OfferRecovery(QWidget* parent) {
    // first is true only on the first pass, so notices about journals that are not ours appear
    // once, not after each closed run.
    for (bool first = true;; first = false) {
        JournalScan scan;
        // FindInterruptedRun records problems in scan and returns the next run to offer, or null
        // when none is left.
        std::unique_ptr<InterruptedRun> run = FindInterruptedRun(scan);
        // A refused folder ends the whole offer after one warning, and no dialog is shown.
        if (!scan.folderRefused.empty()) {
            QMessageBox::warning(parent, QStringLiteral("Firmware upgrade"),
                                 Text(scan.folderRefused) + ".");
            return;
        }
        if (first && !scan.notOurs.empty()) {
            QString text;
            for (const std::string& foreign : scan.notOurs) text += Text(foreign) + ".\n";
            QMessageBox::warning(parent, QStringLiteral("Firmware upgrade"), text.trimmed());
        }
        if (!scan.setAside.empty()) {
            QString text = QStringLiteral(
                "An upgrade journal that cannot be trusted was set aside (renamed .bad):");
            for (const std::string& bad : scan.setAside) text += "\n" + Text(bad);
            QMessageBox::warning(parent, QStringLiteral("Firmware upgrade"), text);
        }
        // Set-aside journals are reported before this check, so they are shown even when no run
        // remains.
        if (!run) return;
        // The dialog is destroyed before the session (reverse declaration order), so its
        // destructor stops the worker while the session still exists.
        RecoverySession session(std::move(run), EmbeddedRecoveryFirmware());
        RecoveryDialog dialog(session, parent);
        // The loop stops when the user chose Later or the journal is still open. A closed journal
        // (restored or forgotten) leads to another scan for the next run.
        if (dialog.exec() == Later || !session.Closed()) return;
    }
}

}  // namespace quor
