// The single-camera progress and result pages: status texts, the setup-data line, the bar and
// the result text.
#include <gtest/gtest.h>

#include <QProgressBar>
#include <QTest>
#include <thread>

#include "pages/ProgressPage.h"
#include "pages/ResultPage.h"

namespace quor {
namespace {

using enum UpgradeStatus;

// Each status in the table must show exactly its paired text once surrounding spaces are trimmed.
// kSearching is the one status whose text differs from its name.
TEST(ProgressPageTest, StatusesShowTheirTextsAndErrorsLeaveItAlone) {
    ProgressPage page(nullptr);
    const std::pair<UpgradeStatus, const char*> texts[] = {
        {kPrepare, "Prepare"},
        {kSavingConfigFile, "Saving config file"},
        {kUploading, "Uploading"},
        {kOverwriting, "Overwriting"},
        {kSearching, "Missing target.(Network error) Searching now."},
        {kRebooting, "Rebooting"},
        {kLoadingConfigFile, "Loading config file"},
        {kReconfiguring, "Reconfiguring"},
        {kCompleted, "Completed"},
    };
    for (const auto& [status, text] : texts) {
        page.ShowStatus(status);
        EXPECT_EQ(page.StatusText().trimmed(), QString::fromUtf8(text)) << status;
    }
    // Two error statuses follow kCompleted, and the text must still read "Completed". An error
    // therefore keeps whatever the last ordinary status showed, while kStandby then empties it.
    page.ShowStatus(kError1);
    page.ShowStatus(kError7);
    EXPECT_EQ(page.StatusText().trimmed(), QStringLiteral("Completed"));
    page.ShowStatus(kStandby);
    EXPECT_TRUE(page.StatusText().isEmpty());
}

TEST(ProgressPageTest, SetupLineFollowsTheChoice) {
    ProgressPage page(nullptr);
    // Before any SetSetupChoice call, the line holds the auto-restoration text. As traced here,
    // the first argument picks retain over discard, and the second adds backup, which KeepBackup
    // reports.
    EXPECT_EQ(page.SetupLineText(), "Auto restoration with delete .cfg files after upgrade");
    page.SetSetupChoice(false, false);
    EXPECT_EQ(page.SetupLineText(), "Discard the current settings.");
    page.SetSetupChoice(true, false);
    EXPECT_EQ(page.SetupLineText(), "Retain the current settings.");
    EXPECT_FALSE(page.KeepBackup());
    page.SetSetupChoice(true, true);
    EXPECT_EQ(page.SetupLineText(), "Retain and backup the current settings.");
    EXPECT_TRUE(page.KeepBackup());
}

TEST(ProgressPageTest, BarFollowsPositionsSetFromAnotherThread) {
    ProgressPage page(nullptr);
    QProgressBar* bar = page.findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->minimum(), 0);
    // The bar runs from 0 to 10000, so the 7000 the worker ends on is 70 percent.
    EXPECT_EQ(bar->maximum(), 10000);
    EXPECT_EQ(bar->palette().color(QPalette::Highlight), QColor(10, 36, 106));
    // The worker makes 1401 SetPos calls (0, 5, …, 7000) off the GUI thread. qWaitFor then
    // processes events for up to 2000 ms until the displayed value has reached the last position
    // set.
    std::thread worker([&] {
        for (int pos = 0; pos <= 7000; pos += 5) page.Progress().SetPos(pos);
    });
    worker.join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.DisplayedProgress() == 7000; }, 2000));
    // ResetProgress must zero both the stored value and the value shown on the bar.
    page.ResetProgress();
    EXPECT_EQ(page.ProgressValue(), 0);
    EXPECT_EQ(page.DisplayedProgress(), 0);
}

TEST(ResultPageTest, ResultNamesTheVersionWithoutItsPrefix) {
    ResultPage page(nullptr);
    // The result page starts with its bar full, at 10000.
    EXPECT_EQ(page.ProgressValue(), 10000);
    EXPECT_EQ(page.ResultText(),
              "Firmware program was successfully updated to the camera.\r\n\r\n\r\n");
    // "ver1.11" must appear as "1.11": the prefix is dropped, and a quoted version line is
    // appended after the three CRLF pairs.
    page.SetResultVersion(QStringLiteral("ver1.11"));
    EXPECT_EQ(page.ResultText(),
              "Firmware program was successfully updated to the camera.\r\n\r\n\r\n"
              "Target camera version is \"1.11\".");
    // The address text comes back exactly as set.
    page.SetAddressText(QStringLiteral("10.0.0.2:8080"));
    EXPECT_EQ(page.AddressText(), "10.0.0.2:8080");
}

}  // namespace
}  // namespace quor
