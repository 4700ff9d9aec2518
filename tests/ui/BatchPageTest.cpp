// The batch progress page as the user meets it: from the target page through the confirmation,
// the running batch and Abort to the upgrade log and Finish; the Retain/Backup rule; leaving
// the page before the question comes; the log saved as a file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "DetectedRow.h"
#include "FakeFleet.h"
#include "FakeHostServices.h"
#include "JournalFiles.h"
#include "ScopedStateHome.h"
#include "ScopedTimeScale.h"
#include "app/UpgradeWizard.h"
#include "camera/CameraHttpClient.h"
#include "controls/CameraListDelegate.h"
#include "controls/CameraListView.h"
#include "controls/DetectedCameraModel.h"
#include "controls/QtWindowHost.h"
#include "controls/UpgradeLogDialog.h"
#include "fakecam/FakeCamera.h"
#include "journal/JournalContents.h"
#include "journal/JournalStore.h"
#include "lists/DetectedCameraList.h"
#include "pages/AutoTargetPage.h"
#include "pages/BatchPage.h"
#include "pages/LicencePage.h"
#include "pages/ModePage.h"
#include "resources/TextCodec.h"

using namespace quor;

namespace {

using enum UpgradeStatus;

const std::u16string kProceed = u"Proceed to the firmware upgrade?";
using test::kModels;

using Script = std::function<void(fakecam::Settings&)>;
const Script kRefuse = [](fakecam::Settings& s) { s.unauthorizedPaths = {"*"}; };

// Cameras on 127.0.0.2, 127.0.0.3, ... (each its own address: the target page refuses shared
// ones), all with the login admin/quor.
class Cameras {
  public:
    explicit Cameras(const std::vector<Script>& scripts) {
        for (size_t i = 0; i < scripts.size(); ++i) {
            fakecam::Settings s;
            s.serial = "P" + std::to_string(i);
            s.macAddress = "08:00:46:00:01:0" + std::to_string(i);
            if (scripts[i]) scripts[i](s);
            cameras_.Add("127.0.0." + std::to_string(2 + i), 0, s);
        }
    }
    // Lists every camera, checked, with its login.
    void Fill(DetectedCameraList& list) const {
        for (size_t i = 0; i < cameras_.size(); ++i) {
            const auto& c = *cameras_[i];
            const Ipv4Octets address{127, 0, 0, static_cast<uint8_t>(2 + i)};
            list.AddRow(list.RowCount(),
                        test::DetectedRow(u"08-00-46-00-01-0" + std::u16string(1, u'0' + i),
                                          address, c.Port(), u"P" + std::u16string(1, u'0' + i)));
            list.SetCredentials(list.RowCount() - 1, u"admin", u"quor");
        }
    }
    fakecam::FakeCamera& operator[](size_t i) { return *cameras_[i]; }
    QString Address(size_t i) const { return QString::fromStdString(cameras_[i]->Address()); }

