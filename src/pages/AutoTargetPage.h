#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lists/CameraListListener.h"
#include "pages/FrameState.h"
#include "platform/WindowHost.h"

class QLabel;
class QPushButton;
class QTimer;

namespace quor {

class CameraListView;
class ClipboardReader;
class DetectedCameraList;
class DetectedCameraModel;
class DiscoveryState;
class FileChooser;
class HostShell;
class QtWindowHost;

// Automatic-mode target page (wizard index 7): the cameras that discovery found and those the
// user added, their check boxes, their logins and their tests. It waits while discovery still
// runs, refuses to go on while two listed cameras share an address, and keeps the wizard's Next
// enabled exactly when the checked cameras are ready for the upgrade. The batch page reads the
// targets from CameraList().
class AutoTargetPage : public QWidget {
    Q_OBJECT

  public:
    // Checks the page's discovery wait with this period (its id is the page's address).
    static constexpr int64_t kDiscoveryWaitMs = 500;

    AutoTargetPage(QWidget* parent, std::vector<std::string> modelNames);
    ~AutoTargetPage() override;

    // The wizard's SetFrameState: Next disabled or enabled as the list is ready, or only Cancel.
    void SetFrameStateHandler(std::function<void(FrameState)> handler) {
        setFrameState_ = std::move(handler);
    }
    // Services the page and its dialogs reach outside the window; tests give their own.
    void SetServices(HostShell* shell, FileChooser* files, ClipboardReader* clipboard);

    // The wizard's discovery state and hidden-mode flag, handed over each time it shows the
    // page and before it calls OnShown().
    void SetDiscoveryState(const DiscoveryState* state, bool hiddenMode);
    // The show procedure: refresh from discovery, then wait for it, or go on (the shared
    // address check follows once the page is up).
    void OnShown();

    DetectedCameraList& CameraList() { return *list_; }
    QtWindowHost& Host() { return *host_; }

    bool Waiting() const { return waiting_; }
    bool Testing() const { return testing_; }
    bool Locked() const { return locked_; }
    bool Expanded() const { return expanded_; }
    bool Animating() const;
    const DiscoveryState* Discovery() const { return discovery_; }
    bool HiddenMode() const { return hiddenMode_; }

    CameraListView* View() const { return view_; }
    QLabel* CounterLabel() const { return counter_; }
    QPushButton* SelectAllButton() const { return selectAll_; }
    QPushButton* AccessButton() const { return access_; }
    QPushButton* AddOtherButton() const { return addOther_; }
    QPushButton* TestingButton() const { return testingButton_; }
    QPushButton* ExpandButton() const { return expand_; }

    void OnSelectAll();
    void OnAccessSetting();
    void OnAddOther();
    void OnTesting();
    void OnExpand();

  signals:
    // A login or add-other dialog is about to run (tests drive it from here).
    void dialogOpening(QDialog* dialog);

  protected:
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void RefreshFromDiscovery();
    void OnTimer(WindowTimer id);
    void OnDiscoveryEnded();
    void CheckSharedAddresses();
    void Lock();
    void UpdateNext();
    void OnSelectionNotified(bool anySelected);
    void OnTestFinished();
    void SetWaiting(bool waiting);
    void AnimationStep();
    void PlaceDrawer(int d);
    void SetState(FrameState state);

    std::function<void(FrameState)> setFrameState_;
    HostShell* shell_ = nullptr;
    FileChooser* files_ = nullptr;
    ClipboardReader* clipboard_ = nullptr;
    std::vector<std::string> modelNames_;

    std::unique_ptr<QtWindowHost> host_;
    std::unique_ptr<DetectedCameraList> list_;
    DetectedCameraModel* model_ = nullptr;
    CameraListView* view_ = nullptr;
    QLabel* counter_ = nullptr;
    QPushButton* selectAll_ = nullptr;
    QPushButton* access_ = nullptr;
    QWidget* drawer_ = nullptr;  // holds the two buttons that slide out
    QPushButton* addOther_ = nullptr;
    QPushButton* testingButton_ = nullptr;
    QPushButton* expand_ = nullptr;
    QTimer* animation_ = nullptr;
    int animationStep_ = 0;

    const DiscoveryState* discovery_ = nullptr;
    bool hiddenMode_ = false;
    bool waiting_ = false;
    bool testing_ = false;
    bool locked_ = false;
    bool expanded_ = false;
    bool checkQueued_ = false;

    // Services the page makes for itself unless it is given others.
    std::unique_ptr<HostShell> ownShell_;
    std::unique_ptr<FileChooser> ownFiles_;
    std::unique_ptr<ClipboardReader> ownClipboard_;
};

}  // namespace quor
