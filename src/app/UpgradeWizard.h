#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "discovery/DiscoveryRun.h"
#include "lists/BatchScheduler.h"
#include "pages/FrameState.h"
#include "platform/WindowHost.h"

class QLabel;
class QPushButton;

namespace quor {

class AutoTargetPage;
class BatchPage;
class LicencePage;
class ManualTargetPage;
class ManualUpgradeDriver;
class ModePage;
class PrecautionsPage;
class ProgressPage;
class QtWindowHost;
class ResultPage;
class WizardNextButton;

// The upgrade wizard (dialog template 102): the frame with Back, Next and Cancel at its foot,
// the eight pages above them, the navigation between them, the frame's button states, and the
// hidden mode. Each run opens it at its frame size, which is also the least it takes; it may be
// resized and maximised, and the pages (their lists above all) take the room it gains. It owns the
// program's discovery run (a core object it passes its timer ticks and messages to) and ends the
// program when discovery fails. In manual mode it hands the upgrade steps to its
// ManualUpgradeDriver.
class UpgradeWizard : public QDialog {
    Q_OBJECT

  public:
    // Page indices of the sequence (5 shares the page object of 4, 9 that of 8).
    enum PageIndex {
        kPrecautions = 0,
        kLicence = 1,
        kMode = 2,
        kManualTarget = 3,
        kConfirm = 4,
        kUpgrade = 5,
        kResult = 6,
        kAutoTarget = 7,
        kBatch = 8,
        kBatchRunning = 9,
    };

    struct Options {
        // Where the discovery enquiry goes; tests aim it at a loopback port.
        std::string discoveryHost = "255.255.255.255";
        uint16_t discoveryPort = 2380;
        // False leaves discovery out entirely (screenshots of the pages).
        bool startDiscovery = true;
        // Ends the program with a discovery failure's exit code, on the interface thread once
        // the wizard's threads are stopped; unset, the process ends there and then.
        std::function<void(int exitCode)> endProgram;
    };

    explicit UpgradeWizard(QWidget* parent = nullptr);
    UpgradeWizard(QWidget* parent, Options options);
    ~UpgradeWizard() override;

    // Sets the frame's captions and buttons for what the page in front offers; ignored once
    // the batch is over, until the user goes back from it.
    void SetFrameState(FrameState state);

    int PageIndex() const { return pageIndex_; }
    void SetPageIndex(int index) { pageIndex_ = index; }
    // Shows the page at the current index with that index's actions.
    void ShowPage();

    // The window host of the wizard: timers, posts and message boxes owned by this window.
    WindowHost& Host();
    QtWindowHost& QtHost() { return *host_; }

    PrecautionsPage* Precautions() const { return precautions_; }
    LicencePage* Licence() const { return licence_; }
    ModePage* Mode() const { return mode_; }
    ManualTargetPage* ManualPage() const { return manual_; }
    ProgressPage* Progress() const { return progress_; }
    ResultPage* Result() const { return result_; }
    AutoTargetPage* AutoTarget() const { return autoTarget_; }
    BatchPage* Batch() const { return batch_; }
    QWidget* CurrentPage() const { return current_; }

    QPushButton* NextButton() const;
    QPushButton* BackButton() const { return back_; }
    QPushButton* CancelButton() const { return cancel_; }

    // The system-menu Close; while disabled a close request of the window is ignored.
    bool CloseEnabled() const { return closeEnabled_; }
    // Cancel asks "Quit the firmware upgrade?" first.
    bool ConfirmOnCancel() const { return confirmOnCancel_; }
    bool Finished() const { return finished_; }
    bool AbortArmed() const { return abortArmed_; }

    const std::vector<std::string>& ModelNames() const { return firmware_.modelNames; }
    // "ver" and the tool's firmware version, e.g. "ver1.11".
    const std::string& VersionLabel() const { return firmware_.versionLabel; }
    const std::array<FirmwareImage, 5>& Images() const { return firmware_.images; }
    const std::array<std::u16string, 5>& VariantKeys() const { return firmware_.variantKeys; }
    DiscoveryState& Discovery() { return discovery_->State(); }
    bool DiscoveryRunning() const { return discovery_->Running(); }
    bool HiddenMode() const { return hiddenMode_; }

    // The indicator static at the lower left (emergency firmware of the manual-mode camera).
    void SetIndicatorVisible(bool visible);
    bool IndicatorVisible() const;

    // True while the manual upgrade writes saved settings back or waits for the camera's return.
    bool ManualRestoring() const;
    // The manual mode's driver: its session reports reach the wizard through it.
    ManualUpgradeDriver& ManualDriver() { return *driver_; }

    // Stops discovery and waits for its receiver; safe to call twice.
    void StopDiscovery() { discovery_->Stop(); }

  public slots:
    void OnNext();
    void OnBack();
    // Cancel (the button, Escape, the window's Close): asks first when confirm-on-cancel is set;
    // does nothing while the batch page asks to proceed, and withdraws a confirmation still due.
    void OnCancel();
    // Enter: Back or Cancel when it has the focus, otherwise Next.
    void OnEnter();
    void reject() override { OnCancel(); }
    void accept() override { OnEnter(); }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildFrame();
    void CreatePages();
    void OnTimer(WindowTimer id);
    void OnDiscoveryFailure(const DiscoveryFailure& failure);
    // Posted by the Next button when K is released on it.
    void OnHiddenModeCommand();
    void EndWizard(int result);
    // The batch's count in the title while it runs ("12/256 - ..."), the title alone otherwise.
    void ShowBatchCount(int proceeded, int total, bool running);
    void RestoreCaptions();
    QWidget* PageAt(int index) const;
    QString Text(int id);

    Options options_;
    std::unique_ptr<QtWindowHost> host_;

    QLabel* indicator_ = nullptr;
    QPushButton* cancel_ = nullptr;
    WizardNextButton* next_ = nullptr;
    QPushButton* back_ = nullptr;
    QWidget* pageArea_ = nullptr;
    // The title without the batch's count, while the count is shown.
    QString titleWithoutCount_;

    bool abortArmed_ = false;
    bool finished_ = false;
    bool confirmOnCancel_ = false;
    bool closeEnabled_ = true;
    bool hiddenMode_ = false;
    bool ended_ = false;

    std::unique_ptr<DiscoveryRun> discovery_;

    QWidget* current_ = nullptr;
    PrecautionsPage* precautions_ = nullptr;
    LicencePage* licence_ = nullptr;
    ModePage* mode_ = nullptr;
    ManualTargetPage* manual_ = nullptr;
    ProgressPage* progress_ = nullptr;
    ResultPage* result_ = nullptr;
    AutoTargetPage* autoTarget_ = nullptr;
    BatchPage* batch_ = nullptr;
    int pageIndex_ = 0;

    BatchFirmware firmware_;

    std::unique_ptr<ManualUpgradeDriver> driver_;
};

}  // namespace quor
