/*
 * Shows the cameras that discovery found as upgrade targets and decides whether the wizard may go
 * on. Discovery records become rows of a DetectedCameraList. While discovery's receiver still
 * runs, the page waits, disabled, and polls with a DiscoveryWait timer. Once the page is up and
 * discovery has ended, cameras that share an address bring a warning and then Lock, which leaves
 * only Cancel for the rest of the page's life. The Next state goes out through setFrameState_ and
 * follows the list's readiness after changes of selection, login or rows; the login dialogs, the
 * add dialog and the tests all work on the same list.
 */
#include "pages/AutoTargetPage.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cstring>

#include "controls/CameraListView.h"
#include "controls/DetectedCameraModel.h"
#include "controls/QtClipboard.h"
#include "controls/QtFileChooser.h"
#include "controls/QtShell.h"
#include "controls/QtWindowHost.h"
#include "discovery/DiscoveryState.h"
#include "lists/DetectedCameraList.h"
#include "pages/AddCamerasDialog.h"
#include "pages/BatchLoginDialog.h"
#include "pages/SingleLoginDialog.h"
#include "platform/Clock.h"
#include "resources/TextCodec.h"

namespace quor {
namespace {

constexpr int kAnimationSteps = 10;
constexpr int64_t kAnimationStepMs = 10;
constexpr int kDrawerGap = 6;

// A fixed-width text field of a discovery record, which is zero-terminated inside its field.
template <size_t N>
std::u16string Widen(const char (&field)[N]) {
    // strnlen stops at N, so a field that fills its width without a terminator is taken whole
    // rather than read past.
    return Utf8ToUtf16(std::string(field, strnlen(field, N)));
}

}  // namespace

AutoTargetPage::AutoTargetPage(QWidget* parent, std::vector<std::string> modelNames)
    : QWidget(parent), modelNames_(std::move(modelNames)) {
    host_ = std::make_unique<QtWindowHost>(this);
    host_->SetTimerHandler([this](WindowTimer id) { OnTimer(id); });
    list_ = std::make_unique<DetectedCameraList>(host_.get(), modelNames_);

    // The page brings its own services; SetServices can replace them, and each call uses whatever
    // is set at that moment.
    ownShell_ = std::make_unique<QtShell>(this);
    ownFiles_ = std::make_unique<QtFileChooser>(this);
    ownClipboard_ = std::make_unique<QtClipboard>();
    shell_ = ownShell_.get();
    files_ = ownFiles_.get();
    clipboard_ = ownClipboard_.get();

    auto* targets = new QLabel(QStringLiteral("&Target camera(s):"), this);
    auto* detected = new QLabel(QStringLiteral("Detected camera(s):"), this);
    detected->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    counter_ = new QLabel(QStringLiteral("0/256"), this);
    counter_->setObjectName(QStringLiteral("counter"));
    // Wide enough for the longest counter text, so the label does not resize as the count grows.
    counter_->setMinimumWidth(counter_->fontMetrics().horizontalAdvance(QStringLiteral("256/256")));

    model_ = new DetectedCameraModel(*list_, this);
    view_ = new CameraListView(this);
    view_->setObjectName(QStringLiteral("cameraList"));
    view_->SetListModel(model_, true);
    targets->setBuddy(view_);

    selectAll_ = new QPushButton(QStringLiteral("&Select all"), this);
    access_ = new QPushButton(QStringLiteral("&Access setting..."), this);
    expand_ = new QPushButton(QStringLiteral("&<<"), this);
    expand_->setAccessibleName(QStringLiteral("More buttons"));
    expand_->setToolTip(QStringLiteral("Show or hide more buttons"));
    // None of these buttons takes Return as the default.
    for (QPushButton* b : {selectAll_, access_, expand_}) b->setAutoDefault(false);

    // The two extra buttons slide out of the drawer, leftwards from the "&<<" button.
    drawer_ = new QWidget(this);
    addOther_ = new QPushButton(QStringLiteral("Add &other cameras..."), drawer_);
    testingButton_ = new QPushButton(QStringLiteral("&Testing..."), drawer_);
    for (QPushButton* b : {addOther_, testingButton_}) {
        b->setAutoDefault(false);
        // Each button is sized once to its hint; the drawer's size is worked out from these
        // widths, not from a layout.
        b->resize(b->sizeHint());
        b->hide();
    }
    // For example, widths of 100 and 80 with the 6-pixel gap give a drawer 186 wide.
    drawer_->setFixedSize(addOther_->width() + kDrawerGap + testingButton_->width(),
                          std::max(addOther_->height(), testingButton_->height()));
    // The fully open positions, set while both buttons are still hidden.
    PlaceDrawer(drawer_->width());

    auto* top = new QHBoxLayout;
    top->addWidget(targets);
    top->addStretch(1);
    top->addWidget(detected);
    top->addWidget(counter_);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(selectAll_);
    bottom->addWidget(access_);
    bottom->addStretch(1);
    bottom->addWidget(drawer_);
    bottom->addWidget(expand_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 8);
    layout->setSpacing(6);
    layout->addLayout(top);
    layout->addWidget(view_, 1);
    layout->addLayout(bottom);

    animation_ = new QTimer(this);
    // A precise timer keeps the short steps close to their interval.
    animation_->setTimerType(Qt::PreciseTimer);
    connect(animation_, &QTimer::timeout, this, &AutoTargetPage::AnimationStep);

    connect(selectAll_, &QPushButton::clicked, this, &AutoTargetPage::OnSelectAll);
    connect(access_, &QPushButton::clicked, this, &AutoTargetPage::OnAccessSetting);
    connect(addOther_, &QPushButton::clicked, this, &AutoTargetPage::OnAddOther);
    connect(testingButton_, &QPushButton::clicked, this, &AutoTargetPage::OnTesting);
    connect(expand_, &QPushButton::clicked, this, &AutoTargetPage::OnExpand);
    connect(model_, &CameraListModel::updateNext, this, &AutoTargetPage::UpdateNext);
    connect(model_, &CameraListModel::selectionNotified, this,
            &AutoTargetPage::OnSelectionNotified);
    connect(model_, &CameraListModel::testFinished, this, &AutoTargetPage::OnTestFinished);
    connect(view_, &CameraListView::webPageRequested, this, [this](const QString& url) {
        if (shell_) shell_->OpenUrl(url.toStdString());
    });
}

AutoTargetPage::~AutoTargetPage() {
    // No tick may reach the list while it goes; its tests are cancelled with it.
    host_->Shutdown();
    // The view goes before its model and the model before the list it reads. Qt's own deletion of
    // these children would come only after list_ is gone.
    delete view_;
    view_ = nullptr;
    delete model_;
    model_ = nullptr;
    list_.reset();
}

void AutoTargetPage::SetServices(HostShell* shell, FileChooser* files, ClipboardReader* clipboard) {
    shell_ = shell;
    files_ = files;
    clipboard_ = clipboard;
}

void AutoTargetPage::SetDiscoveryState(const DiscoveryState* state, bool hiddenMode) {
    discovery_ = state;
    hiddenMode_ = hiddenMode;
}

void AutoTargetPage::SetState(FrameState state) {
    // Without a frame callback the state goes nowhere.
    if (setFrameState_) setFrameState_(state);
}

void AutoTargetPage::UpdateNext() {
    // Once two cameras were found to share an address, nothing here lets the batch go on.
    if (!isVisible() || locked_) return;
    // A hidden page leaves the frame's buttons alone, so only the page on screen decides Next.
    SetState(list_->IsReadyForUpgrade() ? FrameState::NextEnabled : FrameState::NextDisabled);
}

void AutoTargetPage::RefreshFromDiscovery() {
    // Repaints are held off while rows are added one by one, and turned back on at the end even
    // without discovery.
    view_->setUpdatesEnabled(false);
    if (discovery_) {
        // Cameras are added in the order discovery recorded them; a camera already listed (by
        // its MAC address) is not listed twice.
        const std::vector<DiscoveredCamera> cameras = discovery_->Snapshot();
        // Only the first kMaxDetected records are looked at, skipped ones included.
        for (size_t j = 0; j < cameras.size() && j < size_t(kMaxDetected); ++j) {
            const DiscoveredCamera& c = cameras[j];
            // A record without a MAC address is skipped.
            if (c.macAddress[0] == '\0') continue;
            const Ipv4Octets address{c.ipAddress[0], c.ipAddress[1], c.ipAddress[2],
                                     c.ipAddress[3]};
            CameraEntry camera;
            camera.mac = Widen(c.macAddress);
            camera.address = address;
            camera.webPort = c.webPort;
            camera.dhcp = c.dhcp != 0;
            camera.model = Widen(c.model);
            camera.serial = Widen(c.serial);
            camera.version = Widen(c.softVersion);
            list_->AddRow(list_->RowCount(), std::move(camera));
        }
    }
    // For example, 12 rows show as 12 over kMaxDetected.
    counter_->setText(QStringLiteral("%1/%2").arg(list_->RowCount()).arg(kMaxDetected));
    UpdateNext();
    view_->setUpdatesEnabled(true);
}

void AutoTargetPage::SetWaiting(bool waiting) {
    waiting_ = waiting;
    if (waiting) {
        // The wait disables the list and every button except Add other cameras, and shows the wait
        // cursor.
        for (QWidget* w : {static_cast<QWidget*>(selectAll_), static_cast<QWidget*>(access_),
                           static_cast<QWidget*>(expand_), static_cast<QWidget*>(view_),
                           static_cast<QWidget*>(testingButton_)})
            w->setEnabled(false);
        setCursor(Qt::WaitCursor);
        return;
    }
    // Leaving the wait enables the buttons again from the rows and the lock. A test still running
    // gets back the busy cursor that the wait cursor covered.
    const bool rows = list_->RowCount() > 0;
    selectAll_->setEnabled(rows && !locked_);
    access_->setEnabled(rows && !locked_);
    expand_->setEnabled(!locked_);
    view_->setEnabled(true);
    testingButton_->setEnabled(true);
    if (testing_)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void AutoTargetPage::OnShown() {
    RefreshFromDiscovery();
    if (discovery_ && discovery_->IsReceiverRunning()) {
        // Discovery still runs: the page waits for it, disabled.
        host_->SetTimer(WindowTimer::DiscoveryWait, kDiscoveryWaitMs);
        SetWaiting(true);
        return;
    }
    // The page may have been left while it waited and discovery has ended since.
    if (waiting_) SetWaiting(false);
    if (!hiddenMode_ && !list_->DuplicateAddressLines().empty()) {
        // The warning comes once the page is up: first the box, then only Cancel, then the
        // lock.
        if (!checkQueued_) {
            checkQueued_ = true;
            // The check is queued behind the show so that its box appears over the page.
            // checkQueued_ keeps a second show, made before the check runs, from queueing another.
            QTimer::singleShot(0, this, &AutoTargetPage::CheckSharedAddresses);
        }
        return;
    }
    view_->setFocus(Qt::OtherFocusReason);
    if (!list_->AnySelected()) list_->SelectFirst();
    const bool rows = list_->RowCount() > 0;
    access_->setEnabled(rows && !locked_);
    // Testing does not depend on the lock, unlike Access setting.
    testingButton_->setEnabled(rows);
    UpdateNext();
}

void AutoTargetPage::CheckSharedAddresses() {
    // Cleared first, so that a later show can queue the check again.
    checkQueued_ = false;
    // The page may have been hidden, or put into hidden mode, before the queued call ran.
    if (!isVisible() || hiddenMode_) return;
    // When the list's check returns false, the page locks.
    if (!list_->CheckDuplicateAddresses(host_.get())) Lock();
}

void AutoTargetPage::Lock() {
    // Only Cancel stays on the frame. Nothing in this page clears locked_, so UpdateNext and the
    // enabling code keep these buttons off from here on.
    SetState(FrameState::OnlyCancel);
    selectAll_->setEnabled(false);
    access_->setEnabled(false);
    expand_->setEnabled(false);
    locked_ = true;
}

void AutoTargetPage::OnTimer(WindowTimer id) {
    // The list's own timers come first and are used up by it.
    if (list_->OnTimer(id)) return;
    if (id != WindowTimer::DiscoveryWait) return;
    // While the receiver still runs, each tick does nothing and the wait goes on.
    if (discovery_ && discovery_->IsReceiverRunning()) return;
    OnDiscoveryEnded();
}

void AutoTargetPage::OnDiscoveryEnded() {
    // Killed first, so that no later tick ends the wait a second time.
    host_->KillTimer(WindowTimer::DiscoveryWait);
    RefreshFromDiscovery();
    SetWaiting(false);
    if (!list_->AnySelected()) {
        list_->SelectFirst();
        view_->setFocus(Qt::OtherFocusReason);
    }
    const bool selected = list_->AnySelected();
    access_->setEnabled(selected && !locked_);
    testingButton_->setEnabled(selected);
    // The wait timer runs only while the page is shown, so the check runs at once here instead of
    // being queued.
    if (!hiddenMode_ && !list_->CheckDuplicateAddresses(host_.get())) Lock();
}

void AutoTargetPage::hideEvent(QHideEvent* event) {
    // A wait for discovery belongs to the page on screen: it starts again on the next show,
    // so nothing it does can land on another page.
    if (!event->spontaneous()) host_->KillTimer(WindowTimer::DiscoveryWait);
    QWidget::hideEvent(event);
}

void AutoTargetPage::OnSelectionNotified(bool anySelected) {
    // During the wait the controls stay disabled whatever the selection is.
    if (waiting_) return;
    access_->setEnabled(anySelected && !locked_);
    testingButton_->setEnabled(anySelected);
}

void AutoTargetPage::OnSelectAll() { list_->SelectAll(); }

void AutoTargetPage::OnAccessSetting() {
    if (list_->RowCount() == 0) return;
    // For example, three rows with two selected, or a single row, get the batch dialog; three rows
    // with one selected get the single dialog.
    if (list_->SelectedCount() > 1 || list_->RowCount() == 1) {
        BatchLoginDialog dialog(this, *list_);
        emit dialogOpening(&dialog);
        dialog.exec();
    } else {
        SingleLoginDialog dialog(this, *list_, shell_);
        emit dialogOpening(&dialog);
        dialog.exec();
    }
    // A login can change whether the batch is ready.
    UpdateNext();
}

void AutoTargetPage::OnAddOther() {
    {
        // The block ends the dialog, and its probes with it, before the page reads the list again.
        AddCamerasDialog dialog(this, *list_, modelNames_, {shell_, files_, clipboard_});
        emit dialogOpening(&dialog);
        dialog.exec();
    }
    const bool rows = list_->RowCount() > 0;
    selectAll_->setEnabled(rows && !locked_);
    access_->setEnabled(rows && !locked_);
    testingButton_->setEnabled(rows);
    if (rows && !list_->AnySelected()) list_->SelectFirst();
    counter_->setText(QStringLiteral("%1/%2").arg(list_->RowCount()).arg(kMaxDetected));
    // New cameras arrive checked and without a login: the batch may no longer be ready.
    UpdateNext();
}

void AutoTargetPage::OnTesting() {
    list_->ProbeSelected();
    // With nothing pending there is no test to wait for, so no busy state is set.
    if (list_->PendingTests() == 0) return;
    testing_ = true;
    // The wait cursor takes precedence; SetWaiting brings the busy one back when the wait ends.
    if (!waiting_) setCursor(Qt::BusyCursor);
}

void AutoTargetPage::OnTestFinished() {
    testing_ = false;
    // The wait cursor, if shown, stays until SetWaiting clears it.
    if (!waiting_) unsetCursor();
}

// ---- The extra buttons ---------------------------------------------------------------------

bool AutoTargetPage::Animating() const { return animation_->isActive(); }

void AutoTargetPage::PlaceDrawer(int d) {
    // Within the drawer: "Add other cameras" at [0, W), the gap G, "Testing" up to R = D.
    const int w = addOther_->sizeHint().width();
    const int r = drawer_->width();
    const int h = drawer_->height();
    const int addWidth = std::min(d, w);
    addOther_->setGeometry(r - d, 0, addWidth, h);
    const int testLeft = r - d + w + kDrawerGap;
    testingButton_->setGeometry(testLeft, 0, d > w + kDrawerGap ? r - testLeft : 0, h);
}

void AutoTargetPage::OnExpand() {
    // Clicks during a slide are ignored, so the direction cannot flip halfway.
    if (Animating()) return;
    expanded_ = !expanded_;
    animationStep_ = 0;
    if (expanded_) {
        // An opening starts from d = 0 before the buttons are shown, so they do not flash at full
        // size.
        PlaceDrawer(0);
        addOther_->show();
        testingButton_->show();
    }
    // Ten steps of 10 ms, driven by a timer so that the window stays responsive.
    animation_->start(static_cast<int>(Clock::Real(kAnimationStepMs).count()));
    // The first step is taken now rather than one timer interval later.
    AnimationStep();
}

void AutoTargetPage::AnimationStep() {
    const int total = drawer_->width();
    // With a total of 186, an opening places d = 0, 18, 37, up to 167 over k = 0 to 9; a closing
    // places 186, 168, down to 19.
    if (animationStep_ < kAnimationSteps) {
        const int k = animationStep_++;
        PlaceDrawer(expanded_ ? k * total / kAnimationSteps : total - k * total / kAnimationSteps);
        return;
    }
    // The eleventh call stops the timer and restores the open layout. A closing drawer hides its
    // buttons in that layout, and the next opening resets d to 0.
    animation_->stop();
    PlaceDrawer(total);
    if (expanded_) {
        // The arrow then points the way the next click slides.
        expand_->setText(QStringLiteral("&>>"));
    } else {
        addOther_->hide();
        testingButton_->hide();
        expand_->setText(QStringLiteral("&<<"));
    }
}

void AutoTargetPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A resize during a slide leaves the current step in place; otherwise the open layout is
    // restored.
    if (!Animating()) PlaceDrawer(drawer_->width());
}

}  // namespace quor
