// The recovery dialog before page 0, driven with real clicks and keys against a fake camera
// that came back from an interrupted upgrade on the new firmware with its factory settings.

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "ScopedBackupRoot.h"
#include "ScopedStateHome.h"
#include "ScopedTimeScale.h"
#include "camera/ConfigBackup.h"
#include "camera/UpgradeStatus.h"
#include "fakecam/FakeCamera.h"
#include "journal/JournalStore.h"
#include "journal/RecoverySession.h"
#include "journal/UpgradeJournal.h"
#include "pages/RecoveryDialog.h"
#include "platform/Crc32.h"

namespace quor {
namespace {

using enum UpgradeStatus;

namespace fs = std::filesystem;

// These are the camera's own settings, saved before the upgrade. They differ from the factory
// configBytes so that a restore request's body can be told apart from what the camera already
// holds.
const std::string kOwnSettings = "[camera]\nname=the camera's own settings\n";

// A window batch with Retain that died after the camera's firmware went out, and the camera
// back on 1.11.
class RecoveryDialogTest : public ::testing::Test {
  protected:
    // SetUp builds the state that an interrupted run leaves behind: a fake camera answering on
    // 1.11 with factory settings, a backup file holding kOwnSettings, and a journal left at
    // kUploading with no end recorded.
    void SetUp() override {
        fakecam::Settings settings;
        settings.serial = "S2";
        settings.softVersion = "1.11";
        settings.configBytes = "[camera]\nname=factory\n";
        // The port is passed as 0. Afterwards the test reads Host(), Port() and Address() back
        // from the started camera instead of assuming them.
        camera_ = std::make_unique<fakecam::FakeCamera>("127.0.72.2", 0, settings);
        ASSERT_TRUE(camera_->Start()) << camera_->ErrorText();

        const std::string folder = ConfigBackup::BackupRoot() + "/2612130927";
        ASSERT_TRUE(ConfigBackup::EnsureFolders(folder + "/"));
        // The backup file name carries serial S2, the same serial the fake camera reports and the
        // journal records.
        settingsPath_ = folder + "/zeb-qk420.S2.cfg";
        std::ofstream(settingsPath_, std::ios::binary) << kOwnSettings;
        // The record holds the camera address, path, byte count and CRC-32 of kOwnSettings. It is
        // attached to the Firmware step, which gives a restore the file to send and a way to check
        // it.
        const ConfigBackup saved(camera_->Address(), settingsPath_, kOwnSettings.size(),
                                 Crc32(kOwnSettings.data(), kOwnSettings.size()), false);
        UpgradeJournal journal;
        // The journal records camera 0 on version 1.10, so a camera now answering 1.11 shows that
        // the firmware went out before the run stopped.
        ASSERT_TRUE(journal.Begin(JournalMode::WindowBatch, {.retain = true}));
        journal.Camera(0, camera_->Host(), camera_->Port(), "ZEB-QK420", "S2", "", "1.10");
        // The entries are written in run order: statuses, the Reboot step, the Firmware step with
        // its backup, then kUploading as the last status.
        for (UpgradeStatus status : {kPrepare, kSavingConfigFile}) journal.Status(0, status);
        journal.Step(0, CameraStep::Reboot, nullptr);
        journal.Step(0, CameraStep::Firmware, &saved);
        journal.Status(0, kUploading);
    }

    // The interrupted run as the program finds it at its start.
    std::unique_ptr<RecoverySession> Session() {
        // Session scans the journals as the program does at start, expects nothing to be set
        // aside, and returns null when no interrupted run is found. Tests use that null to check
        // that a run is no longer offered.
        JournalScan scan;
        std::unique_ptr<InterruptedRun> run = FindInterruptedRun(scan);
        EXPECT_TRUE(scan.setAside.empty());
        if (!run) return nullptr;
        return std::make_unique<RecoverySession>(std::move(run), EmbeddedRecoveryFirmware());
    }

