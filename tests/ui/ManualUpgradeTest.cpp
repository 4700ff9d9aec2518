// A manual-mode upgrade through the real wizard: the target page filled and Next clicked, the
// confirmation, the upgrade against the fake camera on 127.0.0.2, the settings restore and the
// result page. Time runs scaled; message boxes are answered by a script.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "JournalFiles.h"
#include "ScopedStateHome.h"
#include "ScopedTimeScale.h"
#include "app/ManualUpgradeDriver.h"
#include "app/UpgradeWizard.h"
#include "camera/CameraHttpClient.h"
#include "controls/QtWindowHost.h"
#include "fakecam/FakeCamera.h"
#include "journal/CameraClaim.h"
#include "journal/JournalContents.h"
#include "journal/JournalStore.h"
#include "pages/IpAddressEdit.h"
#include "pages/ManualTargetPage.h"
#include "pages/ProgressPage.h"
#include "pages/ResultPage.h"
#include "platform/Clock.h"
#include "resources/MessageCatalogue.h"
#include "resources/TextCodec.h"

namespace fs = std::filesystem;

namespace quor {
namespace {

using enum UpgradeStatus;

constexpr const char* kCameraHost = "127.0.0.2";
constexpr const char* kConfigPath = "/home/l4/zeb-qk420.cfg";
constexpr const char* kRestorePath = "/command/all-configuration.cgi";
constexpr const char* kUploadPath = "/command/versionup.cgi";

std::u16string Catalogue(int id) { return MessageCatalogue::Text(id, nullptr); }

// True once nothing listens on the camera's port any more.
bool Refused(const std::string& host, int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
    const bool refused = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0;
    ::close(fd);
    return refused;
}

class ManualUpgradeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        qputenv("ProgramFiles", dir_.path().toUtf8());
        QtWindowHost::SetDefaultAnswerer([](const BoxRequest&) { return BoxAnswer::Ok; });
    }

    void TearDown() override {
        wizard_.reset();
        if (camera_) camera_->Stop();
        QtWindowHost::SetDefaultAnswerer({});
        qunsetenv("ProgramFiles");
    }

    void StartCamera(const std::function<void(fakecam::Settings&)>& script = {}) {
        fakecam::Settings s;
        if (script) script(s);
        camera_ = std::make_unique<fakecam::FakeCamera>(kCameraHost, 0, s);
        ASSERT_TRUE(camera_->Start()) << camera_->ErrorText();
    }

    void OpenWizard() {
        UpgradeWizard::Options options;
        options.startDiscovery = false;
        wizard_ = std::make_unique<UpgradeWizard>(nullptr, options);
        wizard_->QtHost().SetAnswerer([this](const BoxRequest& box) {
            if (!answers_.empty()) {
                const BoxAnswer answer = answers_.front();
                answers_.pop_front();
                return answer;
            }
            return box.buttons == BoxButtons::YesNo ? BoxAnswer::Yes : BoxAnswer::Ok;
        });
        wizard_->show();
        wizard_->SetPageIndex(UpgradeWizard::kManualTarget);
        wizard_->ShowPage();
    }

    // The camera's address with its own port, the fake camera's administrator, the options.
    void EnterTarget(bool retain, bool backup) {
        ManualTargetPage* page = wizard_->ManualPage();
        page->AddressEdit()->SetOctets({127, 0, 0, 2});
        QTest::mouseClick(page->CustomPortRadio(), Qt::LeftButton);
        page->PortEdit()->setText(QString::number(camera_->Port()));
        page->NameEdit()->setText(QStringLiteral("admin"));
        page->PasswordEdit()->setText(QStringLiteral("quor"));
        // Clicked on the box itself: the check box is wider than its text.
        auto tick = [](QCheckBox* box) {
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        };
        if (page->RetainCheck()->isChecked() != retain) tick(page->RetainCheck());
        if (page->BackupCheck()->isChecked() != backup) tick(page->BackupCheck());
        ASSERT_EQ(page->Retain(), retain);
        ASSERT_EQ(page->Backup(), backup);
    }

    void ClickNext() { QTest::mouseClick(wizard_->NextButton(), Qt::LeftButton); }

    // From the target page through the confirmation into the running upgrade.
    void StartUpgrade(bool retain, bool backup) {
        EnterTarget(retain, backup);
        ClickNext();
        ASSERT_EQ(wizard_->PageIndex(), UpgradeWizard::kConfirm) << Boxes();
        ClickNext();
        ASSERT_EQ(wizard_->PageIndex(), UpgradeWizard::kUpgrade) << Boxes();
    }

