// Discovery as the wizard runs it: the enquiry at start and again 5 s later, the stop request
// at 10 s (with the clock scaled a hundredfold), and a close that ends it at once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <memory>
#include <string>

#include "FakeUdpResponder.h"
#include "ScopedBackupRoot.h"
#include "ScopedStateHome.h"
#include "ScopedTimeScale.h"
#include "SocketFaults.h"
#include "TwoPortNetwork.h"
#include "app/UpgradeWizard.h"
#include "controls/QtWindowHost.h"
#include "discovery/DiscoveryClient.h"
#include "fakecam/FakeCamera.h"
#include "pages/IpAddressEdit.h"
#include "pages/ManualTargetPage.h"
#include "platform/Clock.h"

using namespace quor;
using namespace std::chrono_literals;

namespace {

class WizardDiscoveryTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(responder_.Start()); }
    void TearDown() override {
        wizard_.reset();
        responder_.Stop();
    }

    void Open() {
        UpgradeWizard::Options options;
        options.discoveryHost = "127.0.0.1";
        options.discoveryPort = responder_.Port();
        options.endProgram = [this](int code) { exitCode_ = code; };
        start_ = Clock::Now();
        wizard_ = std::make_unique<UpgradeWizard>(nullptr, options);
        wizard_->QtHost().SetAnswerer([](const BoxRequest&) { return BoxAnswer::Yes; });
        wizard_->show();
    }

    test::ScopedTimeScale scale_{0.01};
    // A manual upgrade runs here: its journal and its saved settings stay in the test.
    test::ScopedStateHome state_;
    test::ScopedBackupRoot settings_;
    test::FakeUdpResponder responder_{"127.0.0.1", 0};
    std::unique_ptr<UpgradeWizard> wizard_;
    Clock::TimePoint start_;
    int exitCode_ = -1;
};

TEST_F(WizardDiscoveryTest, SecondEnquiryAtFiveSecondsStopAtTen) {
    Open();
    const std::string enquiry(reinterpret_cast<const char*>(kEnquiry.data()), kEnquiry.size());
    ASSERT_TRUE(responder_.WaitForEnquiries(1, 2s));
    EXPECT_EQ(responder_.Enquiries()[0], enquiry);
    EXPECT_TRUE(wizard_->DiscoveryRunning());
    EXPECT_TRUE(wizard_->QtHost().TimerActive(DiscoveryRun::kTimer));

    // The second enquiry is the timer's: nothing more goes out while the window's timers
    // cannot run.
    EXPECT_FALSE(responder_.WaitForEnquiries(2, 150ms));

    ASSERT_TRUE(QTest::qWaitFor([&] { return responder_.EnquiryCount() >= 2; }, 3000));
    EXPECT_EQ(responder_.Enquiries()[1], enquiry);
    EXPECT_TRUE(wizard_->DiscoveryRunning());

    ASSERT_TRUE(QTest::qWaitFor([&] { return !wizard_->DiscoveryRunning(); }, 3000));
    // Two periods of 5 s (well, of 50 ms) from the start to the stop request.
    EXPECT_GE(Clock::NominalMsSince(start_), 9500);
    EXPECT_FALSE(wizard_->QtHost().TimerActive(DiscoveryRun::kTimer));

    // With its timer gone nothing can send the enquiry again: whatever is pending is handled.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(responder_.EnquiryCount(), 2);
}

TEST_F(WizardDiscoveryTest, ClosingStopsTheReceiverAtOnce) {
    // At the real pace, so that discovery is certainly still running when the user closes.
    test::ScopedTimeScale realTime(1.0);
    Open();
    ASSERT_TRUE(responder_.WaitForEnquiries(1, 2s));
    ASSERT_TRUE(wizard_->DiscoveryRunning());

    const auto before = std::chrono::steady_clock::now();
    QTest::mouseClick(wizard_->CancelButton(), Qt::LeftButton);
    const auto took = std::chrono::steady_clock::now() - before;
    EXPECT_FALSE(wizard_->isVisible());
    EXPECT_FALSE(wizard_->DiscoveryRunning());
    EXPECT_EQ(wizard_->Discovery().stopRequest.load(), 0);
    EXPECT_LT(took, 1s);

    wizard_.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    EXPECT_EQ(responder_.EnquiryCount(), 1);
}

TEST_F(WizardDiscoveryTest, DestroyingARunningWizardStopsDiscovery) {
    test::ScopedTimeScale realTime(1.0);
    Open();
    ASSERT_TRUE(responder_.WaitForEnquiries(1, 2s));
    const auto before = std::chrono::steady_clock::now();
    wizard_.reset();  // the window's own end, without Cancel
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
}

