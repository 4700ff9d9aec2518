// The wizard frame as the user meets it: titles, the first three pages, the button states, the
// licence gate, Cancel's question, Enter and Escape, and the hidden mode.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "app/ManualUpgradeDriver.h"
#include "app/UpgradeWizard.h"
#include "camera/CameraHttpClient.h"
#include "controls/QtWindowHost.h"
#include "discovery/DiscoveryState.h"
#include "pages/IpAddressEdit.h"
#include "pages/LicencePage.h"
#include "pages/ManualTargetPage.h"
#include "pages/ModePage.h"
#include "pages/PrecautionsPage.h"

using namespace quor;

namespace {

// These are the exact box texts that CountBoxes and the tests compare against what QtHost
// recorded.
const std::u16string kQuit = u"Quit the firmware upgrade?";
const std::u16string kHidden =
    u"I become 'Velmarin' mode.\r\nThis mode would be released from using IP address strictly.";

class WizardFlowTest : public ::testing::Test {
  protected:
    void SetUp() override { Open(); }

    void Open() {
        UpgradeWizard::Options options;
        // Discovery is switched off, so these tests drive the frame and pages alone.
        options.startDiscovery = false;
        wizard_ = std::make_unique<UpgradeWizard>(nullptr, options);
        // The answerer reads nextAnswer_ at the moment each box appears, so a test sets it before
        // the action that raises the box.
        wizard_->QtHost().SetAnswerer([this](const BoxRequest&) { return nextAnswer_; });
        wizard_->show();
        // The wizard is made the active window so that key clicks and releases reach it.
        QApplication::setActiveWindow(wizard_.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(wizard_.get()));
    }

    UpgradeWizard& W() { return *wizard_; }
    QPushButton* Next() { return W().NextButton(); }
    QPushButton* Back() { return W().BackButton(); }
    QPushButton* Cancel() { return W().CancelButton(); }
    void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // A radio button reacts to clicks on its mark and caption, at its left.
    void Choose(QRadioButton* radio) {
        // QTest clicks a widget's centre by default. The point at x 6, halfway down, lands on the
        // radio's mark instead.
        QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2));
    }

    // Precautions -> licence (agreed) -> mode page.
    void GoToModePage() {
        Click(Next());
        // click() checks the radio directly, without a mouse event.
        W().Licence()->AgreeRadio()->click();
        Click(Next());
        ASSERT_EQ(W().PageIndex(), 2);
    }

    // QtHost's Boxes list accumulates every box recorded so far, so this count grows across a test
    // unless ClearBoxes is called.
    int CountBoxes(const std::u16string& text) {
        int n = 0;
        for (const auto& box : W().QtHost().Boxes()) n += box.text == text;
        return n;
    }

    // Because the default answer is No, Cancel's question keeps the window open unless a test
    // changes the answer.
    BoxAnswer nextAnswer_ = BoxAnswer::No;
    std::unique_ptr<UpgradeWizard> wizard_;
};

TEST_F(WizardFlowTest, OpensOnThePrecautionsPage) {
    EXPECT_EQ(W().windowTitle(), QStringLiteral("Quor ZEB-QK420 ver1.11 Firmware Upgrade"));
    EXPECT_EQ(W().PageIndex(), 0);
    EXPECT_EQ(W().CurrentPage(), W().Precautions());
    EXPECT_TRUE(W().Precautions()->isVisible());
    EXPECT_FALSE(W().Licence()->isVisible());
    EXPECT_EQ(W().Precautions()->HeadlineEdit()->text(),
              QStringLiteral("ZEB-QK420 ver1.11 Firmware Upgrade"));
    EXPECT_TRUE(W().Precautions()->BodyEdit()->toPlainText().startsWith(
        QStringLiteral("Operating Precautions\n\n\nYou are strongly recommended")));
    EXPECT_EQ(Next()->text(), QStringLiteral("&Next >"));
    EXPECT_EQ(Back()->text(), QStringLiteral("< &Back"));
    EXPECT_EQ(Cancel()->text(), QStringLiteral("Cancel"));
    EXPECT_TRUE(Next()->isEnabled());
    EXPECT_FALSE(Back()->isEnabled());
    EXPECT_TRUE(Cancel()->isEnabled());
    EXPECT_FALSE(W().IndicatorVisible());
    EXPECT_EQ(W().ModelNames().front(), "ZEB-QK420");
    EXPECT_EQ(W().VersionLabel(), "ver1.11");
    // The first image's size is expected to be exactly 9216000 bytes.
    EXPECT_EQ(W().Images()[0].size, 9216000u);
    EXPECT_TRUE(W().QtHost().Boxes().empty());
}