  private:
    test::FakeFleet cameras_;
};

class BatchPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(backups_.isValid());
        qputenv("ProgramFiles", backups_.path().toUtf8());
    }
    void TearDown() override {
        wizard_.reset();
        qunsetenv("ProgramFiles");
    }

    // The wizard on the batch page with `cameras` as its targets.
    void OpenOnBatchPage(const Cameras& cameras) {
        UpgradeWizard::Options options;
        options.startDiscovery = false;
        wizard_ = std::make_unique<UpgradeWizard>(nullptr, options);
        wizard_->QtHost().SetAnswerer([](const BoxRequest&) { return BoxAnswer::No; });
        Page().Host().SetAnswerer([this](const BoxRequest& box) {
            questions_.push_back(box);
            const BoxAnswer answer = answers_.empty() ? BoxAnswer::Ok : answers_.front();
            if (!answers_.empty()) answers_.erase(answers_.begin());
            return answer;
        });
        Page().SetServices(&shell_, &files_);
        cameras.Fill(wizard_->AutoTarget()->CameraList());
        wizard_->show();
        QApplication::setActiveWindow(wizard_.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(wizard_.get()));
        Click(Next());
        wizard_->Licence()->AgreeRadio()->click();
        Click(Next());
        wizard_->Mode()->AutomaticRadio()->click();
        Click(Next());
        ASSERT_EQ(wizard_->PageIndex(), 7);
        ASSERT_TRUE(Next()->isEnabled());
        Click(Next());
        ASSERT_EQ(wizard_->PageIndex(), 8);
    }

    BatchPage& Page() { return *wizard_->Batch(); }
    QPushButton* Next() { return wizard_->NextButton(); }
    QPushButton* Back() { return wizard_->BackButton(); }
    QPushButton* Cancel() { return wizard_->CancelButton(); }
    void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    QString Cell(int row, int column) {
        return Page().View()->model()->index(row, column).data().toString();
    }

    QTemporaryDir backups_;
    test::ScopedStateHome state_;
    std::unique_ptr<UpgradeWizard> wizard_;
    std::vector<BoxAnswer> answers_;
    std::vector<BoxRequest> questions_;
    test::RecordingShell shell_;
    test::FakeFileChooser files_;
};

