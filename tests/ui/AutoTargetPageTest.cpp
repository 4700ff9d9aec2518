// The automatic-mode target page: its wait for discovery (also when it is left meanwhile), the
// counter, the lock on shared addresses, check boxes by mouse and keyboard, the choice of login
// dialog, the extra buttons, and the page inside the wizard: discovery, tests, cameras added
// from a file and the clipboard, one login for all, and on to the batch page.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FakeFleet.h"
#include "FakeHostServices.h"
#include "FakeUdpResponder.h"
#include "app/UpgradeWizard.h"
#include "controls/CameraListModel.h"
#include "controls/CameraListView.h"
#include "controls/QtWindowHost.h"
#include "discovery/DiscoveryState.h"
#include "fakecam/FakeCamera.h"
#include "lists/AddedCameraList.h"
#include "lists/DetectedCameraList.h"
#include "pages/AddCamerasDialog.h"
#include "pages/AutoTargetPage.h"
#include "pages/BatchLoginDialog.h"
#include "pages/BatchPage.h"
#include "pages/LicencePage.h"
#include "pages/SingleLoginDialog.h"
#include "platform/Clock.h"

using namespace quor;

namespace {

using test::kModels;

DiscoveredCamera Record(const char* mac, std::array<uint8_t, 4> ip, bool dhcp = false) {
    DiscoveredCamera c;
    std::strncpy(c.model, "ZEB-QK420", sizeof c.model - 1);
    std::strncpy(c.serial, mac + std::strlen(mac) - 2, sizeof c.serial - 1);
    std::strncpy(c.softVersion, "1.10", sizeof c.softVersion - 1);
    std::strncpy(c.macAddress, mac, sizeof c.macAddress - 1);
    std::memcpy(c.ipAddress, ip.data(), 4);
    c.dhcp = dhcp ? 1 : 0;
    return c;
}

class AutoTargetPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Clock::SetScaleForTesting(0.01);
        page_ = std::make_unique<AutoTargetPage>(nullptr, kModels);
        page_->SetServices(&shell_, nullptr, nullptr);
        page_->SetFrameStateHandler([this](FrameState state) {
            states_.push_back(state);
            events_.push_back(state == FrameState::OnlyCancel ? "only Cancel" : "Next");
        });
        page_->Host().SetAnswerer([this](const BoxRequest& box) {
            boxes_.push_back(box.text);
            events_.push_back("box");
            return BoxAnswer::Ok;
        });
        page_->resize(534, 324);
        page_->show();
    }
    void TearDown() override {
        page_.reset();
        Clock::SetScaleForTesting(1.0);
    }

    void Show(bool hidden = false) {
        page_->SetDiscoveryState(&state_, hidden);
        page_->OnShown();
    }
    DetectedCameraList& List() { return page_->CameraList(); }
    // Rows checked as targets.
    int Targets() {
        int checked = 0;
        for (int row = 0; row < List().RowCount(); ++row) checked += List().Row(row).isTarget;
        return checked;
    }
    QPoint CellCentre(int row, int column) {
        CameraListView* view = page_->View();
        return view->visualRect(view->model()->index(row, column)).center();
    }
    void ClickCell(int row, int column, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(page_->View()->viewport(), Qt::LeftButton, modifiers,
                          CellCentre(row, column));
    }

    DiscoveryState state_;
    test::RecordingShell shell_;
    std::unique_ptr<AutoTargetPage> page_;
    std::vector<FrameState> states_;
    std::vector<std::u16string> boxes_;
    std::vector<std::string> events_;
};