    // Waits until the page at `index` is shown (the index alone moves on before the restore),
    // noting every status text the progress page showed meanwhile.
    bool WaitForPage(int index, int realMs = 30000) {
        QWidget* page = index == UpgradeWizard::kResult ? static_cast<QWidget*>(wizard_->Result())
                                                        : wizard_->ManualPage();
        return QTest::qWaitFor(
            [&] {
                const QString status = wizard_->Progress()->StatusText();
                if (statuses_.isEmpty() || statuses_.back() != status) statuses_.push_back(status);
                return wizard_->PageIndex() == index && wizard_->CurrentPage() == page;
            },
            realMs);
    }

    std::vector<fs::path> BackupFiles() const {
        std::vector<fs::path> files;
        for (auto& e : fs::recursive_directory_iterator(dir_.path().toStdString()))
            if (e.is_regular_file()) files.push_back(e.path());
        return files;
    }

    // The journal of the test's one upgrade, as read now.
    JournalContents Journal() const {
        const std::vector<std::string> journals = ListJournals();
        EXPECT_EQ(journals.size(), 1u);
        if (journals.empty()) return {};
        return test::ReadJournalFile(journals.front());
    }

    std::string Boxes() const {
        std::string all;
        for (const auto& box : wizard_->QtHost().Boxes())
            all += QString::fromStdU16String(box.text).toStdString() + " | ";
        return all;
    }

    std::vector<std::u16string> BoxTexts() const {
        std::vector<std::u16string> texts;
        for (const auto& box : wizard_->QtHost().Boxes()) texts.push_back(box.text);
        return texts;
    }

    // The last box told the failure `text` as the upgrade always has: "Information", a stop
    // sign, and only OK.
    void ExpectFailureBox(const std::u16string& text) {
        const auto boxes = wizard_->QtHost().Boxes();
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back().text, text);
        EXPECT_EQ(boxes.back().caption, Catalogue(203));
        EXPECT_EQ(boxes.back().buttons, BoxButtons::Ok);
        EXPECT_EQ(boxes.back().icon, BoxIcon::Stop);
    }

    void ExpectResultPage() {
        EXPECT_EQ(wizard_->PageIndex(), UpgradeWizard::kResult);
        EXPECT_EQ(wizard_->CurrentPage(), wizard_->Result());
        EXPECT_NE(wizard_->Result()->ResultText().indexOf("Target camera version is \"1.11\"."),
                  -1);
        EXPECT_EQ(wizard_->Result()->AddressText().toStdString(), camera_->Address());
        EXPECT_EQ(wizard_->BackButton()->text(), "&Re-try");
        EXPECT_TRUE(wizard_->BackButton()->isEnabled());
        EXPECT_FALSE(wizard_->NextButton()->isEnabled());
        EXPECT_EQ(wizard_->CancelButton()->text(), "&Finish");
        EXPECT_TRUE(wizard_->CancelButton()->isEnabled());
        EXPECT_FALSE(wizard_->ConfirmOnCancel());
        EXPECT_TRUE(wizard_->CloseEnabled());
    }

    test::ScopedTimeScale scale_{0.01};
    test::ScopedStateHome state_;
    QTemporaryDir dir_;
    std::unique_ptr<fakecam::FakeCamera> camera_;
    std::unique_ptr<UpgradeWizard> wizard_;
    std::deque<BoxAnswer> answers_;
    QStringList statuses_;
};

