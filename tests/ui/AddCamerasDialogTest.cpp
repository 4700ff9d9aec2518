// The add-other-cameras dialog: lists loaded from a file and pasted from the clipboard with
// their probe results, import faults, the capacity, the entry dialog's steps and checks, and
// what OK, Cancel and Delete ask.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "DetectedRow.h"
#include "FakeFleet.h"
#include "FakeHostServices.h"
#include "controls/BitmapButton.h"
#include "controls/CameraListView.h"
#include "controls/QtWindowHost.h"
#include "fakecam/FakeCamera.h"
#include "lists/AddedCameraList.h"
#include "lists/DetectedCameraList.h"
#include "pages/AddCamerasDialog.h"
#include "pages/EntryDialog.h"
#include "pages/IpAddressEdit.h"
#include "platform/Clock.h"

using namespace quor;

namespace {

using test::kModels;

std::u16string Utf16(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// Each test opens a fresh dialog over a detected list that already holds one camera; with one
// detected row the dialog offers 255 free rows, so the free count is 256 minus the detected rows.
class AddCamerasDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Clock::SetScaleForTesting(0.01);
        detected_.AddRow(0, test::DetectedRow(u"08-00-46-00-00-50", {127, 0, 0, 50}, 80, u"S50"));
    }
    void TearDown() override {
        // The dialog is destroyed first, while the fake cameras it may still be probing are alive;
        // then the cameras stop, then the temporary directory goes.
        dialog_.reset();
        cameras_.clear();
        std::filesystem::remove_all(dir_);
        Clock::SetScaleForTesting(1.0);
    }

    // The answerer records every box and replies with the next queued answer, front first, or Ok
    // once `answers_` is empty; so a test queues Cancel for the first box only and lets the second
    // click be answered Ok.
    AddCamerasDialog& Open() {
        dialog_ = std::make_unique<AddCamerasDialog>(
            nullptr, detected_, kModels, AddCamerasDialog::Services{&shell_, &files_, &clipboard_});
        dialog_->Host().SetAnswerer([this](const BoxRequest& box) {
            boxes_.push_back(box);
            const BoxAnswer answer = answers_.empty() ? BoxAnswer::Ok : answers_.front();
            if (!answers_.empty()) answers_.erase(answers_.begin());
            return answer;
        });
        dialog_->show();
        return *dialog_;
    }
    // Starts a fake camera on 127.0.0.n whose serial is "Sn" and returns the address string the
    // tests write into a file or paste.
    std::string Camera(int n) {
        fakecam::Settings settings;
        settings.serial = "S" + std::to_string(n);
        cameras_.Add("127.0.0." + std::to_string(n), 0, settings);
        return cameras_.back()->Address();
    }
    // Binary mode keeps "\r\n" exactly as written; each call rewrites the same cameras.txt in the
    // per-process directory.
    std::string WriteFile(const std::string& text) {
        std::filesystem::create_directories(dir_);
        const std::string path = (dir_ / "cameras.txt").string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // The texts the list shows in `column`.
    std::vector<std::u16string> Column(int column) {
        std::vector<std::u16string> texts;
        const QAbstractItemModel* model = dialog_->View()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            texts.push_back(model->index(row, column).data().toString().toStdU16String());
        return texts;
    }
    // `qWaitFor` keeps Qt events flowing while it polls, so probe results reach the list; it
    // returns false after ten seconds, which the callers' ASSERT turns into a failure.
    bool ProbesDone() {
        return QTest::qWaitFor(
            [&] {
                return dialog_->List().PendingProbes() == 0 && dialog_->OkButton()->isEnabled();
            },
            10000);
    }

    // Declared before `dialog_`, so it is destroyed after the dialog, which holds it by reference.
    DetectedCameraList detected_{nullptr, kModels};
    test::RecordingShell shell_;
    test::FakeFileChooser files_;
    test::FakeClipboard clipboard_;
    test::FakeFleet cameras_;
    std::unique_ptr<AddCamerasDialog> dialog_;
    std::vector<BoxRequest> boxes_;
    std::vector<BoxAnswer> answers_;
    // The process id in the name keeps test processes that run at the same time out of each
    // other's files.
    std::filesystem::path dir_ =
        std::filesystem::temp_directory_path() / ("quor-add-" + std::to_string(::getpid()));
};

TEST_F(AddCamerasDialogTest, ImportedCamerasAreProbedAndHandedOver) {
    AddCamerasDialog& dialog = Open();
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    EXPECT_FALSE(dialog.EditButton()->isEnabled());
    EXPECT_EQ(dialog.CounterLabel()->text(), QStringLiteral("255/255"));

    // The empty line between the two addresses is skipped: two rows, not three.
    files_.SetPath(WriteFile(Camera(2) + "\r\n\r\n" + Camera(3) + "\r\n"));
    dialog.OnLoad();
    EXPECT_EQ(files_.LastFilter(),
              u"CSV Files (*.txt)|*.txt|CSV Files (*.csv)|*.csv|All Files (*.*)|*.*||");
    ASSERT_EQ(dialog.List().RowCount(), 2);
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    ASSERT_TRUE(ProbesDone());
    EXPECT_EQ(Column(2), (std::vector<std::u16string>{u"ZEB-QK420", u"ZEB-QK420"}));
    EXPECT_EQ(Column(3), (std::vector<std::u16string>{u"S2", u"S3"}));

    // The clipboard adds a camera that discovery already listed (not valid).
    clipboard_.SetText(u"127.0.0.50\n");
    dialog.OnPaste();
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    ASSERT_TRUE(ProbesDone());
    EXPECT_EQ(dialog.List().Row(2).shared, SharedAddress::SharedWithDetected);
    // 255 free rows minus the three listed gives 252.
    EXPECT_EQ(dialog.CounterLabel()->text(), QStringLiteral("252/255"));

    // OK asks first; Cancel stays, OK hands the valid cameras over.
    answers_ = {BoxAnswer::Cancel};
    dialog.OkButton()->click();
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, u"Not all the listed cameras are valid!");
    EXPECT_EQ(boxes_[0].caption, u"Information");
    EXPECT_EQ(boxes_[0].buttons, BoxButtons::OkCancel);
    EXPECT_EQ(boxes_[0].icon, BoxIcon::Question);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(detected_.RowCount(), 1);
    dialog.OkButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(detected_.RowCount(), 3);
    EXPECT_EQ(detected_.Row(1).serial, u"S2");
    EXPECT_EQ(detected_.Row(2).addedOrder, 1);
}

