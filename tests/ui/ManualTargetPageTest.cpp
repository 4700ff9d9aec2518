// The manual target page on its own: the address control, the port choice, the entries'
// validation with its messages and focus, the settings options and the duplicate check.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <cstring>
#include <memory>

#include "controls/QtWindowHost.h"
#include "discovery/DiscoveryState.h"
#include "pages/IpAddressEdit.h"
#include "pages/ManualTargetPage.h"

namespace quor {
namespace {

class ManualTargetPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // With no parent, the page is its own top-level window, so it can be shown and activated
        // directly.
        page_ = std::make_unique<ManualTargetPage>(nullptr);
        host_ = std::make_unique<QtWindowHost>(page_.get());
        // Answering every box with Ok keeps validation from opening a real modal box. Each box is
        // still recorded in Boxes for the checks.
        host_->SetAnswerer([](const BoxRequest&) { return BoxAnswer::Ok; });
        page_->SetHost(host_.get());
        // The page must be the active window. Otherwise QApplication::focusWidget, which the focus
        // checks read, would not follow the page's fields.
        page_->show();
        page_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(page_.get()));
    }

    // fields.value returns an empty string past the list's end, so a short list leaves the
    // remaining fields blank.
    void SetAddress(const QStringList& fields) {
        for (int i = 0; i < 4; ++i) page_->AddressEdit()->Field(i)->setText(fields.value(i));
    }

    void Fill(const QString& name, const QString& password) {
        page_->NameEdit()->setText(name);
        page_->PasswordEdit()->setText(password);
    }

    std::unique_ptr<ManualTargetPage> page_;
    // Declared after page_, so the host is destroyed before the page it was given.
    std::unique_ptr<QtWindowHost> host_;
};

TEST_F(ManualTargetPageTest, StartsAsTheUserExpects) {
    EXPECT_EQ(page_->GetAddressString(), "192.168.0.100");
    EXPECT_TRUE(page_->Port80Radio()->isChecked());
    EXPECT_FALSE(page_->PortEdit()->isEnabled());
    EXPECT_EQ(page_->PortEdit()->text(), "1024");
    EXPECT_TRUE(page_->RetainCheck()->isChecked());
    EXPECT_FALSE(page_->BackupCheck()->isChecked());
    EXPECT_EQ(page_->PasswordEdit()->echoMode(), QLineEdit::Password);
}

TEST_F(ManualTargetPageTest, ValidateChecksInOrderAndFocusesTheFaultyField) {
    struct Case {
        const char* what;
        QStringList address;
        bool custom;
        QString port;
        QString name;
        QString password;
        const char16_t* message;  // nullptr: accepted
        int focus;                // 0 address, 1 port, 2 name, 3 password
    };
    // Sixteen characters is the longest name and password the page accepts.
    const QString sixteen(16, QLatin1Char('a'));
    const Case cases[] = {
        {"blank address",
         {"", "", "", ""},
         false,
         "1024",
         "admin",
         "quor",
         u"Input the correct IP address of the target camera.",
         0},
        {"blank address before a bad port",
         {"", "", "", ""},
         true,
         "10",
         "",
         "",
         u"Input the correct IP address of the target camera.",
         0},
        {"port 1023",
         {"10", "0", "0", "1"},
         true,
         "1023",
         "admin",
         "quor",
         u"Input the correct port No. of the target camera.",
         1},
        {"port 65536",
         {"10", "0", "0", "1"},
         true,
         "65536",
         "admin",
         "quor",
         u"Input the correct port No. of the target camera.",
         1},
        {"empty custom port",
         {"10", "0", "0", "1"},
         true,
         "",
         "admin",
         "quor",
         u"Input the correct port No. of the target camera.",
         1},
        {"port 1024", {"10", "0", "0", "1"}, true, "1024", "admin", "quor", nullptr, 0},
        {"port 65535", {"10", "0", "0", "1"}, true, "65535", "admin", "quor", nullptr, 0},
        {"port 80 with any number", {"10", "0", "0", "1"}, false, "7", "admin", "quor", nullptr, 0},
        {"port 80 with an empty number",
         {"10", "0", "0", "1"},
         false,
         "",
         "admin",
         "quor",
         nullptr,
         0},
        {"empty name",
         {"10", "0", "0", "1"},
         false,
         "",
         "",
         "quor",
         u"Input the correct name and password.",
         2},
        {"empty password",
         {"10", "0", "0", "1"},
         false,
         "",
         "admin",
         "",
         u"Input the correct name and password.",
         3},
        {"16 characters", {"10", "0", "0", "1"}, false, "", sixteen, sixteen, nullptr, 0},
        {"partly filled address", {"10", "", "", ""}, false, "", "admin", "quor", nullptr, 0},
    };
    // The cases share one page, so each case sets every input again. ClearBoxes leaves only this
    // case's box in Boxes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host_->ClearBoxes();
        SetAddress(c.address);
        (c.custom ? page_->CustomPortRadio() : page_->Port80Radio())->click();
        page_->PortEdit()->setText(c.port);
        Fill(c.name, c.password);
        // Moving the focus away first proves that a failed Validate itself moves the focus to the
        // faulty field.
        page_->setFocus();  // away from every field

        const bool ok = page_->Validate();
        const auto boxes = host_->Boxes();
        if (c.message == nullptr) {
            EXPECT_TRUE(ok);
            EXPECT_TRUE(boxes.empty());
            continue;
        }
        EXPECT_FALSE(ok);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.message);
        EXPECT_EQ(boxes[0].caption, u"Information");
        EXPECT_EQ(boxes[0].buttons, BoxButtons::Ok);
        EXPECT_EQ(boxes[0].icon, BoxIcon::Exclamation);
        // The order of this array matches the focus numbers in Case.
        QWidget* expected[] = {page_->AddressEdit()->Field(0), page_->PortEdit(), page_->NameEdit(),
                               page_->PasswordEdit()};
        EXPECT_EQ(QApplication::focusWidget(), expected[c.focus]);
    }
}

