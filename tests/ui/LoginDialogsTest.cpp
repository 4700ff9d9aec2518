// The login dialogs: the Single dialog steps through the rows with PREV, NEXT and Enter,
// storing as it goes; the Batch dialog opens with the common login or empty and stores into
// every selected camera.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "DetectedRow.h"
#include "FakeHostServices.h"
#include "controls/BitmapButton.h"
#include "lists/DetectedCameraList.h"
#include "pages/BatchLoginDialog.h"
#include "pages/IpAddressEdit.h"
#include "pages/SingleLoginDialog.h"

using namespace quor;

namespace {

class LoginDialogsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i) {
            const std::u16string n(1, char16_t(u'1' + i));
            list_.AddRow(i,
                         test::DetectedRow(u"MAC" + n, {10, 0, 0, uint8_t(i + 1)}, 80, u"S" + n));
        }
    }
    static void Type(QLineEdit* edit, const QString& text) {
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    DetectedCameraList list_{nullptr, {"ZEB-QK420", ""}};
    test::RecordingShell shell_;
};

TEST_F(LoginDialogsTest, SingleDialogStepsThroughTheRows) {
    list_.SetCredentials(1, u"old", u"pw1");
    list_.SetSelected(1, true);
    SingleLoginDialog dialog(nullptr, list_, &shell_);
    dialog.show();
    EXPECT_EQ(dialog.CurrentRow(), 1);
    EXPECT_EQ(dialog.NameEdit()->text(), QStringLiteral("old"));
    EXPECT_EQ(dialog.AddressEdit()->Octets(), (std::array<int, 4>{10, 0, 0, 2}));
    EXPECT_TRUE(dialog.PrevButton()->isEnabled());
    EXPECT_TRUE(dialog.NextButton()->isEnabled());
    EXPECT_EQ(dialog.NameEdit()->maxLength(), 16);

    // Enter is NEXT: stores the row shown and moves the selection down.
    Type(dialog.NameEdit(), QStringLiteral("admin"));
    QTest::keyClick(dialog.NameEdit(), Qt::Key_Return);
    EXPECT_EQ(list_.Name(1), u"admin");
    EXPECT_EQ(list_.Password(1), u"pw1");
    EXPECT_EQ(dialog.CurrentRow(), 2);
    EXPECT_EQ(list_.SelectedRows(), std::vector<int>{2});
    EXPECT_EQ(dialog.focusWidget(), dialog.NameEdit());

    // NEXT on the last row: stored, a beep and a flash, NEXT disabled, the row stays.
    Type(dialog.NameEdit(), QStringLiteral("third"));
    Type(dialog.PasswordEdit(), QStringLiteral("pw3"));
    QTest::mouseClick(dialog.NextButton(), Qt::LeftButton);
    EXPECT_EQ(list_.Name(2), u"third");
    EXPECT_EQ(dialog.CurrentRow(), 2);
    EXPECT_FALSE(dialog.NextButton()->isEnabled());
    EXPECT_EQ(shell_.Beeps(), 1);
    EXPECT_EQ(shell_.Flashes(), 1);
    // Enter does nothing while NEXT is disabled.
    QTest::keyClick(dialog.NameEdit(), Qt::Key_Return);
    EXPECT_EQ(shell_.Beeps(), 1);
    EXPECT_TRUE(dialog.isVisible());

    // PREV stores and moves up to the first row, where PREV is disabled.
    QTest::mouseClick(dialog.PrevButton(), Qt::LeftButton);
    QTest::mouseClick(dialog.PrevButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.CurrentRow(), 0);
    EXPECT_EQ(list_.SelectedRows(), std::vector<int>{0});
    EXPECT_FALSE(dialog.PrevButton()->isEnabled());
    EXPECT_TRUE(dialog.NextButton()->isEnabled());

    // What was typed on the row shown is lost with "&Close"; what PREV and NEXT stored stays.
    Type(dialog.NameEdit(), QStringLiteral("lost"));
    QTest::mouseClick(dialog.CloseButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(list_.Name(0), u"");
    EXPECT_EQ(list_.Name(1), u"admin");
    EXPECT_EQ(list_.Password(2), u"pw3");
}

TEST_F(LoginDialogsTest, SingleDialogAlwaysHasARowAndOkStores) {
    // Nothing selected: the focused row; nothing focused either: the first.
    list_.SetFocusedRow(2);
    {
        SingleLoginDialog dialog(nullptr, list_, &shell_);
        EXPECT_EQ(dialog.CurrentRow(), 2);
        EXPECT_FALSE(dialog.NextButton()->isEnabled());
    }
    list_.SetFocusedRow(-1);
    SingleLoginDialog dialog(nullptr, list_, &shell_);
    dialog.show();
    EXPECT_EQ(dialog.CurrentRow(), 0);
    EXPECT_FALSE(dialog.PrevButton()->isEnabled());
    Type(dialog.NameEdit(), QStringLiteral("admin"));
    dialog.PasswordEdit()->setText(QStringLiteral("\u00e9t\u00e9"));
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(list_.Name(0), u"admin");
    EXPECT_EQ(list_.Password(0), u"\u00e9t\u00e9");
}

TEST_F(LoginDialogsTest, BatchDialogFillsInTheCommonLoginAndStoresIntoEverySelectedRow) {
    struct Case {
        const char* name;
        std::u16string name1, password1, name2, password2;
        bool prefilled;
    };
    const Case cases[] = {
        {"same login", u"admin", u"quor", u"admin", u"quor", true},
        {"other name", u"admin", u"quor", u"Admin", u"quor", false},
        {"other password", u"admin", u"quor", u"admin", u"quor2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list_.SetCredentials(0, c.name1, c.password1);
        list_.SetCredentials(2, c.name2, c.password2);
        list_.SelectOnly(0);
        list_.SetSelected(2, true);
        BatchLoginDialog dialog(nullptr, list_);
        EXPECT_EQ(dialog.NameEdit()->text().isEmpty(), !c.prefilled);
        EXPECT_EQ(dialog.PasswordEdit()->text().isEmpty(), !c.prefilled);
    }

    list_.SetCredentials(1, u"keep", u"keep");
    BatchLoginDialog dialog(nullptr, list_);
    dialog.show();
    Type(dialog.NameEdit(), QStringLiteral("root"));
    Type(dialog.PasswordEdit(), QStringLiteral("secret"));
    QTest::keyClick(dialog.PasswordEdit(), Qt::Key_Return);  // OK is the default button
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(list_.Name(0), u"root");
    EXPECT_EQ(list_.Password(2), u"secret");
    EXPECT_EQ(list_.Name(1), u"keep");

    // Cancel changes nothing; with no selection and one row the dialog acts on that row.
    {
        BatchLoginDialog cancelled(nullptr, list_);
        Type(cancelled.NameEdit(), QStringLiteral("other"));
        cancelled.CancelButton()->click();
        EXPECT_EQ(list_.Name(0), u"root");
    }
    DetectedCameraList one(nullptr, {"ZEB-QK420", ""});
    one.AddRow(0, test::DetectedRow(u"M", {10, 0, 0, 9}, 80, u"S"));
    BatchLoginDialog only(nullptr, one);
    EXPECT_EQ(only.Rows(), std::vector<int>{0});
    only.NameEdit()->setText(QStringLiteral("a"));
    only.PasswordEdit()->setText(QStringLiteral("b"));
    only.OnOk();
    EXPECT_EQ(one.Name(0), u"a");
}

}  // namespace