// A row drawn grey because its probe found no camera stays grey when it is given a new address
// and waits, "Queued...", for its probe; it goes back to the normal colour once that probe
// starts. A row whose camera answered is never grey while it waits again.
TEST_F(AddCamerasDialogTest, ARowWithoutAnAnswerStaysGreyWhileItWaitsAgain) {
    AddCamerasDialog& dialog = Open();
    const std::string answering = Camera(2);
    clipboard_.SetText(u"127.0.0.9\n" + Utf16(answering) + u"\n");
    dialog.OnPaste();
    ASSERT_TRUE(ProbesDone());
    ASSERT_EQ(Column(2), (std::vector<std::u16string>{u"No response", u"ZEB-QK420"}));
    const QAbstractItemModel* model = dialog.View()->model();
    // Grey is judged on column 1's foreground colour, compared with exactly 0x6e6e6e.
    auto greyed = [&](int row) {
        return model->index(row, 1).data(Qt::ForegroundRole).value<QColor>() ==
               QColor(0x6e, 0x6e, 0x6e);
    };
    EXPECT_TRUE(greyed(0));
    EXPECT_FALSE(greyed(1));

    // Both queued again (no tick between: neither probe can have started).
    dialog.List().StoreAddress(0, {127, 0, 0, 8}, 80);
    dialog.List().StoreAddress(1, {127, 0, 0, 2}, 8080);
    ASSERT_EQ(Column(2), (std::vector<std::u16string>{u"Queued...", u"Queued..."}));
    EXPECT_TRUE(greyed(0));
    EXPECT_FALSE(greyed(1));

    // Seen as the probe starts: "Searching...", in the normal colour.
    std::vector<bool> greyWhileSearching;
    // Records row 0's greyness at every model change made while it shows "Searching...", so the
    // momentary state between queue and result is caught.
    QObject::connect(model, &QAbstractItemModel::dataChanged, [&] {
        if (Column(2)[0] == u"Searching...") greyWhileSearching.push_back(greyed(0));
    });
    ASSERT_TRUE(ProbesDone());
    ASSERT_FALSE(greyWhileSearching.empty());
    EXPECT_EQ(greyWhileSearching, std::vector<bool>(greyWhileSearching.size(), false));
    EXPECT_EQ(Column(2)[0], u"No response");
    EXPECT_TRUE(greyed(0));
}

