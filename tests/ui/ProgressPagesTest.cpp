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

TEST(ProgressPageTest, StatusCodesShowTheirTextsAndOthersLeaveItAlone) {
    ProgressPage page(nullptr);
    const std::pair<int, const char*> texts[] = {
        {1, "Prepare"},
        {2, "Saving config file"},
        {3, "Uploading"},
        {4, "Overwriting"},
        {5, "Missing target.(Network error) Searching now."},
        {6, "Rebooting"},
        {7, "Loading config file"},
        {8, "Reconfiguring"},
        {9, "Completed"},
    };
    for (const auto& [code, text] : texts) {
        page.ShowStatus(code);
        EXPECT_EQ(page.StatusText().trimmed(), QString::fromUtf8(text)) << code;
    }
    page.ShowStatus(10);
    page.ShowStatus(-1);
    EXPECT_EQ(page.StatusText().trimmed(), QStringLiteral("Completed"));
    page.ShowStatus(0);
    EXPECT_TRUE(page.StatusText().isEmpty());
}

TEST(ProgressPageTest, SetupLineFollowsTheChoice) {
    ProgressPage page(nullptr);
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
    EXPECT_EQ(bar->maximum(), 10000);
    EXPECT_EQ(bar->palette().color(QPalette::Highlight), QColor(10, 36, 106));
    std::thread worker([&] {
        for (int pos = 0; pos <= 7000; pos += 5) page.Progress().SetPos(pos);
    });
    worker.join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.DisplayedProgress() == 7000; }, 2000));
    page.ResetProgress();
    EXPECT_EQ(page.ProgressValue(), 0);
    EXPECT_EQ(page.DisplayedProgress(), 0);
}

TEST(ResultPageTest, ResultNamesTheVersionWithoutItsPrefix) {
    ResultPage page(nullptr);
    EXPECT_EQ(page.ProgressValue(), 10000);
    EXPECT_EQ(page.ResultText(),
              "Firmware program was successfully updated to the camera.\r\n\r\n\r\n");
    page.SetResultVersion(QStringLiteral("ver1.11"));
    EXPECT_EQ(page.ResultText(),
              "Firmware program was successfully updated to the camera.\r\n\r\n\r\n"
              "Target camera version is \"1.11\".");
    page.SetAddressText(QStringLiteral("10.0.0.2:8080"));
    EXPECT_EQ(page.AddressText(), "10.0.0.2:8080");
}

}  // namespace
}  // namespace quor