TEST_F(BatchPageTest, FromTheTargetsThroughTheConfirmationToTheLogAndFinish) {
    test::ScopedTimeScale scale(0.02);
    Cameras cameras({{}, kRefuse});
    OpenOnBatchPage(cameras);

    // The list, built from the targets; Upgrade offered; the count at zero.
    ASSERT_EQ(Page().View()->model()->rowCount(), 2);
    EXPECT_EQ(Cell(0, 0), QStringLiteral("001"));
    EXPECT_EQ(Cell(1, 1), cameras.Address(1));
    EXPECT_EQ(Cell(0, 2), QStringLiteral("ZEB-QK420"));
    EXPECT_EQ(Cell(0, 3), QStringLiteral("1.10"));
    EXPECT_EQ(Next()->text(), QStringLiteral("&Upgrade"));
    EXPECT_TRUE(Next()->isEnabled());
    EXPECT_TRUE(Back()->isEnabled());
    EXPECT_EQ(Page().ProceededLabel()->text(), QStringLiteral("Proceeded:"));
    EXPECT_EQ(Page().CounterLabel()->text(), QStringLiteral("0/2"));

    // Retain on by default; Backup only with Retain, and cleared with it.
    QCheckBox* retain = Page().RetainCheck();
    QCheckBox* backup = Page().BackupCheck();
    EXPECT_TRUE(retain->isChecked());
    EXPECT_TRUE(backup->isEnabled());
    EXPECT_FALSE(backup->isChecked());
    Click(backup);
    Click(retain);
    EXPECT_FALSE(backup->isChecked());
    EXPECT_FALSE(backup->isEnabled());
    Click(retain);
    EXPECT_TRUE(backup->isEnabled());
    EXPECT_FALSE(backup->isChecked());

    // Cancel at the question leaves nothing started; Upgrade asks again.
    answers_ = {BoxAnswer::Cancel, BoxAnswer::Ok};
    Click(Next());
    EXPECT_FALSE(retain->isEnabled());
    EXPECT_FALSE(backup->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return questions_.size() == 1; }, 5000));
    EXPECT_EQ(questions_[0].text, kProceed);
    EXPECT_EQ(questions_[0].caption, u"Information");
    EXPECT_EQ(questions_[0].buttons, BoxButtons::OkCancel);
    EXPECT_EQ(questions_[0].icon, BoxIcon::Question);
    EXPECT_TRUE(retain->isEnabled());
    EXPECT_TRUE(backup->isEnabled());
    EXPECT_FALSE(Page().Scheduler().IsRunning());
    EXPECT_EQ(Next()->text(), QStringLiteral("&Upgrade"));
    QTest::qWait(20);
    EXPECT_TRUE(cameras[0].Requests().empty());

    QString log;
    bool enterClosed = true;
    QObject::connect(&Page(), &BatchPage::logOpening, [&](UpgradeLogDialog* dialog) {
        QTimer::singleShot(0, dialog, [&, dialog] {
            log = dialog->Text();
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Upgrade log"));
            EXPECT_TRUE(dialog->TextEdit()->isReadOnly());
            EXPECT_FALSE(dialog->TextEdit()->textCursor().hasSelection());
            QTest::keyClick(dialog, Qt::Key_Return);
            enterClosed = !dialog->isVisible();
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
    });
    Click(Next());
    ASSERT_TRUE(QTest::qWaitFor([&] { return questions_.size() == 2; }, 5000));
    // The batch runs: only Abort is offered, and the window will not close.
    EXPECT_EQ(wizard_->PageIndex(), 9);
    EXPECT_EQ(Next()->text(), QStringLiteral("&Abort"));
    EXPECT_TRUE(Next()->isEnabled());
    EXPECT_FALSE(Back()->isEnabled());
    EXPECT_FALSE(Cancel()->isEnabled());
    EXPECT_FALSE(retain->isEnabled());
    wizard_->close();
    EXPECT_TRUE(wizard_->isVisible());

    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.isEmpty(); }, 60000));
    EXPECT_FALSE(enterClosed);
    EXPECT_EQ(log, QStringLiteral("ZEB-QK420(%1) Completed successfully.\n"
                                  "ZEB-QK420(%2) Login error.\n")
                       .arg(cameras.Address(0), cameras.Address(1)));
    EXPECT_EQ(Page().CounterLabel()->text(), QStringLiteral("2/2"));
    EXPECT_EQ(Cell(0, 3), QStringLiteral("1.11"));
    EXPECT_EQ(Cell(0, 5), QStringLiteral("Completed"));
    EXPECT_EQ(Cell(1, 5), QStringLiteral("Error3"));
    EXPECT_EQ(Page().View()->model()->index(0, 4).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("100%"));
    // The choice made before the question reached the camera: its settings were kept and put
    // back.
    EXPECT_EQ(cameras[0].GetEvents().restores, 1);
    // The run's journal names each camera with the MAC address discovery gave, and is closed.
    {
        const std::vector<std::string> journals = ListJournals();
        ASSERT_EQ(journals.size(), 1u);
        const JournalContents journal = test::ReadJournalFile(journals.front());
        ASSERT_EQ(journal.cameras.size(), 2u);
        EXPECT_EQ(journal.cameras[0].mac, "08-00-46-00-01-00");
        EXPECT_EQ(journal.cameras[1].mac, "08-00-46-00-01-01");
        EXPECT_EQ(journal.mode, "window-batch");
        EXPECT_TRUE(journal.closed);
    }
    EXPECT_EQ(Cancel()->text(), QStringLiteral("&Finish"));
    EXPECT_TRUE(Cancel()->isEnabled());
    EXPECT_FALSE(Next()->isEnabled());
    // The log comes once; Finish, where the keyboard now is, ends the wizard at once, without
    // asking.
    QTest::qWait(50);
    QApplication::setActiveWindow(wizard_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(wizard_.get()));
    ASSERT_EQ(QApplication::focusWidget(), Cancel());
    QTest::keyClick(Cancel(), Qt::Key_Return);
    EXPECT_FALSE(wizard_->isVisible());
    EXPECT_TRUE(wizard_->QtHost().Boxes().empty());
    EXPECT_EQ(questions_.size(), 2u);
}

