#pragma once

#include <QDialog>
#include <memory>
#include <thread>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;

namespace quor {

class RecoverySession;
struct RecoveryOutcome;

// "The last firmware upgrade did not finish.": the cameras that an interrupted run left
// between Standby and a final status (address, model, serial, last status, settings file),
// and three choices. "&Restore settings" recovers each of them (RecoverySession) on a worker,
// one after the other, and shows each camera's result as it comes; the window never waits for
// a camera. "&Later" (or Escape) keeps the journal, to ask again at the next start; a recovery
// under way is stopped. "&Forget" closes the journal; the settings files stay where they are.
class RecoveryDialog : public QDialog {
    Q_OBJECT

  public:
    // How the dialog was left.
    enum Choice { Later = QDialog::Rejected, Done = QDialog::Accepted };

    RecoveryDialog(RecoverySession& session, QWidget* parent = nullptr);
    ~RecoveryDialog() override;

    QPushButton* RestoreButton() const { return restore_; }
    QPushButton* LaterButton() const { return later_; }
    QPushButton* ForgetButton() const { return forget_; }
    QTableWidget* Table() const { return table_; }
    QLabel* Summary() const { return summary_; }
    // True while the recovery runs on its worker.
    bool Recovering() const { return worker_.joinable(); }

    void OnRestore();
    void OnLater();
    void OnForget();

    // Looks for an interrupted run before the wizard opens and offers each one found in the
    // dialog, until none is left or the user says Later; journals that cannot be trusted are
    // told in a box (they have been set aside).
    static void OfferRecovery(QWidget* parent);

  private:
    void ShowOutcome(size_t index, const RecoveryOutcome& outcome);
    void RecoveryEnded();
    void StopWorker();

    RecoverySession& session_;
    QTableWidget* table_ = nullptr;
    QLabel* summary_ = nullptr;
    QPushButton* restore_ = nullptr;
    QPushButton* later_ = nullptr;
    QPushButton* forget_ = nullptr;
    std::thread worker_;
};

}  // namespace quor