TEST_F(AddCamerasDialogTest, ImportFaultsAddNothing) {
    AddCamerasDialog& dialog = Open();
    clipboard_.SetText(u"127.0.0.2\r\n\r\n127.0.0.999\r\n127.0.0.4\r\n");
    dialog.OnPaste();
    // Only one box comes from this paste, so the first bad line ends the import.
    clipboard_.SetText(u"127.0.0.2:8080\n127.0.0.3,8080\n");
    dialog.OnPaste();
    clipboard_.SetText(u"");
    dialog.OnPaste();  // nothing on the clipboard: nothing said
    files_.SetPath((dir_ / "missing.txt").string());
    dialog.OnLoad();  // a file that cannot be read: nothing said
    files_.SetPath({});
    dialog.OnLoad();  // the chooser cancelled
    EXPECT_EQ(dialog.List().RowCount(), 0);
    // Two boxes in all: the empty clipboard, the unreadable file and the cancelled chooser say
    // nothing.
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[0].text, u"Invalid address or port number.\r\nLine002:>127.0.0.999");
    EXPECT_EQ(boxes_[0].buttons, BoxButtons::Ok);
    EXPECT_EQ(boxes_[0].icon, BoxIcon::Question);
    EXPECT_EQ(boxes_[1].text, u"Invalid format.");
}

TEST_F(AddCamerasDialogTest, TheDialogTakesNoMoreThanTheFreeRows) {
    // 249 rows here plus the one from SetUp make 250, leaving 256 - 250 = 6 free rows.
    for (int i = 1; i < 250; ++i) {
        const std::u16string n = std::u16string(u"M") + char16_t(0x100 + i);
        detected_.AddRow(
            i, test::DetectedRow(n, {10, 1, uint8_t(i / 200), uint8_t(i % 200)}, 80, u"S"));
    }
    ASSERT_EQ(detected_.RowCount(), 250);
    AddCamerasDialog& dialog = Open();
    EXPECT_EQ(dialog.CounterLabel()->text(), QStringLiteral("6/6"));
    std::u16string text;
    for (int i = 1; i <= 10; ++i)
        text += u"127.0.1." + std::u16string(1, char16_t(u'0' + i % 10)) + u"\n";
    clipboard_.SetText(text);
    dialog.OnPaste();
    EXPECT_EQ(dialog.List().RowCount(), 6);
    EXPECT_EQ(dialog.CounterLabel()->text(), QStringLiteral("0/6"));
    EXPECT_FALSE(dialog.AddButton()->isEnabled());
    EXPECT_FALSE(dialog.LoadButton()->isEnabled());
    EXPECT_FALSE(dialog.PasteButton()->isEnabled());
}

TEST_F(AddCamerasDialogTest, EntryDialogStepsChecksAndCleansUp) {
    AddCamerasDialog& dialog = Open();
    std::vector<std::string> seen;
    QObject::connect(&dialog, &AddCamerasDialog::entryDialogOpening, [&](QDialog* d) {
        auto* entry = static_cast<EntryDialog*>(d);
        seen.push_back(entry->PositionLabel()->text().toStdString());
        // A blank address, then a port out of range: told, nothing stored.
        entry->AddressEdit()->Clear();
        // A blank address is refused with the first box; the port 99 below gives the second, and
        // the row index stays 0.
        entry->OnNext();
        entry->AddressEdit()->SetOctets({127, 0, 0, 60});
        entry->CustomPortRadio()->click();
        entry->PortEdit()->setText(QStringLiteral("99"));
        entry->OnNext();
        EXPECT_EQ(entry->RowIndex(), 0);
        // Enter is NEXT: the address goes in, a blank row follows.
        entry->Port80Radio()->click();
        // Return in the last octet field acts as Next: the row is stored and a blank second row
        // opens.
        QTest::keyClick(entry->AddressEdit()->Field(3), Qt::Key_Return);
        EXPECT_EQ(entry->RowIndex(), 1);
        seen.push_back(entry->PositionLabel()->text().toStdString());
        EXPECT_FALSE(entry->DelButton()->isEnabled());  // the blank row
        EXPECT_TRUE(entry->PrevButton()->isEnabled());
        // The blank row starts from the last address stored.
        EXPECT_EQ(entry->AddressEdit()->Octets(), (std::array<int, 4>{127, 0, 0, 60}));
        // Queued to the event loop so the close runs after this handler has returned.
        QTimer::singleShot(0, entry, [entry] { entry->CloseButton()->click(); });
    });
    dialog.AddButton()->click();
    // The position label counts against the 255 free rows: row 1 of 255, then row 2.
    EXPECT_EQ(seen, (std::vector<std::string>{"1/255", "2/255"}));
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[0].text, u"Input the correct IP address of the target camera.");
    EXPECT_EQ(boxes_[1].text, u"Input the correct port No. of the target camera.");
    EXPECT_EQ(boxes_[1].buttons, BoxButtons::Ok);
    EXPECT_EQ(boxes_[1].icon, BoxIcon::Exclamation);
    // The blank row went with the entry dialog.
    ASSERT_EQ(dialog.List().RowCount(), 1);
    EXPECT_EQ(dialog.List().Row(0).address, (Ipv4Octets{127, 0, 0, 60}));
    EXPECT_EQ(dialog.List().Row(0).webPort, 80);
    EXPECT_FALSE(dialog.OkButton()->isEnabled());  // its probe is pending

    // Delete asks with the row's texts; Cancel keeps it.
    dialog.List().SelectRow(0);
    answers_ = {BoxAnswer::Cancel};
    dialog.DeleteButton()->click();
    // 29 is the length of "Would you like to delete the ", the fixed start before the row's texts.
    EXPECT_EQ(boxes_.back().text.substr(0, 29), u"Would you like to delete the ");
    EXPECT_NE(boxes_.back().text.find(u"(127.0.0.60)?"), std::u16string::npos);
    EXPECT_EQ(dialog.List().RowCount(), 1);
    // The answer queue is empty now, so Ok is given and the row goes.
    dialog.DeleteButton()->click();
    EXPECT_EQ(dialog.List().RowCount(), 0);
}