// A run whose waits are shortened for testing says so in the title, whichever page set it.
TEST_F(WizardFlowTest, ATimeScaleFromTheEnvironmentIsInTheTitle) {
    // The variable is set before Open so that the new wizard reads it. It is unset right
    // afterwards so it cannot reach later tests. Open replaces the wizard SetUp made, which the
    // unique_ptr then destroys.
    ASSERT_EQ(setenv("QUOR_TIME_SCALE", "0.05", 1), 0);
    Open();
    unsetenv("QUOR_TIME_SCALE");
    const QString mark = QStringLiteral(" [QUOR_TIME_SCALE=0.05: test timing]");
    EXPECT_EQ(W().windowTitle(), QStringLiteral("Quor ZEB-QK420 ver1.11 Firmware Upgrade") + mark);
    // The timing mark is appended even to a title set after construction.
    W().setWindowTitle(QStringLiteral("Another page"));
    EXPECT_EQ(W().windowTitle(), QStringLiteral("Another page") + mark);
}

TEST_F(WizardFlowTest, LicenceGatesNextAndKeepsItsChoice) {
    Click(Next());
    ASSERT_EQ(W().PageIndex(), 1);
    LicencePage* licence = W().Licence();
    EXPECT_TRUE(licence->isVisible());
    EXPECT_TRUE(Back()->isEnabled());
    // The page opens on "Not agree", with focus on it, which is why Next starts disabled.
    EXPECT_TRUE(licence->NotAgreeRadio()->isChecked());
    EXPECT_EQ(licence->NotAgreeRadio()->text(), QStringLiteral("N&ot agree"));
    EXPECT_EQ(licence->AgreeRadio()->text(), QStringLiteral("&Agree"));
    EXPECT_TRUE(licence->NotAgreeRadio()->hasFocus());
    EXPECT_TRUE(licence->AgreementEdit()->isReadOnly());
    EXPECT_GT(licence->AgreementEdit()->toPlainText().size(), 1000);
    EXPECT_FALSE(Next()->isEnabled());

    // Next does nothing while disabled, by click or by Enter.
    Click(Next());
    // Enter pressed on a radio must not advance the page while Next is disabled.
    QTest::keyClick(licence->NotAgreeRadio(), Qt::Key_Return);
    EXPECT_EQ(W().PageIndex(), 1);

    // Each change of choice enables or disables Next at once.
    Choose(licence->AgreeRadio());
    EXPECT_TRUE(Next()->isEnabled());
    Choose(licence->NotAgreeRadio());
    EXPECT_FALSE(Next()->isEnabled());
    Choose(licence->AgreeRadio());
    Click(Next());
    ASSERT_EQ(W().PageIndex(), 2);

    // Back to the licence page: the choice is still "Agree", Next still enabled.
    Click(Back());
    EXPECT_EQ(W().PageIndex(), 1);
    // Coming back restores both the checked radio and the focus on it.
    EXPECT_TRUE(licence->AgreeRadio()->isChecked());
    EXPECT_TRUE(licence->AgreeRadio()->hasFocus());
    EXPECT_TRUE(Next()->isEnabled());
    Click(Back());
    EXPECT_EQ(W().PageIndex(), 0);
    EXPECT_FALSE(Back()->isEnabled());
    EXPECT_TRUE(Next()->isEnabled());
}