TEST_F(ManualUpgradeTest, WithoutRetainNothingIsSavedAndTheResultFollows) {
    StartCamera();
    OpenWizard();
    StartUpgrade(false, false);
    EXPECT_EQ(wizard_->Progress()->SetupLineText(), "Discard the current settings.");
    ASSERT_TRUE(WaitForPage(UpgradeWizard::kResult)) << Boxes();
    ExpectResultPage();
    EXPECT_TRUE(camera_->RequestsTo(kConfigPath).empty());
    EXPECT_TRUE(camera_->RequestsTo(kRestorePath).empty());
    EXPECT_TRUE(BackupFiles().empty());
    EXPECT_FALSE(statuses_.contains("Reconfiguring"));
    EXPECT_EQ(camera_->GetEvents().upgrades, 1);
    // Only the confirmation was asked.
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{Catalogue(209)});

    // An outcome that arrives once the result is up changes nothing and says nothing.
    wizard_->ManualDriver().PostReport(ManualReport{SequenceOutcome::UpgradeFailed, false, {}});
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(wizard_->CurrentPage(), wizard_->Result());
    EXPECT_EQ(wizard_->BackButton()->text(), "&Re-try");
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{Catalogue(209)});

    // "Re-try": the entries are kept, and forward again the confirmation starts afresh.
    QTest::mouseClick(wizard_->BackButton(), Qt::LeftButton);
    ASSERT_EQ(wizard_->PageIndex(), UpgradeWizard::kManualTarget);
    EXPECT_EQ(wizard_->ManualPage()->GetAddressString(), camera_->Address());
    EXPECT_TRUE(wizard_->ConfirmOnCancel());
    ClickNext();
    ASSERT_EQ(wizard_->PageIndex(), UpgradeWizard::kConfirm) << Boxes();
    EXPECT_EQ(wizard_->Progress()->ProgressValue(), 0);
    EXPECT_EQ(wizard_->Progress()->DisplayedProgress(), 0);
    EXPECT_TRUE(wizard_->Progress()->StatusLineText().isEmpty());
    EXPECT_TRUE(wizard_->Progress()->StatusText().isEmpty());
    EXPECT_EQ(wizard_->NextButton()->text(), "&Upgrade");
    EXPECT_EQ(wizard_->Progress()->CurrentVersionText(), "1.11");
    EXPECT_EQ(wizard_->Progress()->NewVersionText(), "1.11");
}

TEST_F(ManualUpgradeTest, EnterAloneCarriesTheUpgradeForward) {
    // A keyboard user: Enter on the target page, then Enter on the confirmation. The focus
    // must not be left on Back when the target page goes, or the second Enter would go back.
    StartCamera();
    OpenWizard();
    wizard_->activateWindow();
    QApplication::setActiveWindow(wizard_.get());
    EnterTarget(false, false);
    wizard_->ManualPage()->BackupCheck()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(wizard_->PageIndex(), UpgradeWizard::kConfirm) << Boxes();
    EXPECT_EQ(QApplication::focusWidget(), wizard_->NextButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);  // "Proceed?" answered OK
    ASSERT_EQ(wizard_->PageIndex(), UpgradeWizard::kUpgrade) << Boxes();
    ASSERT_TRUE(WaitForPage(UpgradeWizard::kResult)) << Boxes();
}

TEST_F(ManualUpgradeTest, RetainSavesBeforeAndRestoresAfterThenDeletesTheFile) {
    StartCamera();
    OpenWizard();
    StartUpgrade(true, false);
    EXPECT_EQ(wizard_->Progress()->CurrentVersionText(), "1.10");
    EXPECT_EQ(wizard_->Progress()->SetupLineText(), "Retain the current settings.");
    // The settings were fetched before the upgrade began.
    ASSERT_EQ(camera_->RequestsTo(kConfigPath).size(), 1u);
    EXPECT_TRUE(camera_->RequestsTo(kUploadPath).empty());
    ASSERT_EQ(BackupFiles().size(), 1u);

    ASSERT_TRUE(WaitForPage(UpgradeWizard::kResult)) << Boxes();
    ExpectResultPage();
    const auto uploads = camera_->RequestsTo(kUploadPath);
    const auto restores = camera_->RequestsTo(kRestorePath);
    ASSERT_EQ(uploads.size(), 1u);
    ASSERT_EQ(restores.size(), 1u);
    EXPECT_GT(restores[0].receivedAt, uploads[0].completedAt);
    EXPECT_NE(restores[0].body.find(camera_->GetSettings().configBytes), std::string::npos);
    EXPECT_TRUE(BackupFiles().empty());
    EXPECT_TRUE(statuses_.contains("Loading config file"));
    EXPECT_TRUE(statuses_.contains("Reconfiguring"));
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{Catalogue(209)});
    // The upgrade's journal saw each step and is closed with the camera completed.
    const JournalContents journal = Journal();
    ASSERT_TRUE(journal.Trusted()) << journal.problem;
    EXPECT_EQ(journal.mode, "manual");
    EXPECT_TRUE(journal.retain);
    EXPECT_TRUE(journal.closed);
    ASSERT_EQ(journal.cameras.size(), 1u);
    const JournalCamera& camera = journal.cameras[0];
    EXPECT_EQ(camera.AddressText(), camera_->Address());
    EXPECT_TRUE(camera.rebootSent && camera.firmwareSent && camera.settingsSent);
    EXPECT_EQ(camera.lastStatus, kCompleted);
    EXPECT_FALSE(camera.settingsPath.empty());
}