    // These scoped settings are declared before camera_, so they outlive it: members are destroyed
    // in reverse order of declaration.
    test::ScopedTimeScale scale_{0.005};
    test::ScopedStateHome state_;
    test::ScopedBackupRoot backups_;
    std::unique_ptr<fakecam::FakeCamera> camera_;
    std::string settingsPath_;
};

TEST_F(RecoveryDialogTest, RestoreSettingsWritesTheCamerasOwnSettingsBackWithoutFreezing) {
    std::unique_ptr<RecoverySession> session = Session();
    ASSERT_TRUE(session);
    RecoveryDialog dialog(*session);
    dialog.show();
    QTableWidget* table = dialog.Table();
    // There is one row per journalled camera, with six columns: address, model, serial, last
    // status, backup path, and a result column that starts empty.
    ASSERT_EQ(table->rowCount(), 1);
    const QStringList expected = {
        QString::fromStdString(camera_->Address()), "ZEB-QK420", "S2", "Uploading",
        QString::fromStdString(settingsPath_),      ""};
    for (int column = 0; column < table->columnCount(); ++column)
        EXPECT_EQ(table->item(0, column)->text(), expected[column]) << column;
    bool headingShown = false;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        headingShown = headingShown || label->text() == "The last firmware upgrade did not finish.";
    EXPECT_TRUE(headingShown);
    EXPECT_EQ(dialog.RestoreButton()->text(), "&Restore settings");
    EXPECT_EQ(dialog.LaterButton()->text(), "&Later");
    EXPECT_EQ(dialog.ForgetButton()->text(), "&Forget");

    QTest::mouseClick(dialog.RestoreButton(), Qt::LeftButton);
    // The click returns while the camera is still being recovered: the window goes on.
    EXPECT_TRUE(dialog.Recovering());
    // While recovery runs, both Restore and Forget are disabled, so neither can be clicked a
    // second time.
    EXPECT_FALSE(dialog.RestoreButton()->isEnabled());
    EXPECT_FALSE(dialog.ForgetButton()->isEnabled());
    // QTRY polls with event processing for up to 60 s. Because the dialog keeps handling events,
    // the result cell can change while the test waits, which is the "without freezing" part.
    QTRY_VERIFY_WITH_TIMEOUT(table->item(0, 5)->text().startsWith("Restored: "), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(session->Closed(), 10000);
    EXPECT_EQ(table->item(0, 5)->text(),
              "Restored: Its settings were written back; it answers on version 1.11.");
    // Exactly one request goes to the configuration endpoint, and its body must contain the
    // camera's own settings.
    const auto restores = camera_->RequestsTo("/command/all-configuration.cgi");
    ASSERT_EQ(restores.size(), 1u);
    EXPECT_NE(restores[0].body.find(kOwnSettings), std::string::npos);

    // Closed: the next start finds nothing to recover.
    session.reset();
    // Once the session has closed, a fresh scan must find nothing to recover.
    EXPECT_EQ(Session(), nullptr);
}

TEST_F(RecoveryDialogTest, LaterAndEscapeAskAgainNextStartForgetDoesNotAndEachKeepsTheFile) {
    struct Case {
        const char* name;
        std::function<void(RecoveryDialog&)> leave;
        bool offeredAgain;
    };
    // The order of the cases matters. Escape and Later leave the run in place, so it is still
    // there for Forget, which runs last; if Forget came first, the next Session() would be null
    // and ASSERT_TRUE would fail.
    const Case cases[] = {
        {"Escape", [](RecoveryDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, true},
        {"Later", [](RecoveryDialog& d) { QTest::mouseClick(d.LaterButton(), Qt::LeftButton); },
         true},
        {"Forget", [](RecoveryDialog& d) { QTest::mouseClick(d.ForgetButton(), Qt::LeftButton); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<RecoverySession> session = Session();
        ASSERT_TRUE(session);
        RecoveryDialog dialog(*session);
        dialog.show();
        // The dialog is made the active window before keys are sent to it, so the Escape case acts
        // on a focused dialog.
        QApplication::setActiveWindow(&dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        // Each button is reached from the keyboard by its mnemonic.
        EXPECT_EQ(dialog.RestoreButton()->shortcut(), QKeySequence("Alt+R"));
        EXPECT_EQ(dialog.LaterButton()->shortcut(), QKeySequence("Alt+L"));
        EXPECT_EQ(dialog.ForgetButton()->shortcut(), QKeySequence("Alt+F"));
        c.leave(dialog);
        EXPECT_FALSE(dialog.isVisible());
        session.reset();
        // Each case reads the journal afresh after its session is released.
        EXPECT_EQ(Session() != nullptr, c.offeredAgain);
        // None of the three ways out contacts the camera or deletes the backup file.
        EXPECT_TRUE(camera_->Requests().empty());
        EXPECT_TRUE(fs::exists(settingsPath_));
    }
}

}  // namespace
}  // namespace quor