// Automatic is the default mode, and IsManual reports the checked radio.
TEST_F(WizardFlowTest, ModePageShowsItsCaptionsAndReportsTheChoice) {
    GoToModePage();
    ModePage* mode = W().Mode();
    EXPECT_TRUE(mode->isVisible());
    EXPECT_EQ(mode->Group()->title(), QStringLiteral("&Upgrade mode"));
    EXPECT_EQ(mode->AutomaticRadio()->text(), QStringLiteral("Automatic mode"));
    EXPECT_EQ(mode->ManualRadio()->text(), QStringLiteral("Manual mode"));
    EXPECT_TRUE(mode->Explanation()->text().startsWith(QStringLiteral("Automatic mode detects")));
    EXPECT_TRUE(mode->AutomaticRadio()->isChecked());
    EXPECT_TRUE(mode->AutomaticRadio()->hasFocus());
    EXPECT_FALSE(mode->IsManual());

    // Manual mode leads to the manual target page; Back returns to the mode page, which kept
    // the choice and focuses it.
    Choose(mode->ManualRadio());
    EXPECT_TRUE(mode->IsManual());
    Click(Next());
    EXPECT_EQ(W().PageIndex(), 3);
    EXPECT_EQ(W().CurrentPage(), reinterpret_cast<QWidget*>(W().ManualPage()));
    EXPECT_TRUE(Next()->isEnabled());
    EXPECT_TRUE(Back()->isEnabled());
    EXPECT_TRUE(W().CloseEnabled());
    Click(Back());
    EXPECT_EQ(W().PageIndex(), 2);
    EXPECT_TRUE(mode->ManualRadio()->isChecked());
    EXPECT_TRUE(mode->ManualRadio()->hasFocus());

    // Automatic mode leads to the automatic target page; while discovery has not been asked to
    // stop, Next waits for the page to enable it. Back re-enables it.
    Choose(mode->AutomaticRadio());
    Click(Next());
    // Automatic mode jumps to page index 7. With no discovery run, Next there stays disabled.
    EXPECT_EQ(W().PageIndex(), 7);
    EXPECT_FALSE(Next()->isEnabled());
    Click(Back());
    EXPECT_EQ(W().PageIndex(), 2);
    // Leaving page 7 with Back enables Next again and restores its caption.
    EXPECT_TRUE(Next()->isEnabled());
    EXPECT_EQ(Next()->text(), QStringLiteral("&Next >"));
}

TEST_F(WizardFlowTest, CancelClosesAtOnceBeforeTheModePageHasBeenLeft) {
    // For each page before the mode page is left, the test reopens the wizard (the previous one is
    // closed) and clicks Cancel. The window must close with no box shown.
    for (int page = 0; page <= 2; ++page) {
        if (page > 0) Open();
        if (page >= 1) Click(Next());
        if (page == 2) {
            W().Licence()->AgreeRadio()->click();
            Click(Next());
        }
        ASSERT_EQ(W().PageIndex(), page);
        Click(Cancel());
        EXPECT_FALSE(W().isVisible()) << "page " << page;
        // Cancel ends the dialog as rejected.
        EXPECT_EQ(W().result(), QDialog::Rejected);
        EXPECT_TRUE(W().QtHost().Boxes().empty()) << "page " << page;
    }
}

TEST_F(WizardFlowTest, CancelAsksOnceTheModePageHasBeenLeft) {
    GoToModePage();
    Click(Next());  // automatic mode
    ASSERT_EQ(W().PageIndex(), 7);
    // Reaching page 7 arms the question on Cancel.
    EXPECT_TRUE(W().ConfirmOnCancel());

    // Answering No leaves the window open with exactly one question recorded.
    nextAnswer_ = BoxAnswer::No;
    Click(Cancel());
    ASSERT_EQ(W().QtHost().Boxes().size(), 1u);
    const auto box = W().QtHost().Boxes()[0];
    EXPECT_EQ(box.text, kQuit);
    EXPECT_EQ(box.caption, u"Information");
    EXPECT_EQ(box.buttons, BoxButtons::YesNo);
    EXPECT_EQ(box.icon, BoxIcon::Question);
    EXPECT_TRUE(W().isVisible());

    // Going back to the mode page does not take the question away; Escape and the window's
    // Close ask it too.
    Click(Back());
    // Escape, and then close(), each raise the same question again. Answering No keeps the window
    // open, making three questions in total.
    QTest::keyClick(W().Mode()->AutomaticRadio(), Qt::Key_Escape);
    EXPECT_TRUE(W().isVisible());
    W().close();
    EXPECT_TRUE(W().isVisible());
    EXPECT_EQ(CountBoxes(kQuit), 3);

    // Answering Yes to the next question closes the window as rejected.
    nextAnswer_ = BoxAnswer::Yes;
    Click(Cancel());
    EXPECT_FALSE(W().isVisible());
    EXPECT_EQ(W().result(), QDialog::Rejected);
}