// Discovery's ticks are its own while a manual upgrade runs too: the second enquiry and the stop
// come on time, not once the camera's sequence is over.
TEST_F(WizardDiscoveryTest, StopsOnTimeWhileAManualUpgradeRuns) {
    // Slow enough that the upgrade has begun well before the stop (2 s of real time), fast
    // enough that the camera's restart keeps the upgrade going past it.
    test::ScopedTimeScale scale(0.2);
    fakecam::FakeCamera camera("127.0.0.2", 0, fakecam::Settings{});
    ASSERT_TRUE(camera.Start()) << camera.ErrorText();
    Open();
    wizard_->QtHost().SetAnswerer([](const BoxRequest& box) {
        return box.buttons == BoxButtons::OkCancel ? BoxAnswer::Ok : BoxAnswer::Yes;
    });
    ASSERT_TRUE(responder_.WaitForEnquiries(1, 2s));
    wizard_->SetPageIndex(UpgradeWizard::kManualTarget);
    wizard_->ShowPage();
    ManualTargetPage* page = wizard_->ManualPage();
    page->AddressEdit()->SetOctets({127, 0, 0, 2});
    QTest::mouseClick(page->CustomPortRadio(), Qt::LeftButton);
    page->PortEdit()->setText(QString::number(camera.Port()));
    page->NameEdit()->setText(QStringLiteral("admin"));
    page->PasswordEdit()->setText(QStringLiteral("quor"));
    QTest::mouseClick(wizard_->NextButton(), Qt::LeftButton);
    ASSERT_EQ(wizard_->PageIndex(), UpgradeWizard::kConfirm);
    QTest::mouseClick(wizard_->NextButton(), Qt::LeftButton);
    ASSERT_EQ(wizard_->PageIndex(), UpgradeWizard::kUpgrade);
    ASSERT_TRUE(wizard_->DiscoveryRunning()) << "the upgrade began too late to tell";

    ASSERT_TRUE(QTest::qWaitFor([&] { return !wizard_->DiscoveryRunning(); }, 5000));
    EXPECT_EQ(wizard_->PageIndex(), UpgradeWizard::kUpgrade);  // the camera is still restarting
    EXPECT_EQ(responder_.EnquiryCount(), 2);
    EXPECT_EQ(camera.GetEvents().reboots, 1);
    wizard_.reset();
    camera.Stop();
}

// A local receive failure is told by the window, not by the receiver: "Network NG", then the
// program ends with code 4 once the wizard's threads have stopped.
TEST_F(WizardDiscoveryTest, ReceiveFailureIsShownAndEndsTheProgramWithCode4) {
    test::ScopedTimeScale realTime(1.0);
    Open();
    ASSERT_TRUE(responder_.WaitForEnquiries(1, 2s));
    testing::internal::CaptureStdout();
    const uint16_t responderPort = responder_.Port();
    ASSERT_EQ(test::BreakUdpSockets([&](uint16_t port) { return port != responderPort; }), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return exitCode_ != -1; }, 3000));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error : recvfrom\n");
    EXPECT_EQ(exitCode_, 4);
    const auto boxes = wizard_->QtHost().Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"Network NG");
    EXPECT_EQ(boxes[0].caption, u"Information");
    EXPECT_EQ(boxes[0].buttons, BoxButtons::Ok);
    EXPECT_EQ(boxes[0].icon, BoxIcon::Stop);
    EXPECT_FALSE(wizard_->DiscoveryRunning());
}

// The window's discovery on a laptop whose default route is the office port: the camera that
// only the other port reaches hears the enquiry, and the wizard records it.
TEST(WizardTwoPortTest, TheCameraBehindThePortWithoutTheDefaultRouteIsFound) {
    test::TwoPortNetwork network;
    if (!network.Failure().empty()) GTEST_SKIP() << network.Failure();
    std::unique_ptr<test::FakeUdpResponder> camera;
    bool listening = false;
    network.InCameraNetwork([&] {
        camera = std::make_unique<test::FakeUdpResponder>("0.0.0.0", kDiscoveryPort);
        camera->SetReplies({std::string("\x02MODEL:ZEB-QK420\xFFMAC:08:00:46:62:00:02\xFFIPADR:") +
                            test::TwoPortNetwork::kCameraSide + "\xFF\x03"});
        listening = camera->Start();
    });
    ASSERT_TRUE(listening);

    test::ScopedTimeScale scale(0.01);
    test::ScopedStateHome state;
    UpgradeWizard::Options options;  // the broadcast on port 2380, as the program sends it
    int exitCode = -1;
    options.endProgram = [&](int code) { exitCode = code; };
    auto wizard = std::make_unique<UpgradeWizard>(nullptr, options);
    ASSERT_TRUE(camera->WaitForEnquiries(1, 3s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !wizard->DiscoveryRunning(); }, 5000));
    EXPECT_EQ(exitCode, -1);
    const std::vector<DiscoveredCamera> found = wizard->Discovery().Snapshot();
    ASSERT_EQ(wizard->Discovery().RecordCount(), 1);
    EXPECT_STREQ(found.at(0).macAddress, "08:00:46:62:00:02");
    EXPECT_EQ(found.at(0).ipAddress[0], 10);
    EXPECT_EQ(found.at(0).ipAddress[1], 62);
    EXPECT_EQ(camera->EnquiryCount(), 2);
    wizard.reset();
    camera.reset();
}

}  // namespace