TEST_F(ManualUpgradeTest, RetainWithBackupKeepsTheFile) {
    StartCamera();
    OpenWizard();
    StartUpgrade(true, true);
    EXPECT_EQ(wizard_->Progress()->SetupLineText(), "Retain and backup the current settings.");
    ASSERT_TRUE(WaitForPage(UpgradeWizard::kResult)) << Boxes();
    ExpectResultPage();
    EXPECT_EQ(camera_->RequestsTo(kRestorePath).size(), 1u);
    const auto files = BackupFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename(), "zeb-qk420.1234567.cfg");
    std::ifstream in(files[0], std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), camera_->GetSettings().configBytes);
}

TEST_F(ManualUpgradeTest, RestoreFailingFourTimesIsToldAndTheFileStays) {
    StartCamera([](fakecam::Settings& s) { s.restoreFailures = 4; });
    OpenWizard();
    StartUpgrade(true, false);
    ASSERT_TRUE(WaitForPage(UpgradeWizard::kResult)) << Boxes();
    ExpectResultPage();
    const auto restores = camera_->RequestsTo(kRestorePath);
    ASSERT_EQ(restores.size(), 4u);
    // Four tries, 5 s apart.
    for (size_t i = 1; i < restores.size(); ++i)
        EXPECT_GE(
            std::chrono::duration<double>(restores[i].receivedAt - restores[i - 1].completedAt)
                .count(),
            Clock::Scale() * 5.0 * 0.9);
    EXPECT_EQ(BackupFiles().size(), 1u);
    const auto boxes = wizard_->QtHost().Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, u"Fault to upload configuration!");
    EXPECT_EQ(boxes[1].caption, u"Information");
    EXPECT_EQ(boxes[1].buttons, BoxButtons::Ok);
    EXPECT_EQ(boxes[1].icon, BoxIcon::Stop);
    // The wait that follows a refused restore is no sign that the settings went back: the
    // journal says they were refused, and the camera stays open for the recovery.
    const JournalContents journal = Journal();
    ASSERT_TRUE(journal.Trusted()) << journal.problem;
    EXPECT_FALSE(journal.closed);
    ASSERT_EQ(journal.InterruptedCameras().size(), 1u);
    EXPECT_FALSE(journal.cameras[0].settingsAccepted);
    EXPECT_EQ(journal.cameras[0].lastStatus, kError7);
}

TEST_F(ManualUpgradeTest, FailedUpgradeWithSavedSettingsGoesBackWithoutRestoring) {
    // The camera comes back with its old version: the sequence tells the user and steps back.
    StartCamera([](fakecam::Settings& s) { s.versionAfterUpgrade = "1.10"; });
    OpenWizard();
    StartUpgrade(true, false);
    ASSERT_TRUE(WaitForPage(UpgradeWizard::kManualTarget)) << Boxes();
    EXPECT_EQ(BoxTexts(), (std::vector<std::u16string>{Catalogue(209), Catalogue(206)}));
    ExpectFailureBox(Catalogue(206));
    EXPECT_TRUE(camera_->RequestsTo(kRestorePath).empty());
    EXPECT_EQ(BackupFiles().size(), 1u);  // the saved settings stay for the user
    EXPECT_FALSE(wizard_->ManualRestoring());
    EXPECT_TRUE(wizard_->NextButton()->isEnabled());
    EXPECT_TRUE(wizard_->BackButton()->isEnabled());
    EXPECT_TRUE(wizard_->CancelButton()->isEnabled());
}

// A camera another run has claimed (another window, a batch from a script) is left alone: the
// user is told which process holds it, and nothing is saved or sent.
TEST_F(ManualUpgradeTest, ACameraClaimedByAnotherRunIsNotTouched) {
    StartCamera();
    CameraClaim other;
    ASSERT_EQ(other.Claim(camera_->Host(), camera_->Port()), CameraClaim::Result::Claimed);
    OpenWizard();
    EnterTarget(true, false);
    ClickNext();
    ASSERT_EQ(wizard_->PageIndex(), UpgradeWizard::kConfirm) << Boxes();
    ClickNext();
    EXPECT_EQ(wizard_->PageIndex(), UpgradeWizard::kManualTarget);
    EXPECT_EQ(BoxTexts().back(), u"In use by another upgrade run (process " +
                                     Utf8ToUtf16(std::to_string(::getpid())) + u").");
    EXPECT_TRUE(BackupFiles().empty());
    EXPECT_EQ(camera_->GetEvents().reboots, 0);
    EXPECT_TRUE(camera_->RequestsTo("/command/versionup.cgi").empty());
}