TEST_F(WizardFlowTest, EnterFollowsTheFocusAndEscapeCancels) {
    // Enter on a page control is Next.
    W().Precautions()->BodyEdit()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(W().PageIndex(), 1);
    W().Licence()->AgreeRadio()->click();
    // Keypad Enter, sent with KeypadModifier, also acts as Next.
    QTest::keyClick(W().Licence()->AgreeRadio(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(W().PageIndex(), 2);
    // Enter on Back is Back.
    Back()->setFocus();
    // With Back focused, Enter goes back a page rather than forward.
    QTest::keyClick(Back(), Qt::Key_Return);
    EXPECT_EQ(W().PageIndex(), 1);
    // Enter on Cancel is Cancel.
    Cancel()->setFocus();
    // With Cancel focused, Enter cancels. On the licence page this closes without a question.
    QTest::keyClick(Cancel(), Qt::Key_Return);
    EXPECT_FALSE(W().isVisible());

    Open();
    // Escape on a fresh wizard at page 0 closes it without asking.
    QTest::keyClick(Next(), Qt::Key_Escape);
    EXPECT_FALSE(W().isVisible());
}

// Each field holds the expected look of the frame after SetFrameState for one state.
struct StateCase {
    FrameState state;
    const char* nextText;
    bool nextEnabled;
    const char* backText;
    bool backEnabled;
    bool cancelEnabled;
    const char* cancelText;
    int pageIndex;
    bool closeEnabled;
    bool confirm;
    bool finished;
    bool abortArmed;
};

TEST_F(WizardFlowTest, FrameStates) {
    using enum FrameState;
    const char* const kBack = "< &Back";
    // As listed: BatchRunning moves to page 9, arms Abort and refuses Close. BatchOver alone sets
    // Finished and relabels Cancel "&Finish". ManualResult relabels Back "&Re-try".
    const StateCase cases[] = {
        {NextDisabled, "&Next >", false, kBack, true, true, "Cancel", 7, true, true, false, false},
        {NextEnabled, "&Next >", true, kBack, true, true, "Cancel", 7, true, true, false, false},
        {UpgradeOffered, "&Upgrade", true, kBack, true, true, "Cancel", 7, true, true, false,
         false},
        {BatchRunning, "&Abort", true, kBack, false, false, "Cancel", 9, false, true, false, true},
        {BatchOver, "&Next >", false, kBack, true, true, "&Finish", 7, true, false, true, false},
        {OnlyCancel, "&Next >", false, kBack, false, true, "Cancel", 7, true, false, false, false},
        {EntriesOffered, "&Next >", true, kBack, true, true, "Cancel", 7, true, true, false, false},
        {ManualResult, "&Next >", false, "&Re-try", true, true, "&Finish", 7, true, false, false,
         false},
    };
    for (const auto& c : cases) {
        // Each case uses a fresh wizard, because once a state has finished the frame, later states
        // are ignored.
        Open();
        GoToModePage();
        Click(Next());
        ASSERT_EQ(W().PageIndex(), 7);
        // Back and Next are enabled first, so any disabled button seen afterwards comes from
        // SetFrameState and not from page 7's own disabled Next.
        Back()->setEnabled(true);
        Next()->setEnabled(true);
        W().SetFrameState(c.state);
        SCOPED_TRACE(static_cast<int>(c.state));
        EXPECT_EQ(Next()->text(), QString::fromLatin1(c.nextText));
        EXPECT_EQ(Next()->isEnabled(), c.nextEnabled);
        EXPECT_EQ(Back()->text(), QString::fromLatin1(c.backText));
        EXPECT_EQ(Back()->isEnabled(), c.backEnabled);
        EXPECT_EQ(Cancel()->isEnabled(), c.cancelEnabled);
        EXPECT_EQ(Cancel()->text(), QString::fromLatin1(c.cancelText));
        EXPECT_EQ(W().PageIndex(), c.pageIndex);
        EXPECT_EQ(W().CloseEnabled(), c.closeEnabled);
        EXPECT_EQ(W().ConfirmOnCancel(), c.confirm);
        EXPECT_EQ(W().Finished(), c.finished);
        EXPECT_EQ(W().AbortArmed(), c.abortArmed);
    }
}

TEST_F(WizardFlowTest, AbortArmedAndFinishedNext) {
    GoToModePage();
    Click(Next());
    // This second click does nothing, since Next is disabled on page 7.
    Click(Next());  // no camera chosen: Next is disabled on the automatic page
    EXPECT_EQ(W().PageIndex(), 7);
    // Once Next is enabled, it moves from page 7 to page 8.
    W().SetFrameState(FrameState::NextEnabled);
    Click(Next());
    ASSERT_EQ(W().PageIndex(), 8);

    // "&Abort": Next only disables itself; the window's Close is refused meanwhile.
    W().SetFrameState(FrameState::BatchRunning);
    EXPECT_EQ(W().PageIndex(), 9);
    // The window's Close is refused while the batch runs.
    W().close();
    EXPECT_TRUE(W().isVisible());
    // Clicking "&Abort" only disables Next and leaves the page where it was.
    Click(Next());
    EXPECT_FALSE(Next()->isEnabled());
    EXPECT_EQ(W().PageIndex(), 9);

    // Finished: further states are ignored; Cancel reads "&Finish" and closes without asking.
    W().SetFrameState(FrameState::BatchOver);
    // After BatchOver, NextEnabled is ignored, so Next stays disabled.
    W().SetFrameState(FrameState::NextEnabled);
    EXPECT_FALSE(Next()->isEnabled());
    EXPECT_EQ(Cancel()->text(), QStringLiteral("&Finish"));
    // Back returns to the targets with the captions restored and the flags cleared.
    Back()->setEnabled(true);
    Click(Back());
    EXPECT_EQ(W().PageIndex(), 7);
    EXPECT_FALSE(W().Finished());
    EXPECT_FALSE(W().AbortArmed());
    EXPECT_EQ(Cancel()->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(Next()->text(), QStringLiteral("&Next >"));

    // Once finished, Next ends the wizard as accepted.
    W().SetFrameState(FrameState::NextEnabled);
    Click(Next());
    // Going to page 8 and then BatchOver finishes the frame again. Next, once enabled, then
    // accepts the dialog without any box.
    W().SetFrameState(FrameState::BatchOver);
    Next()->setEnabled(true);
    Click(Next());
    EXPECT_FALSE(W().isVisible());
    EXPECT_EQ(W().result(), QDialog::Accepted);
    EXPECT_TRUE(W().QtHost().Boxes().empty());
}

TEST_F(WizardFlowTest, HiddenModeOncePerKReleaseOnTheFirstPageOnly) {
    nextAnswer_ = BoxAnswer::Ok;
    // Releasing K on page 0 leads to the hidden-mode box. The test waits with qWaitFor because the
    // box only appears once events have been processed.
    QTest::keyRelease(Next(), Qt::Key_K);
    ASSERT_TRUE(QTest::qWaitFor([&] { return CountBoxes(kHidden) == 1; }, 1000));
    EXPECT_TRUE(W().HiddenMode());
    const auto box = W().QtHost().Boxes().back();
    EXPECT_EQ(box.buttons, BoxButtons::Ok);
    EXPECT_EQ(box.icon, BoxIcon::None);
    // A second release shows the box again, so the command fires once per release and not just
    // once.
    QTest::keyRelease(Next(), Qt::Key_K);
    ASSERT_TRUE(QTest::qWaitFor([&] { return CountBoxes(kHidden) == 2; }, 1000));
    // Other keys, and a held key's repeated releases, post nothing.
    QTest::keyRelease(Next(), Qt::Key_J);
    // The last constructor argument marks this release as an auto-repeat, which the wizard must
    // ignore.
    QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_K, Qt::NoModifier, QStringLiteral("k"), true);
    QApplication::sendEvent(Next(), &repeat);
    // Posted events are flushed so that any box the release had caused would be counted.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(CountBoxes(kHidden), 2);

    // On any other page the command does nothing; the flag stays set.
    Click(Next());
    ASSERT_EQ(W().PageIndex(), 1);
    W().Licence()->AgreeRadio()->click();
    // Releases on page 1 and page 2 change neither the box count nor the flag that is already set.
    QTest::keyRelease(Next(), Qt::Key_K);
    Click(Next());
    QTest::keyRelease(Next(), Qt::Key_K);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(CountBoxes(kHidden), 2);
    EXPECT_TRUE(W().HiddenMode());
}

TEST_F(WizardFlowTest, WithoutKNoHiddenMode) {
    Click(Next());
    W().Licence()->AgreeRadio()->click();
    // A K release on the licence page does not turn hidden mode on.
    QTest::keyRelease(Next(), Qt::Key_K);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(W().HiddenMode());
    EXPECT_EQ(CountBoxes(kHidden), 0);
}

// Two detected cameras that share the entered address stop hidden mode on the manual page with
// only Cancel left; without hidden mode the check is not made.
TEST_F(WizardFlowTest, HiddenModeRefusesADuplicateAddress) {
    DiscoveredCamera camera;
    const uint8_t address[4] = {192, 168, 0, 100};
    // The byte counts include each string's terminating NUL: 10 for the model, 18 for the MAC.
    std::memcpy(camera.model, "ZEB-QK420", 10);
    std::memcpy(camera.ipAddress, address, 4);
    std::memcpy(camera.macAddress, "08:00:23:00:00:01", 18);
    W().Discovery().StoreRecord(camera);
    std::memcpy(camera.macAddress, "08:00:23:00:00:02", 18);
    W().Discovery().StoreRecord(camera);
    ASSERT_EQ(W().Discovery().RecordCount(), 2);

    nextAnswer_ = BoxAnswer::Ok;
    QTest::keyRelease(Next(), Qt::Key_K);
    ASSERT_TRUE(QTest::qWaitFor([&] { return W().HiddenMode(); }, 1000));
    GoToModePage();
    W().Mode()->ManualRadio()->click();
    Click(Next());
    ASSERT_EQ(W().PageIndex(), 3);
    W().ManualPage()->AddressEdit()->SetOctets({192, 168, 0, 100});
    // ClearBoxes drops the hidden-mode box, so the next check counts only the error box.
    W().QtHost().ClearBoxes();
    Click(Next());
    // Next refuses the shared address and stays on page 3, leaving only Cancel enabled.
    EXPECT_EQ(W().PageIndex(), 3);
    ASSERT_EQ(W().QtHost().Boxes().size(), 1u);
    EXPECT_EQ(W().QtHost().Boxes()[0].caption, u"Error");
    EXPECT_EQ(W().QtHost().Boxes()[0].buttons, BoxButtons::Ok);
    EXPECT_EQ(W().QtHost().Boxes()[0].icon, BoxIcon::Stop);
    EXPECT_FALSE(Next()->isEnabled());
    EXPECT_FALSE(Back()->isEnabled());
    EXPECT_TRUE(Cancel()->isEnabled());
    // Only Cancel is left, and it closes without asking.
    Click(Cancel());
    EXPECT_FALSE(W().isVisible());
    // The count is still one, because this Cancel closed without asking.
    EXPECT_EQ(W().QtHost().Boxes().size(), 1u);
}

// The upgrade's session reaches the wizard only by posting its report, from its own thread.
TEST_F(WizardFlowTest, OutcomeFromAWorkerShowsTheResultAndRetryReturns) {
    GoToModePage();
    W().Mode()->ManualRadio()->click();
    Click(Next());
    ASSERT_EQ(W().PageIndex(), 3);

    // The report is posted from a separate thread. qWaitFor processes events until the wizard has
    // shown the result page, at index 6.
    std::thread worker([&] {
        W().ManualDriver().PostReport(ManualReport{SequenceOutcome::Confirmed, false, {}});
    });
    worker.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return W().PageIndex() == 6; }, 1000));
    EXPECT_EQ(W().CurrentPage(), reinterpret_cast<QWidget*>(W().Result()));
    EXPECT_EQ(Back()->text(), QStringLiteral("&Re-try"));
    EXPECT_EQ(Cancel()->text(), QStringLiteral("&Finish"));
    EXPECT_FALSE(Next()->isEnabled());
    // On the result page, Cancel reads "&Finish" and closes without asking.
    EXPECT_FALSE(W().ConfirmOnCancel());

    // "&Re-try": back to the manual page with the frame's buttons as they were, and Cancel
    // asking again.
    Click(Back());
    // "&Re-try" returns to the manual page with the normal captions, all three buttons enabled,
    // and the question on Cancel armed again.
    EXPECT_EQ(W().PageIndex(), 3);
    EXPECT_EQ(Next()->text(), QStringLiteral("&Next >"));
    EXPECT_EQ(Back()->text(), QStringLiteral("< &Back"));
    EXPECT_EQ(Cancel()->text(), QStringLiteral("Cancel"));
    EXPECT_TRUE(Next()->isEnabled() && Back()->isEnabled() && Cancel()->isEnabled());
    EXPECT_TRUE(W().ConfirmOnCancel());
}

TEST_F(WizardFlowTest, IndicatorShowsAndHides) {
    // The indicator's visibility follows each call.
    W().SetIndicatorVisible(true);
    EXPECT_TRUE(W().IndicatorVisible());
    W().SetIndicatorVisible(false);
    EXPECT_FALSE(W().IndicatorVisible());
}

}  // namespace