TEST_F(AddCamerasDialogTest, OnTheLastPossibleRowNextBeepsAndStays) {
    // 254 rows here plus SetUp's one fill 255, leaving room for one camera.
    for (int i = 1; i < 255; ++i) {
        const std::u16string n = std::u16string(u"M") + char16_t(0x100 + i);
        detected_.AddRow(
            i, test::DetectedRow(n, {10, 1, uint8_t(i / 200), uint8_t(i % 200)}, 80, u"S"));
    }
    AddCamerasDialog& dialog = Open();
    ASSERT_EQ(dialog.List().Capacity(), 1);
    // The entry dialog is built directly here, not through Add, so the blank row it edits must be
    // appended first.
    dialog.List().AppendBlankRow();
    EntryDialog entry(&dialog, dialog.List(), 0, &dialog.Host(), &shell_);
    entry.AddressEdit()->SetOctets({127, 0, 0, 70});
    // Next on the only free row cannot open another: one beep and one flash, the row is stored,
    // and the dialog stays on row 0.
    entry.OnNext();
    EXPECT_EQ(shell_.Beeps(), 1);
    EXPECT_EQ(shell_.Flashes(), 1);
    EXPECT_EQ(entry.RowIndex(), 0);
    EXPECT_TRUE(dialog.List().Entered(0));
    EXPECT_FALSE(entry.NextButton()->isEnabled());
    EXPECT_FALSE(entry.AddButton()->isEnabled());
    // DEL asks, removes, and leaves a blank row to type into.
    entry.OnDel();
    EXPECT_EQ(boxes_.back().text, u"Would you like to remove this camera?");
    EXPECT_EQ(dialog.List().RowCount(), 1);
    EXPECT_FALSE(dialog.List().Entered(0));
}

TEST_F(AddCamerasDialogTest, CancelAsksAndDoesNotWaitForSilentCameras) {
    AddCamerasDialog& dialog = Open();
    fakecam::Settings silent;
    // "*" keeps the camera from answering any request, so its probe stays open.
    silent.silentPaths = {"*"};
    cameras_.Add("127.0.0.8", 0, silent);
    clipboard_.SetText(Utf16(cameras_.back()->Address()));
    dialog.OnPaste();
    // The probe tick has sent the inquiry, which the camera never answers.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cameras_.back()->Requests().empty(); }, 5000));

    answers_ = {BoxAnswer::Cancel};
    dialog.CancelButton()->click();
    EXPECT_EQ(boxes_.back().text, u"All of the data will be released.");
    EXPECT_TRUE(dialog.isVisible());
    dialog.CancelButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    // Destroying the dialog with that probe still unanswered must take under a second, and nothing
    // reaches the detected list.
    const auto before = std::chrono::steady_clock::now();
    dialog_.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
    EXPECT_EQ(detected_.RowCount(), 1);
}

}  // namespace