TEST_F(ManualUpgradeTest, SavingFailureReturnsToTheTargetPageWithoutUpgrading) {
    StartCamera([](fakecam::Settings& s) { s.configMode = fakecam::ConfigMode::Html; });
    OpenWizard();
    EnterTarget(true, false);
    ClickNext();
    ASSERT_EQ(wizard_->PageIndex(), UpgradeWizard::kConfirm) << Boxes();
    ClickNext();
    EXPECT_EQ(wizard_->PageIndex(), UpgradeWizard::kManualTarget);
    EXPECT_EQ(BoxTexts().back(), u"Cannot save camera's configuration!");
    EXPECT_TRUE(wizard_->NextButton()->isEnabled());
    EXPECT_TRUE(wizard_->CancelButton()->isEnabled());
    EXPECT_TRUE(camera_->RequestsTo("/command/main.cgi").empty());
    EXPECT_TRUE(BackupFiles().empty());
}

TEST_F(ManualUpgradeTest, EmergencyCameraSkipsTheUserInquiryAndShowsTheIndicator) {
    StartCamera([](fakecam::Settings& s) { s.softVersion = "emergency"; });
    OpenWizard();
    StartUpgrade(false, false);
    EXPECT_EQ(wizard_->Progress()->CurrentVersionText(), "unknown");
    for (const auto& r : camera_->RequestsTo("/command/inquiry.cgi")) EXPECT_NE(r.body, "inq=user");
    EXPECT_TRUE(QTest::qWaitFor([&] { return wizard_->IndicatorVisible(); }, 20000));
}

TEST_F(ManualUpgradeTest, UploadRefusedReturnsToTheTargetPageWithEveryButton) {
    StartCamera();
    // The camera answers its first inquiry after the restart and then stops listening.
    std::atomic<bool> armed{false};
    camera_->SetRequestObserver([&](const fakecam::RecordedRequest& r) {
        if (r.body != "inq=system" || camera_->GetEvents().reboots == 0 || armed.exchange(true))
            return;
        camera_->Update([](fakecam::Settings& s) { s.refusing = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return Refused(kCameraHost, camera_->Port()); }, 2000));
    });
    OpenWizard();
    StartUpgrade(false, false);
    ASSERT_TRUE(WaitForPage(UpgradeWizard::kManualTarget)) << Boxes();
    EXPECT_EQ(BoxTexts(), (std::vector<std::u16string>{Catalogue(209), Catalogue(225)}));
    ExpectFailureBox(Catalogue(225));
    EXPECT_EQ(wizard_->CurrentPage(), wizard_->ManualPage());
    EXPECT_EQ(wizard_->NextButton()->text(), "&Next >");
    EXPECT_TRUE(wizard_->NextButton()->isEnabled());
    EXPECT_TRUE(wizard_->BackButton()->isEnabled());
    EXPECT_TRUE(wizard_->CancelButton()->isEnabled());
    EXPECT_TRUE(wizard_->CloseEnabled());
}

TEST_F(ManualUpgradeTest, CameraSilentAfterTheRestoreEndsTheWaitAfter150Seconds) {
    // The restore is answered; then the camera stays away for good.
    StartCamera([](fakecam::Settings& s) { s.restoreAwayMs = 100'000'000; });
    std::atomic<bool> restored{false};
    Clock::TimePoint restoredAt{};
    camera_->SetRequestObserver([&](const fakecam::RecordedRequest& r) {
        if (r.path != kRestorePath || restored.exchange(true)) return;
        restoredAt = Clock::Now();
    });
    OpenWizard();
    StartUpgrade(true, false);
    ASSERT_TRUE(WaitForPage(UpgradeWizard::kResult, 60000)) << Boxes();
    ASSERT_TRUE(restored.load());
    // 5 s after the restore, then more than 149 s of polls.
    EXPECT_GE(Clock::NominalMsSince(restoredAt), 155000);
    EXPECT_TRUE(statuses_.contains("Reconfiguring"));
    ExpectResultPage();
    EXPECT_EQ(camera_->RequestsTo(kRestorePath).size(), 1u);
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{Catalogue(209)});  // restored: no fault
    EXPECT_FALSE(wizard_->ManualRestoring());
}