// A long batch says how far it is in the title while it runs, and asks for attention with a
// word of its result when it ends. A camera that failed (its login refused: "Error3", explained
// when hovered) is run again by the retry once its fault is cleared, after the same question
// and with the same choice; the completed camera is not asked anything again and keeps its
// result, and the log keeps both passes.
TEST_F(BatchPageTest, RetryRunsTheFailedCameraAgainAndLeavesTheCompletedOneAlone) {
    test::ScopedTimeScale scale(0.02);
    Cameras cameras({{}, kRefuse});
    OpenOnBatchPage(cameras);
    const QString title = wizard_->windowTitle();
    QStringList titles;
    QObject::connect(wizard_.get(), &QWidget::windowTitleChanged,
                     [&](const QString& t) { titles << t; });
    std::vector<QString> logs;
    QObject::connect(&Page(), &BatchPage::logOpening, [&](UpgradeLogDialog* dialog) {
        QTimer::singleShot(0, dialog, [&, dialog] {
            logs.push_back(dialog->Text());
            dialog->reject();
        });
    });
    QPushButton* retry = Page().RetryButton();
    EXPECT_FALSE(retry->isVisible());
    Click(Page().BackupCheck());
    Click(Next());  // "&Upgrade", Retain and Backup set; then OK to the question
    ASSERT_TRUE(QTest::qWaitFor([&] { return logs.size() == 1; }, 60000));
    const QString address0 = cameras.Address(0), address1 = cameras.Address(1);
    EXPECT_EQ(logs[0], QStringLiteral("ZEB-QK420(%1) Completed successfully.\n"
                                      "ZEB-QK420(%2) Login error.\n")
                           .arg(address0, address1));
    EXPECT_EQ(Cell(1, 5), QStringLiteral("Error3"));
    const QModelIndex status = Page().View()->model()->index(1, 5);
    EXPECT_EQ(status.data(Qt::ToolTipRole).toString(), QStringLiteral("Login error."));
    // The completed camera's settings were kept (Backup): its status says where.
    const QString kept = Page().View()->model()->index(0, 5).data(Qt::ToolTipRole).toString();
    EXPECT_TRUE(kept.startsWith(
        QStringLiteral("Completed successfully.\nIts settings are kept in \"") + backups_.path()))
        << kept.toStdString();
    EXPECT_TRUE(kept.endsWith(QStringLiteral(".cfg\"."))) << kept.toStdString();

    // The count in the title while the batch ran, the plain title once it is over.
    EXPECT_TRUE(titles.contains(QStringLiteral("0/2 - ") + title))
        << titles.join(u'|').toStdString();
    EXPECT_TRUE(titles.contains(QStringLiteral("1/2 - ") + title))
        << titles.join(u'|').toStdString();
    EXPECT_EQ(wizard_->windowTitle(), title);
    EXPECT_EQ(shell_.Flashes(), 1);
    EXPECT_EQ(
        shell_.Notifications(),
        std::vector<std::u16string>{u"Firmware upgrade finished\n1 camera completed, 1 did not."});
    EXPECT_EQ(Cancel()->text(), QStringLiteral("&Finish"));
    ASSERT_TRUE(retry->isVisible());
    EXPECT_TRUE(retry->isEnabled());
    EXPECT_FALSE(Page().RetainCheck()->isEnabled());

    // Cancel at the question changes nothing; OK runs the failed camera, its fault now gone.
    cameras[1].Update([](fakecam::Settings& s) { s.unauthorizedPaths.clear(); });
    const size_t asked = cameras[0].Requests().size();
    const int restoresBefore = cameras[0].GetEvents().restores;
    answers_ = {BoxAnswer::Cancel};
    Click(retry);
    ASSERT_TRUE(QTest::qWaitFor([&] { return questions_.size() == 2; }, 5000));
    EXPECT_EQ(questions_[1].text, kProceed);
    EXPECT_TRUE(retry->isVisible());
    EXPECT_TRUE(retry->isEnabled());
    EXPECT_FALSE(Page().Scheduler().IsRunning());
    EXPECT_EQ(Cell(1, 5), QStringLiteral("Error3"));

    Click(retry);
    ASSERT_TRUE(QTest::qWaitFor([&] { return questions_.size() == 3; }, 5000));
    EXPECT_EQ(questions_[2].text, kProceed);
    EXPECT_FALSE(retry->isVisible());
    EXPECT_EQ(Next()->text(), QStringLiteral("&Abort"));
    EXPECT_FALSE(Cancel()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return logs.size() == 2; }, 60000));
    EXPECT_EQ(logs[1], logs[0] + QStringLiteral("Retry of the cameras that did not complete:\n"
                                                "ZEB-QK420(%1) Completed successfully.\n")
                                     .arg(address1));
    EXPECT_EQ(Cell(0, 5), QStringLiteral("Completed"));
    EXPECT_EQ(Cell(1, 5), QStringLiteral("Completed"));
    EXPECT_EQ(Cell(1, 3), QStringLiteral("1.11"));
    EXPECT_EQ(Page().CounterLabel()->text(), QStringLiteral("2/2"));
    // The completed camera was left alone; the retried one kept the batch's choice (Retain and
    // Backup: its settings were written back, and their file kept).
    EXPECT_EQ(cameras[0].Requests().size(), asked);
    EXPECT_EQ(cameras[0].GetEvents().restores, restoresBefore);
    EXPECT_EQ(cameras[1].GetEvents().restores, 1);
    EXPECT_TRUE(Page()
                    .View()
                    ->model()
                    ->index(1, 5)
                    .data(Qt::ToolTipRole)
                    .toString()
                    .contains(QStringLiteral("Its settings are kept in")));
    EXPECT_TRUE(titles.contains(QStringLiteral("1/2 - ") + title));
    EXPECT_EQ(wizard_->windowTitle(), title);
    EXPECT_EQ(shell_.Flashes(), 2);
    EXPECT_EQ(shell_.Notifications().back(),
              u"Firmware upgrade finished\n2 cameras completed, 0 did not.");
    EXPECT_FALSE(retry->isVisible());
    EXPECT_EQ(Cancel()->text(), QStringLiteral("&Finish"));
    EXPECT_TRUE(Cancel()->isEnabled());
}