TEST_F(ManualTargetPageTest, NameAndPasswordTakeSixteenCharactersAndNoMore) {
    for (QLineEdit* edit : {page_->NameEdit(), page_->PasswordEdit()}) {
        edit->clear();
        edit->setFocus();
        // Of the 17 characters typed, the sixteen-character limit drops the final q.
        QTest::keyClicks(edit, QStringLiteral("abcdefghijklmnopq"));  // 17
        EXPECT_EQ(edit->text(), QStringLiteral("abcdefghijklmnop"));
    }
    // The name and password are joined with a colon.
    EXPECT_EQ(page_->GetCredentialString(), QStringLiteral("abcdefghijklmnop:abcdefghijklmnop"));
}

TEST_F(ManualTargetPageTest, AddressStringCarriesThePortOnlyWithTheCustomChoice) {
    SetAddress({"10", "1", "2", "3"});
    page_->PortEdit()->setText(QStringLiteral("8080"));
    // The 8080 in the port field is left out while port 80 is chosen.
    EXPECT_EQ(page_->GetAddressString(), "10.1.2.3");
    QTest::mouseClick(page_->CustomPortRadio(), Qt::LeftButton);
    EXPECT_TRUE(page_->PortEdit()->isEnabled());
    EXPECT_EQ(page_->GetAddressString(), "10.1.2.3:8080");
    QTest::mouseClick(page_->Port80Radio(), Qt::LeftButton);
    EXPECT_FALSE(page_->PortEdit()->isEnabled());
    EXPECT_EQ(page_->GetAddressString(), "10.1.2.3");
    // Only digits go into the port field.
    page_->PortEdit()->clear();
    page_->CustomPortRadio()->click();
    page_->PortEdit()->setFocus();
    // The letter and the minus sign are refused as they are typed, leaving 808.
    QTest::keyClicks(page_->PortEdit(), QStringLiteral("8a0-8"));
    EXPECT_EQ(page_->PortEdit()->text(), QStringLiteral("808"));
}