// The window can go while the settings are being written back to a camera that took them and
// stays silent: the wizard's end aborts that transfer instead of waiting out the camera's
// time-out (1.8 s at this pace).
TEST_F(ManualUpgradeTest, ClosingDuringARestoreBlockedOnASilentCameraReturnsAtOnce) {
    test::ScopedTimeScale scale(0.03);
    StartCamera([](fakecam::Settings& s) {
        s.silentPaths = {kRestorePath};
        s.rebootAwayMs = 1000;
        s.upgradeAwayMs = 1000;
        s.progressStepMs = 100;
    });
    OpenWizard();
    StartUpgrade(true, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !camera_->RequestsTo(kRestorePath).empty(); }, 30000))
        << Boxes();
    const auto before = std::chrono::steady_clock::now();
    wizard_.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
    EXPECT_EQ(camera_->RequestsTo(kRestorePath).size(), 1u);
    ASSERT_EQ(BackupFiles().size(), 1u);  // not restored: the saved settings stay
    // Cut off: the journal is left open, with the camera and where its settings are.
    const JournalContents journal = Journal();
    ASSERT_TRUE(journal.Trusted()) << journal.problem;
    EXPECT_FALSE(journal.closed);
    const std::vector<JournalCamera> interrupted = journal.InterruptedCameras();
    ASSERT_EQ(interrupted.size(), 1u);
    EXPECT_TRUE(interrupted[0].firmwareSent);
    EXPECT_EQ(fs::path(interrupted[0].settingsPath), BackupFiles()[0]);
}

// Closing the window while Next waits for a silent camera's answer ends the wait at once, and
// nothing more is said about the camera.
TEST_F(ManualUpgradeTest, ClosingWhileTheCameraIsAskedReturnsAtOnce) {
    test::ScopedTimeScale realTime(1.0);  // the inquiry's real 20-second limit
    StartCamera([](fakecam::Settings& s) { s.silentPaths = {"*"}; });
    OpenWizard();
    EnterTarget(false, false);
    QTimer::singleShot(100, wizard_.get(), [this] { wizard_->close(); });
    const auto before = std::chrono::steady_clock::now();
    ClickNext();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
    EXPECT_FALSE(wizard_->isVisible());
    EXPECT_TRUE(BoxTexts().empty()) << Boxes();
}

TEST_F(ManualUpgradeTest, RefusedInquiriesKeepThePageAndSayWhy) {
    struct Case {
        const char* what;
        std::function<void(fakecam::Settings&)> script;
        std::u16string first;  // the case's own message, before the general one
    };
    const Case cases[] = {
        {"silent camera", [](fakecam::Settings& s) { s.silentPaths = {"*"}; }, Catalogue(212)},
        {"authentication demanded",
         [](fakecam::Settings& s) { s.unauthorizedPaths = {"/command/inquiry.cgi"}; },
         u"Please enter correct user name and password for the administrator."},
        {"another model", [](fakecam::Settings& s) { s.modelName = "ZEB-QK4200"; },
         u"This program works for the ZEB-QK420. Please select the correct camera."},
        {"not the administrator", [](fakecam::Settings& s) { s.administrator = "b3RoZXI6eA=="; },
         u"Level 4 users other than Administrator cannot run the program."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartCamera(c.script);
        OpenWizard();
        EnterTarget(false, false);
        ClickNext();
        EXPECT_EQ(wizard_->PageIndex(), UpgradeWizard::kManualTarget);
        const auto boxes = wizard_->QtHost().Boxes();
        ASSERT_EQ(boxes.size(), 2u) << Boxes();
        EXPECT_EQ(boxes[0].text, c.first);
        EXPECT_EQ(boxes[1].text, u"This firmware is not suitable for the target camera.");
        EXPECT_EQ(boxes[1].caption, u"Information");
        EXPECT_EQ(boxes[1].buttons, BoxButtons::Ok);
        EXPECT_EQ(boxes[1].icon, BoxIcon::Question);
        EXPECT_TRUE(wizard_->NextButton()->isEnabled());
        EXPECT_TRUE(camera_->RequestsTo("/command/main.cgi").empty());
        wizard_.reset();
        camera_->Stop();
    }
}

}  // namespace
}  // namespace quor