// The window opens at its frame's size, which is also its least, and may grow: at twice the
// size, page 7's address column shows a whole address and the batch list shows twice the rows.
TEST_F(BatchPageTest, AtTwiceItsSizeTheListsUseTheRoom) {
    UpgradeWizard::Options options;
    options.startDiscovery = false;
    wizard_ = std::make_unique<UpgradeWizard>(nullptr, options);
    DetectedCameraList& list = wizard_->AutoTarget()->CameraList();
    for (int n = 0; n < 40; ++n) {
        list.AddRow(list.RowCount(),
                    test::DetectedRow(u"08-00-46-00-02-" + Utf8ToUtf16(std::to_string(10 + n)),
                                      {192, 168, 100, static_cast<uint8_t>(100 + n)}, 65400 + n,
                                      u"S" + Utf8ToUtf16(std::to_string(n))));
        list.SetCredentials(n, u"admin", u"quor");
    }
    wizard_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard_.get()));
    EXPECT_EQ(wizard_->size(), QSize(534, 375));
    EXPECT_EQ(wizard_->minimumSize(), QSize(534, 375));
    EXPECT_GT(wizard_->maximumWidth(), 534);
    EXPECT_TRUE(wizard_->windowFlags() & Qt::WindowMaximizeButtonHint);
    Click(Next());
    wizard_->Licence()->AgreeRadio()->click();
    Click(Next());
    wizard_->Mode()->AutomaticRadio()->click();
    Click(Next());
    ASSERT_EQ(wizard_->PageIndex(), 7);

    CameraListView* targets = wizard_->AutoTarget()->View();
    const int column = DetectedCameraModel::kAddress;
    const QString address = targets->model()->index(39, column).data().toString();
    ASSERT_EQ(address, QStringLiteral("192.168.100.139:65439"));
    const int needed =
        targets->fontMetrics().horizontalAdvance(address) + 2 * CameraListDelegate::kTextMargin;
    EXPECT_LT(targets->columnWidth(column), needed) << "cut at the frame's own size";
    wizard_->resize(2 * 534, 2 * 375);
    QApplication::processEvents();
    EXPECT_EQ(wizard_->AutoTarget()->size().width(), 2 * 534);
    EXPECT_GE(targets->columnWidth(column), needed);
    // The columns fill the list and no more: no scroll bar to reach the last one.
    EXPECT_LE(targets->horizontalHeader()->length(), targets->viewport()->width());

    Click(Next());
    ASSERT_EQ(wizard_->PageIndex(), 8);
    CameraListView* batch = Page().View();
    auto rowsShown = [&] { return batch->viewport()->height() / batch->rowHeight(0); };
    const int large = rowsShown();
    wizard_->resize(534, 375);
    QApplication::processEvents();
    const int small = rowsShown();
    EXPECT_GE(small, 10);
    EXPECT_GE(large, 2 * small);
}