TEST_F(AutoTargetPageTest, WaitsForDiscoveryThenListsItsCameras) {
    state_.receiverThread = 1;
    state_.StoreRecord(Record("08:00:46:00:00:01", {10, 0, 0, 1}));
    Show();
    EXPECT_TRUE(page_->Waiting());
    EXPECT_EQ(List().RowCount(), 1);
    EXPECT_EQ(page_->CounterLabel()->text(), QStringLiteral("1/256"));
    for (QWidget* w :
         {static_cast<QWidget*>(page_->SelectAllButton()),
          static_cast<QWidget*>(page_->AccessButton()),
          static_cast<QWidget*>(page_->ExpandButton()), static_cast<QWidget*>(page_->View())})
        EXPECT_FALSE(w->isEnabled());
    EXPECT_EQ(page_->cursor().shape(), Qt::WaitCursor);
    EXPECT_TRUE(page_->Host().TimerActive(WindowTimer::DiscoveryWait));

    // More cameras answer (one without MAC, which never counts), then discovery ends.
    state_.StoreRecord(Record("08:00:46:00:00:02", {10, 0, 0, 2}, true));
    QTest::qWait(30);
    EXPECT_TRUE(page_->Waiting());
    state_.receiverThread = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page_->Waiting(); }, 5000));
    EXPECT_EQ(List().RowCount(), 2);
    EXPECT_TRUE(List().Row(1).dhcp);
    EXPECT_EQ(page_->View()->model()->index(1, 2).data().toString(), QStringLiteral("DHCP"));
    EXPECT_EQ(List().Row(1).mac, u"08:00:46:00:00:02");
    EXPECT_EQ(page_->CounterLabel()->text(), QStringLiteral("2/256"));
    EXPECT_TRUE(page_->SelectAllButton()->isEnabled());
    EXPECT_TRUE(page_->AccessButton()->isEnabled());
    EXPECT_TRUE(page_->View()->isEnabled());
    EXPECT_EQ(List().FirstSelected(), 0);
    EXPECT_EQ(List().FocusedRow(), 0);
    EXPECT_TRUE(page_->View()->hasFocus());
    EXPECT_NE(page_->cursor().shape(), Qt::WaitCursor);
    EXPECT_FALSE(page_->Host().TimerActive(WindowTimer::DiscoveryWait));
    // Every camera starts checked and without a login: not ready.
    ASSERT_FALSE(states_.empty());
    EXPECT_EQ(states_.back(), FrameState::NextDisabled);
    EXPECT_TRUE(boxes_.empty());

    // Showing the page again lists nothing twice.
    Show();
    EXPECT_EQ(List().RowCount(), 2);
}

TEST_F(AutoTargetPageTest, TheWaitStopsWhileThePageIsHidden) {
    state_.receiverThread = 1;
    state_.StoreRecord(Record("08:00:46:00:00:01", {10, 0, 0, 1}));
    state_.StoreRecord(Record("08:00:46:00:00:02", {10, 0, 0, 1}));  // a shared address
    Show();
    page_->hide();  // Back while waiting
    EXPECT_FALSE(page_->Host().TimerActive(WindowTimer::DiscoveryWait));
    state_.receiverThread = 0;
    QTest::qWait(100);  // twenty wait periods: no warning lands anywhere
    EXPECT_TRUE(boxes_.empty());
    EXPECT_TRUE(page_->Waiting());

    // The next show goes on: the controls come back, and the warning comes once the page is up,
    // followed by only Cancel and the lock, in that order.
    states_.clear();
    events_.clear();
    page_->show();
    Show();
    EXPECT_FALSE(page_->Waiting());
    EXPECT_TRUE(boxes_.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return page_->Locked(); }, 2000));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0],
              u"There is more than one camera with the same IP address as below.\r\n"
              u"#10.0.0.1\r\nPlease assign different addresses to avoid any conflict.");
    ASSERT_GE(events_.size(), 2u);
    EXPECT_EQ(events_[events_.size() - 2], "box");
    EXPECT_EQ(events_.back(), "only Cancel");
    EXPECT_FALSE(page_->SelectAllButton()->isEnabled());
    EXPECT_FALSE(page_->AccessButton()->isEnabled());
    EXPECT_FALSE(page_->ExpandButton()->isEnabled());

    // Locked for good: a check box no longer enables Next.
    List().SetCredentials(0, u"a", u"b");
    List().SetCredentials(1, u"a", u"b");
    ClickCell(0, 0);
    ClickCell(0, 0);
    EXPECT_EQ(states_.back(), FrameState::OnlyCancel);
}

TEST_F(AutoTargetPageTest, HiddenModeSkipsTheSharedAddressCheck) {
    state_.StoreRecord(Record("08:00:46:00:00:01", {10, 0, 0, 1}));
    state_.StoreRecord(Record("08:00:46:00:00:02", {10, 0, 0, 1}));
    Show(true);
    QTest::qWait(20);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_FALSE(page_->Locked());
    EXPECT_TRUE(page_->AccessButton()->isEnabled());
    EXPECT_EQ(states_.back(), FrameState::NextDisabled);
}