TEST_F(ManualTargetPageTest, AddressControlTypesLikeTheClassicOne) {
    IpAddressEdit* address = page_->AddressEdit();
    address->Clear();
    EXPECT_TRUE(address->IsBlank());
    // Each key goes to whichever field holds the focus at that moment. 10 fills field 0 and the
    // dot moves on. 1 fills field 1 and the next dot moves on. 999 fills field 2, is held at 255
    // and moves on by itself. The last 9 is refused in the full field, then 7 lands in field 3.
    address->FocusField(0);
    // Dots move on, three digits move on by themselves, numbers above 255 are held at 255.
    // Each key goes to whichever field has the focus at that moment, as typing does.
    for (QChar c : QStringLiteral("10.1.9997"))
        QTest::keyClicks(QApplication::focusWidget(), QString(c));
    EXPECT_EQ(page_->GetAddressString(), "10.1.255.7");
    // Left at a field's start and Backspace in an empty field go back a field.
    address->Field(3)->clear();
    address->FocusField(3);
    // Backspace in the empty last field moves the focus back to field 2 and also deletes that
    // field's last digit, so 255 becomes 25.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    EXPECT_EQ(QApplication::focusWidget(), address->Field(2));
    EXPECT_EQ(address->Field(2)->text(), QStringLiteral("25"));
    // Home jumps to field 0.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    EXPECT_EQ(QApplication::focusWidget(), address->Field(0));
    // Field 0 holds 10. Two Right presses cross its digits and the third leaves its end for field
    // 1.
    for (int i = 0; i < 3; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), address->Field(1));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(QApplication::focusWidget(), address->Field(0));
    // End jumps to field 3.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    EXPECT_EQ(QApplication::focusWidget(), address->Field(3));
    // A whole address pasted into a field fills the control.
    QGuiApplication::clipboard()->setText(QStringLiteral("172.16.5.40"));
    address->FocusField(1);
    // Pasting into field 1 still fills all four fields from the dotted address.
    QTest::keySequence(QApplication::focusWidget(), QKeySequence::Paste);
    EXPECT_EQ(page_->GetAddressString(), "172.16.5.40");
    // A partly filled address is not blank; its blank fields count as 0.
    address->Clear();
    address->Field(0)->setText(QStringLiteral("172"));
    EXPECT_FALSE(address->IsBlank());
    EXPECT_EQ(page_->GetAddressString(), "172.0.0.0");
}

TEST_F(ManualTargetPageTest, AnAddressTypedOverTheShownOneReplacesIt) {
    // The page gives the control the focus when it is shown; typing then replaces the address
    // shown, field by field, instead of being refused by the full first field.
    IpAddressEdit* address = page_->AddressEdit();
    // Filling every field sets up the case where typing must replace the shown address rather than
    // be refused by a full field.
    address->SetOctets({192, 168, 0, 100});
    page_->setFocus();
    // Focus given to the control as a whole, as happens when the page is shown, rather than to one
    // field.
    address->setFocus(Qt::OtherFocusReason);
    for (QChar c : QStringLiteral("127.0.0.2"))
        QTest::keyClicks(QApplication::focusWidget(), QString(c));
    EXPECT_EQ(page_->GetAddressString(), "127.0.0.2");
}

TEST_F(ManualTargetPageTest, BackupFollowsRetain) {
    QTest::mouseClick(page_->BackupCheck(), Qt::LeftButton);
    EXPECT_TRUE(page_->Backup());
    // Turning Retain off both clears and disables Backup.
    QTest::mouseClick(page_->RetainCheck(), Qt::LeftButton);  // off
    EXPECT_FALSE(page_->Retain());
    EXPECT_FALSE(page_->BackupCheck()->isChecked());
    EXPECT_FALSE(page_->BackupCheck()->isEnabled());
    QTest::mouseClick(page_->BackupCheck(), Qt::LeftButton);  // disabled: no effect
    EXPECT_FALSE(page_->Backup());
    // Turning Retain on again re-enables Backup but does not restore its earlier check.
    QTest::mouseClick(page_->RetainCheck(), Qt::LeftButton);  // on again
    EXPECT_TRUE(page_->BackupCheck()->isEnabled());
    EXPECT_FALSE(page_->BackupCheck()->isChecked());
}

TEST_F(ManualTargetPageTest, DuplicateAddressNeedsTwoDetectedCamerasWithIt) {
    DiscoveryState state;
    // The duplicate check reads the detected cameras from this state.
    page_->SetDiscoveryState(&state);
    SetAddress({"192", "168", "0", "7"});
    auto add = [&](const char* mac, uint8_t last) {
        DiscoveredCamera camera;
        std::strcpy(camera.macAddress, mac);
        const uint8_t ip[4] = {192, 168, 0, last};
        std::memcpy(camera.ipAddress, ip, 4);
        state.StoreRecord(camera);
    };
    // The first two cameras sit at .7 and .8. Only one of them matches the page's address, so the
    // check passes without a box.
    add("08-00-46-00-00-01", 7);
    add("08-00-46-00-00-02", 8);
    EXPECT_TRUE(page_->CheckDuplicateAddress());
    EXPECT_TRUE(host_->Boxes().empty());
    // A second camera at .7 makes two matches, so the check fails and shows a single Stop box.
    add("08-00-46-00-00-03", 7);
    EXPECT_FALSE(page_->CheckDuplicateAddress());
    const auto boxes = host_->Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              u"There is more than one camera with the same IP address.\r\nCannot proceed with the "
              u"upgrade.");
    EXPECT_EQ(boxes[0].caption, u"Error");
    EXPECT_EQ(boxes[0].buttons, BoxButtons::Ok);
    EXPECT_EQ(boxes[0].icon, BoxIcon::Stop);
}

}  // namespace
}  // namespace quor