TEST_F(BatchPageTest, AbortLetsTheCameraInProgressFinishAndStartsNoOther) {
    test::ScopedTimeScale scale(0.02);
    Cameras cameras({{}, {}});
    OpenOnBatchPage(cameras);
    Click(Page().RetainCheck());  // no settings to keep: a shorter upgrade
    QString log;
    QObject::connect(&Page(), &BatchPage::logOpening, [&](UpgradeLogDialog* dialog) {
        QTimer::singleShot(0, dialog, [&, dialog] {
            log = dialog->Text();
            dialog->CloseButton()->click();
        });
    });
    Click(Next());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Page().Scheduler().Row(0).status == kPrepare; }, 10000));
    Click(Next());  // "&Abort"
    EXPECT_FALSE(Next()->isEnabled());
    EXPECT_TRUE(Page().Scheduler().AbortRequested());

    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.isEmpty(); }, 60000));
    EXPECT_EQ(log,
              QStringLiteral("ZEB-QK420(%1) Completed successfully.\n").arg(cameras.Address(0)));
    EXPECT_EQ(Page().CounterLabel()->text(), QStringLiteral("2/2"));
    EXPECT_EQ(Cell(1, 5), QStringLiteral("Standby"));
    EXPECT_TRUE(cameras[1].Requests().empty());
    EXPECT_EQ(Cancel()->text(), QStringLiteral("&Finish"));
}

// Leaving the page while the question is due withdraws it, as Cancel would: no question over
// another page, and no batch that Abort could not reach. Coming back builds the list afresh
// from the targets as they are then, its count included.
TEST_F(BatchPageTest, LeavingBeforeTheQuestionWithdrawsIt) {
    Cameras cameras({{}, {}});
    OpenOnBatchPage(cameras);
    EXPECT_EQ(Page().CounterLabel()->text(), QStringLiteral("0/2"));
    wizard_->OnNext();  // "&Upgrade": the question is due in 100 ms
    EXPECT_TRUE(Page().ConfirmPending());
    wizard_->OnBack();
    EXPECT_EQ(wizard_->PageIndex(), 7);
    EXPECT_FALSE(Page().ConfirmPending());
    QTest::qWait(300);
    EXPECT_TRUE(questions_.empty());
    EXPECT_FALSE(Page().Scheduler().IsRunning());

    // One camera fewer, and back on the page: a fresh list with its choices open, still nothing
    // asked or started.
    wizard_->AutoTarget()->CameraList().ClickCheckBox(1);
    Click(Next());
    ASSERT_EQ(wizard_->PageIndex(), 8);
    EXPECT_TRUE(Page().RetainCheck()->isEnabled());
    EXPECT_TRUE(Page().BackupCheck()->isEnabled());
    EXPECT_EQ(Page().CounterLabel()->text(), QStringLiteral("0/1"));
    EXPECT_EQ(Page().View()->model()->rowCount(), 1);
    EXPECT_EQ(Next()->text(), QStringLiteral("&Upgrade"));
    EXPECT_TRUE(questions_.empty());
    EXPECT_TRUE(cameras[0].Requests().empty());
}

