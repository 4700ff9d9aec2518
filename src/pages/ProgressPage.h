#pragma once

#include <QWidget>
#include <atomic>

#include "camera/ProgressControl.h"
#include "camera/UpgradeStatus.h"

class QLineEdit;
class QProgressBar;

namespace quor {

// Single-camera progress page: the confirmation before the upgrade (wizard index 4) and,
// unchanged, the page shown while the upgrade runs (index 5).
class ProgressPage : public QWidget {
    Q_OBJECT
  public:
    explicit ProgressPage(QWidget* parent);
    ~ProgressPage() override;

    void SetAddressText(const QString& text);
    void SetCurrentVersion(const QString& text);
    void SetNewVersion(const QString& text);
    void SetStatusLine(const QString& text);
    // Shows the text of a status from Standby to Completed (none for Standby); an error leaves
    // the text as it is.
    void ShowStatus(UpgradeStatus status);
    void ResetProgress();
    void SetSetupChoice(bool retain, bool keepBackup);

    // The bar (range 0..10000) as the camera client and the driver move it, from any thread;
    // the bar on screen follows on the interface thread.
    ProgressControl& Progress() { return control_; }
    int ProgressValue() const { return control_.GetPos(); }
    // Position of the bar on screen (interface thread).
    int DisplayedProgress() const;
    bool RetainChosen() const { return retain_; }
    bool KeepBackup() const { return keepBackup_; }

    QString AddressText() const;
    QString CurrentVersionText() const;
    QString NewVersionText() const;
    QString StatusLineText() const;
    QString StatusText() const;
    QString SetupLineText() const;

  private:
    // Keeps the position and brings the bar up to date on the interface thread, one queued
    // update at a time however often the position changes.
    class BarControl : public ProgressControl {
      public:
        explicit BarControl(ProgressPage& page) : page_(page) {}
        int GetPos() const override { return pos_.load(); }
        void SetPos(int pos) override;

      private:
        friend class ProgressPage;
        ProgressPage& page_;
        std::atomic<int> pos_{0};
        std::atomic<bool> updatePending_{false};
    };

    void SyncBar();

    QLineEdit* address_ = nullptr;
    QLineEdit* currentVersion_ = nullptr;
    QLineEdit* newVersion_ = nullptr;
    QLineEdit* setupLine_ = nullptr;
    QLineEdit* statusLine_ = nullptr;
    QLineEdit* status_ = nullptr;
    QProgressBar* progress_ = nullptr;
    BarControl control_{*this};
    bool retain_ = true;
    bool keepBackup_ = false;
};

}  // namespace quor