TEST_F(AutoTargetPageTest, CheckBoxesByMouseAndKeyboard) {
    for (int i = 1; i <= 3; ++i)
        state_.StoreRecord(
            Record(("08:00:46:00:00:0" + std::to_string(i)).c_str(), {10, 0, 0, uint8_t(i)}));
    Show();
    for (int row = 0; row < 3; ++row) List().SetCredentials(row, u"admin", u"quor");
    // Row 0 is selected: its box and only its box.
    ClickCell(0, 0);
    EXPECT_FALSE(List().Row(0).isTarget);
    EXPECT_EQ(states_.back(), FrameState::NextEnabled);  // rows 1 and 2 are ready
    EXPECT_EQ(List().SelectedRows(), std::vector<int>{0});

    // Three rows selected: a click on a checked box unchecks all three, the selection stays.
    ClickCell(1, 2);
    ClickCell(2, 2, Qt::ShiftModifier);
    ClickCell(0, 3, Qt::ControlModifier);
    ASSERT_EQ(List().SelectedRows(), (std::vector<int>{0, 1, 2}));
    ClickCell(1, 0);
    EXPECT_EQ(Targets(), 0);
    EXPECT_EQ(List().SelectedRows(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(states_.back(), FrameState::NextDisabled);

    // The space bar on the focused, selected row checks them all again.
    QTest::keyClick(page_->View(), Qt::Key_Space);
    EXPECT_EQ(Targets(), 3);
    EXPECT_EQ(states_.back(), FrameState::NextEnabled);

    // A double click on a box leaves it as it was; elsewhere it opens the camera's page.
    // (as a desktop delivers one: press, release, press, double click, release).
    auto doubleClick = [&](QPoint at) {
        QWidget* viewport = page_->View()->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        QTest::mousePress(viewport, Qt::LeftButton, {}, at);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    };
    doubleClick(CellCentre(2, 0));
    EXPECT_TRUE(List().Row(2).isTarget);
    EXPECT_TRUE(shell_.Urls().empty());
    doubleClick(CellCentre(2, 3));
    EXPECT_EQ(shell_.Urls(), std::vector<std::string>{"http://10.0.0.3/"});

    // A click on a heading sorts; the selection stays with its cameras.
    List().SelectOnly(2);
    QTest::mouseClick(
        page_->View()->horizontalHeader()->viewport(), Qt::LeftButton, {},
        QPoint(page_->View()->horizontalHeader()->sectionViewportPosition(1) + 20, 5));
    QTest::mouseClick(
        page_->View()->horizontalHeader()->viewport(), Qt::LeftButton, {},
        QPoint(page_->View()->horizontalHeader()->sectionViewportPosition(1) + 20, 5));
    EXPECT_EQ(List().Row(0).mac, u"08:00:46:00:00:03");
    EXPECT_EQ(List().SelectedRows(), std::vector<int>{0});
    EXPECT_TRUE(page_->View()->selectionModel()->isRowSelected(0, {}));
    EXPECT_FALSE(page_->View()->selectionModel()->isRowSelected(2, {}));
}

TEST_F(AutoTargetPageTest, AccessSettingOpensTheRightLoginDialog) {
    std::vector<std::string> opened;
    QObject::connect(page_.get(), &AutoTargetPage::dialogOpening, [&](QDialog* dialog) {
        if (qobject_cast<SingleLoginDialog*>(dialog)) opened.push_back("single");
        if (auto* batch = qobject_cast<BatchLoginDialog*>(dialog)) {
            opened.push_back("batch");
            batch->NameEdit()->setText(QStringLiteral("admin"));
            batch->PasswordEdit()->setText(QStringLiteral("quor"));
            QTimer::singleShot(0, batch, [batch] { batch->OnOk(); });
            return;
        }
        QTimer::singleShot(0, dialog, &QDialog::reject);
    });

    // One row, not selected: the batch dialog, which sets its login.
    state_.StoreRecord(Record("08:00:46:00:00:01", {10, 0, 0, 1}));
    Show();
    List().SetSelected(0, false);
    page_->View()->ShowListSelection();
    QTest::mouseClick(page_->AccessButton(), Qt::LeftButton);
    EXPECT_EQ(List().Name(0), u"admin");
    EXPECT_EQ(states_.back(), FrameState::NextEnabled);

    // Three rows, one selected: the single dialog; two selected: the batch dialog.
    state_.StoreRecord(Record("08:00:46:00:00:02", {10, 0, 0, 2}));
    state_.StoreRecord(Record("08:00:46:00:00:03", {10, 0, 0, 3}));
    Show();
    EXPECT_EQ(states_.back(), FrameState::NextDisabled);  // new cameras without a login
    List().SelectOnly(1);
    page_->OnAccessSetting();
    List().SetSelected(2, true);
    page_->OnAccessSetting();
    EXPECT_EQ(opened, (std::vector<std::string>{"batch", "single", "batch"}));
    EXPECT_EQ(List().Password(2), u"quor");
    EXPECT_EQ(List().Password(0), u"quor");
    EXPECT_EQ(states_.back(), FrameState::NextEnabled);
}

TEST_F(AutoTargetPageTest, TheExtraButtonsSlideOutAndBackFromATimer) {
    Show();
    EXPECT_TRUE(page_->AddOtherButton()->isHidden());
    EXPECT_EQ(page_->ExpandButton()->text(), QStringLiteral("&<<"));
    page_->OnExpand();
    // The click returns at once; the ten steps follow on the timer.
    EXPECT_TRUE(page_->Animating());
    EXPECT_TRUE(page_->Expanded());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page_->Animating(); }, 2000));
    EXPECT_FALSE(page_->AddOtherButton()->isHidden());
    EXPECT_FALSE(page_->TestingButton()->isHidden());
    EXPECT_EQ(page_->ExpandButton()->text(), QStringLiteral("&>>"));
    EXPECT_GT(page_->TestingButton()->x(), page_->AddOtherButton()->x());

    QTest::mouseClick(page_->ExpandButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page_->Animating(); }, 2000));
    EXPECT_TRUE(page_->AddOtherButton()->isHidden());
    EXPECT_TRUE(page_->TestingButton()->isHidden());
    EXPECT_EQ(page_->ExpandButton()->text(), QStringLiteral("&<<"));
}