// Cancel within the short delay between "&Upgrade" and its question: the question that was due
// is withdrawn before the wizard asks to quit, so the two never stand one over the other (the
// quit question stays up a while, as a user would leave it). Whatever the answer, nothing has
// started: no camera is asked anything, and a wizard that closes has no camera in progress.
// While the question to proceed is up, Cancel, Escape and Close do not ask to quit at all.
TEST_F(BatchPageTest, CancelWithinTheConfirmationDelayStartsNothing) {
    const std::u16string kQuit = u"Quit the firmware upgrade?";
    for (BoxAnswer quitAnswer : {BoxAnswer::Yes, BoxAnswer::No}) {
        SCOPED_TRACE(quitAnswer == BoxAnswer::Yes ? "yes" : "no");
        questions_.clear();
        Cameras cameras({{}, {}});
        OpenOnBatchPage(cameras);
        std::vector<std::u16string> wizardBoxes;
        wizard_->QtHost().SetAnswerer([&](const BoxRequest& box) {
            wizardBoxes.push_back(box.text);
            // Well past the confirmation's 100 ms while this question is up.
            QTest::qWait(400);
            return quitAnswer;
        });
        wizard_->OnNext();  // "&Upgrade": the question to proceed is due in 100 ms
        ASSERT_TRUE(Page().ConfirmPending());
        Click(Cancel());
        EXPECT_EQ(wizardBoxes, std::vector<std::u16string>{kQuit});
        EXPECT_TRUE(questions_.empty());
        EXPECT_FALSE(Page().ConfirmPending());
        EXPECT_FALSE(Page().Scheduler().IsRunning());
        QTest::qWait(200);
        EXPECT_TRUE(questions_.empty());
        for (size_t i = 0; i < 2; ++i) EXPECT_TRUE(cameras[i].Requests().empty()) << i;
        if (quitAnswer == BoxAnswer::Yes) {
            EXPECT_FALSE(wizard_->isVisible());
            continue;
        }

        // The wizard stays with its choices open. Upgrade asks again; while that question is up,
        // Cancel, Escape and the window's Close leave it alone and ask nothing.
        EXPECT_TRUE(wizard_->isVisible());
        EXPECT_TRUE(Page().RetainCheck()->isEnabled());
        EXPECT_EQ(Next()->text(), QStringLiteral("&Upgrade"));
        wizardBoxes.clear();
        bool stillShown = false;
        Page().Host().SetAnswerer([&](const BoxRequest& box) {
            questions_.push_back({box.text, u""});
            wizard_->OnCancel();
            QTest::keyClick(wizard_.get(), Qt::Key_Escape);
            wizard_->close();
            stillShown = wizard_->isVisible();
            return BoxAnswer::Cancel;
        });
        Click(Next());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !questions_.empty(); }, 5000));
        EXPECT_EQ(questions_[0].text, kProceed);
        EXPECT_TRUE(stillShown);
        EXPECT_TRUE(wizardBoxes.empty());
        EXPECT_TRUE(wizard_->isVisible());
        EXPECT_FALSE(Page().Scheduler().IsRunning());
        EXPECT_TRUE(Page().RetainCheck()->isEnabled());
    }
}

TEST_F(BatchPageTest, AHeadingClickBeepsAndNeverSorts) {
    Cameras cameras({{}, {}, {}});
    OpenOnBatchPage(cameras);
    QHeaderView* header = Page().View()->horizontalHeader();
    for (int section : {1, 2, 5}) {
        const int x = header->sectionViewportPosition(section) + header->sectionSize(section) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }
    EXPECT_EQ(shell_.Beeps(), 3);
    EXPECT_FALSE(header->isSortIndicatorShown());
    for (int row = 0; row < 3; ++row) EXPECT_EQ(Cell(row, 1), cameras.Address(row));
}

// The page alone: an empty batch is over as soon as it is built, even right after a list whose
// count stood at 0 as well; the log of a batch is saved as a text file, and a file that cannot
// be written is told.
TEST(BatchPageAloneTest, EmptyBatchEndsAtOnceAndTheLogIsSaved) {
    test::ScopedTimeScale scale(0.01);
    test::ScopedStateHome state;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    BatchFirmware firmware;
    firmware.modelNames = kModels;
    firmware.versionLabel = "ver1.11";
    static const uint8_t image[16] = {};
    firmware.images[0] = {image, sizeof image};
    BatchPage page(nullptr, firmware);
    test::RecordingShell shell;
    test::FakeFileChooser files;
    page.SetServices(&shell, &files);
    std::vector<FrameState> states;
    page.SetFrameStateHandler([&](FrameState state) { states.push_back(state); });
    std::vector<std::u16string> boxes;
    page.Host().SetAnswerer([](const BoxRequest&) { return BoxAnswer::Ok; });

    // A list that is shown, counted ("0/1") and left unstarted.
    Cameras cameras({kRefuse});
    DetectedCameraList list(nullptr, kModels);
    cameras.Fill(list);
    page.SetTargetList(&list);
    page.show();
    page.OnShown();
    QTest::qWait(50);
    EXPECT_EQ(page.CounterLabel()->text(), QStringLiteral("0/1"));

    DetectedCameraList empty(nullptr, kModels);
    page.SetTargetList(&empty);
    page.ResetPrepared();
    int logs = 0;
    QString shown;
    auto connection = QObject::connect(&page, &BatchPage::logOpening, [&](UpgradeLogDialog* d) {
        ++logs;
        shown = d->Text();
        QTimer::singleShot(0, d, &QDialog::reject);
    });
    page.OnShown();
    ASSERT_TRUE(QTest::qWaitFor([&] { return logs == 1; }, 5000));
    EXPECT_EQ(states, (std::vector<FrameState>{FrameState::UpgradeOffered,
                                               FrameState::UpgradeOffered, FrameState::BatchOver}));
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(page.CounterLabel()->text(), QStringLiteral("0/0"));
    QObject::disconnect(connection);

    // The camera, which refuses the login: the batch is over in a moment.
    page.SetTargetList(&list);
    page.ResetPrepared();
    page.OnShown();
    const QString expected = QStringLiteral("ZEB-QK420(%1) Login error.\n").arg(cameras.Address(0));
    struct Case {
        const char* name;
        QString path;  // empty: the user cancels the chooser
        bool saved;
    };
    const std::vector<Case> cases = {
        {"cancelled", QString(), false},
        {"written", dir.filePath(QStringLiteral("log.txt")), true},
        {"folder missing", dir.filePath(QStringLiteral("missing/log.txt")), false},
    };
    QObject::connect(&page, &BatchPage::logOpening, [&](UpgradeLogDialog* d) {
        ++logs;
        shown = d->Text();
        d->Host().SetAnswerer([&](const BoxRequest& box) {
            boxes.push_back(box.text);
            return BoxAnswer::Ok;
        });
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            files.SetPath(c.path.toStdString());
            EXPECT_EQ(d->Save(), c.saved);
        }
        EXPECT_TRUE(files.SuggestedName().starts_with(u"upgrade-log-"));
        QTimer::singleShot(0, d, &QDialog::reject);
    });
    page.RequestStart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return logs == 2; }, 30000));
    EXPECT_EQ(shown, expected);
    QFile saved(dir.filePath(QStringLiteral("log.txt")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), expected);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing/log.txt"))));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(QString::fromStdU16String(boxes[0]).contains(QStringLiteral("missing/log.txt")));
}

}  // namespace