// ---- Inside the wizard ---------------------------------------------------------------------

TEST(AutoTargetWizardTest, FromDiscoveryThroughAddedCamerasAndLoginsToTheBatchPage) {
    Clock::SetScaleForTesting(0.05);
    // One camera answers discovery; two more are only reachable by their addresses.
    test::FakeFleet cameras;
    for (int n = 2; n <= 4; ++n) {
        fakecam::Settings settings;
        settings.serial = "S" + std::to_string(n);
        settings.macAddress = "08:00:46:00:00:0" + std::to_string(n);
        cameras.Add("127.0.0." + std::to_string(n), 0, settings);
    }
    test::FakeUdpResponder responder("127.0.0.1", 0);
    responder.SetReplies({std::string("MODEL:ZEB-QK420\xff") + "MAC:08:00:46:00:00:02\xff" +
                          "IPADR:127.0.0.2\xff" + "WEBPORT:" + std::to_string(cameras[0]->Port()) +
                          "\xff" + "SERIAL:S2\xff" + "SOFTVERSION:1.10\xff"});
    ASSERT_TRUE(responder.Start());
    UpgradeWizard::Options options;
    options.discoveryHost = "127.0.0.1";
    options.discoveryPort = responder.Port();
    auto wizard = std::make_unique<UpgradeWizard>(nullptr, options);
    wizard->QtHost().SetAnswerer([](const BoxRequest&) { return BoxAnswer::Yes; });
    wizard->show();
    AutoTargetPage& page = *wizard->AutoTarget();
    DetectedCameraList& list = page.CameraList();
    std::vector<std::u16string> boxes;
    page.Host().SetAnswerer([](const BoxRequest&) { return BoxAnswer::Ok; });
    test::RecordingShell shell;
    test::FakeFileChooser files;
    test::FakeClipboard clipboard;
    page.SetServices(&shell, &files, &clipboard);

    wizard->OnNext();
    wizard->Licence()->AgreeRadio()->click();
    wizard->OnNext();
    wizard->OnNext();  // automatic mode
    ASSERT_EQ(wizard->PageIndex(), 7);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !wizard->DiscoveryRunning() && !page.Waiting(); }, 10000));
    ASSERT_EQ(list.RowCount(), 1);
    EXPECT_EQ(page.View()->model()->index(0, 2).data().toString(),
              QString::fromStdString(cameras[0]->Address()));
    EXPECT_FALSE(wizard->NextButton()->isEnabled());
    EXPECT_TRUE(wizard->BackButton()->isEnabled());

    // "Testing..." asks the detected camera for its MAC address.
    page.OnExpand();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.Animating(); }, 2000));
    QTest::mouseClick(page.TestingButton(), Qt::LeftButton);
    EXPECT_TRUE(page.Testing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.Testing(); }, 10000));
    EXPECT_EQ(list.Row(0).test, TestState::Answered);

    // The batch login dialog (the only camera) gives it its login: ready.
    QObject::connect(&page, &AutoTargetPage::dialogOpening, [&](QDialog* d) {
        auto* batch = qobject_cast<BatchLoginDialog*>(d);
        if (!batch) return;
        batch->NameEdit()->setText(QStringLiteral("admin"));
        batch->PasswordEdit()->setText(QStringLiteral("quor"));
        QTimer::singleShot(0, batch, [batch] { batch->OkButton()->click(); });
    });
    QTest::mouseClick(page.AccessButton(), Qt::LeftButton);
    EXPECT_TRUE(wizard->NextButton()->isEnabled());

    // Add other cameras: one from a file, one from the clipboard after a bad paste.
    const auto dir =
        std::filesystem::temp_directory_path() / ("quor-flow-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream((dir / "list.txt").string()) << cameras[1]->Address() << "\n";
    files.SetPath((dir / "list.txt").string());
    QObject::connect(&page, &AutoTargetPage::dialogOpening, [&](QDialog* d) {
        auto* dialog = qobject_cast<AddCamerasDialog*>(d);
        if (!dialog) return;
        dialog->Host().SetAnswerer([&](const BoxRequest& box) {
            boxes.push_back(box.text);
            return BoxAnswer::Ok;
        });
        QTimer::singleShot(0, dialog, [&, dialog] {
            dialog->OnLoad();
            clipboard.SetText(u"127.0.0.9\n127.0.0.9.9\n");
            dialog->OnPaste();
            clipboard.SetText(QString::fromStdString(cameras[2]->Address()).toStdU16String());
            dialog->OnPaste();
            EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->OkButton()->isEnabled(); }, 10000));
            EXPECT_EQ(dialog->List().Row(1).serial, u"S4");
            dialog->OkButton()->click();
        });
    });
    QTest::mouseClick(page.AddOtherButton(), Qt::LeftButton);
    std::filesystem::remove_all(dir);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], u"Invalid address or port number.\r\nLine002:>127.0.0.9.9");
    ASSERT_EQ(list.RowCount(), 3);
    EXPECT_EQ(page.CounterLabel()->text(), QStringLiteral("3/256"));
    // The new cameras arrive checked and without a login: not ready any more.
    EXPECT_FALSE(wizard->NextButton()->isEnabled());

    // One login for all three cameras at once.
    QTest::mouseClick(page.SelectAllButton(), Qt::LeftButton);
    QTest::mouseClick(page.AccessButton(), Qt::LeftButton);
    EXPECT_TRUE(wizard->NextButton()->isEnabled());
    wizard->OnNext();
    EXPECT_EQ(wizard->PageIndex(), 8);
    ASSERT_EQ(wizard->Batch()->TargetList(), &list);
    // The batch page has built its list from the three targets.
    EXPECT_TRUE(wizard->Batch()->Prepared());
    EXPECT_EQ(wizard->Batch()->Scheduler().RowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        const CameraTarget target = list.GetTarget(row);
        EXPECT_TRUE(target.isTarget);
        EXPECT_EQ(target.Credentials().Token(), "YWRtaW46cXVvcg==");
        EXPECT_EQ(target.Host(), cameras[row]->Address());
    }

    // Back to the page: rows, logins and checks are kept; Back again reaches the mode page
    // with Next enabled.
    wizard->OnBack();
    EXPECT_EQ(wizard->PageIndex(), 7);
    EXPECT_EQ(list.RowCount(), 3);
    EXPECT_EQ(list.Row(0).test, TestState::Answered);
    EXPECT_TRUE(wizard->NextButton()->isEnabled());
    wizard->OnBack();
    EXPECT_EQ(wizard->PageIndex(), 2);
    EXPECT_TRUE(wizard->NextButton()->isEnabled());
    wizard.reset();
    Clock::SetScaleForTesting(1.0);
}

}  // namespace
