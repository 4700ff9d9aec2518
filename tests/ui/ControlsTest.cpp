// The small shared controls: the four-state picture buttons, the white text box and the
// file-chooser filter.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include "controls/AddedCameraModel.h"
#include "controls/BatchListModel.h"
#include "controls/BitmapButton.h"
#include "controls/CameraListView.h"
#include "controls/DetectedCameraModel.h"
#include "controls/QtFileChooser.h"
#include "controls/WhiteEdit.h"
#include "lists/AddedCameraList.h"
#include "lists/BatchScheduler.h"
#include "lists/DetectedCameraList.h"

using quor::BitmapButton;

namespace {

class BitmapButtonTest : public ::testing::TestWithParam<const char*> {};

TEST_P(BitmapButtonTest, ShowsThePictureOfEachState) {
    const QString caption = QString::fromLatin1(GetParam());
    QWidget window;
    auto* button = new BitmapButton(caption, &window);
    auto* other = new BitmapButton(QStringLiteral("ADD"), &window);
    other->move(40, 0);
    ASSERT_TRUE(button->AutoLoadBitmaps());
    ASSERT_TRUE(other->AutoLoadBitmaps());
    EXPECT_EQ(button->size(), QSize(19, 19));
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    other->setFocus();

    EXPECT_EQ(button->CurrentBitmapName(), caption + "U");
    const QImage up = button->grab().toImage();
    button->setDown(true);
    EXPECT_EQ(button->CurrentBitmapName(), caption + "D");
    const QImage down = button->grab().toImage();
    button->setDown(false);
    button->setFocus();
    EXPECT_EQ(button->CurrentBitmapName(), caption + "F");
    const QImage focused = button->grab().toImage();
    button->setEnabled(false);
    EXPECT_EQ(button->CurrentBitmapName(), caption + "X");
    const QImage disabled = button->grab().toImage();

    // Four different pictures, each 19x19.
    EXPECT_EQ(up.size(), QSize(19, 19));
    EXPECT_NE(up, down);
    EXPECT_NE(up, focused);
    EXPECT_NE(up, disabled);
    EXPECT_NE(down, disabled);
}

INSTANTIATE_TEST_SUITE_P(Captions, BitmapButtonTest,
                         ::testing::Values("PREV", "NEXT", "ADD", "DEL"));

TEST(BitmapButton, GlyphsDifferBetweenButtons) {
    QSet<QByteArray> seen;
    for (const char* name : {"PREVU", "NEXTU", "ADDU", "DELU"}) {
        const QImage image = BitmapButton::Picture(QString::fromLatin1(name)).toImage();
        ASSERT_FALSE(image.isNull()) << name;
        seen.insert(
            QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
    }
    EXPECT_EQ(seen.size(), 4);
}

TEST(BitmapButton, RefusesUnknownPictures) {
    BitmapButton unknown(QStringLiteral("STOP"), nullptr);
    EXPECT_FALSE(unknown.AutoLoadBitmaps());
    EXPECT_TRUE(unknown.CurrentBitmapName().isEmpty());

    BitmapButton button(QStringLiteral("PREV"), nullptr);
    // The up picture is required; the others are optional but must exist when named.
    EXPECT_FALSE(button.LoadBitmaps(QString()));
    EXPECT_FALSE(button.LoadBitmaps(QStringLiteral("PREVU"), QStringLiteral("PREVQ")));
    EXPECT_TRUE(button.LoadBitmaps(QStringLiteral("PREVU")));
    // Without a down picture the button keeps showing its up picture when pressed.
    button.setDown(true);
    EXPECT_EQ(button.CurrentBitmapName(), QStringLiteral("PREVU"));
}

TEST(BitmapButton, DoubleClickCountsAsSecondPress) {
    QWidget window;
    auto* button = new BitmapButton(QStringLiteral("NEXT"), &window);
    ASSERT_TRUE(button->AutoLoadBitmaps());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy clicks(button, &QAbstractButton::clicked);

    // A fast double click: press and release, then the second press arrives as a double
    // click, then its release.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
    QTest::mouseDClick(button, Qt::LeftButton);
    EXPECT_TRUE(button->isDown());
    EXPECT_EQ(button->CurrentBitmapName(), QStringLiteral("NEXTD"));
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 2);
    EXPECT_FALSE(button->isDown());

    // Stepping on: an ordinary click after the double click is one more press.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 3);

    // A disabled button ignores both.
    button->setEnabled(false);
    QTest::mouseDClick(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 3);
}

TEST(WhiteEdit, StaysBlackOnWhiteWhenReadOnlyOrDisabled) {
    quor::WhiteEdit edit;
    edit.resize(120, 60);
    edit.setReadOnly(true);
    edit.setPlainText(QStringLiteral("log"));
    for (bool enabled : {true, false}) {
        edit.setEnabled(enabled);
        const QPalette::ColorGroup group = enabled ? QPalette::Active : QPalette::Disabled;
        EXPECT_EQ(edit.palette().color(group, QPalette::Base), QColor(Qt::white));
        EXPECT_EQ(edit.palette().color(group, QPalette::Text), QColor(Qt::black));
        const QImage image = edit.grab().toImage();
        // A point of the text area well away from the text and the frame.
        EXPECT_EQ(QColor(image.pixel(100, 45)), QColor(Qt::white)) << "enabled " << enabled;
    }
}

TEST(QtFileChooser, FilterBecomesQtForm) {
    struct Case {
        std::u16string in;
        QString out;
    } cases[] = {
        {u"CSV Files (*.txt)|*.txt|CSV Files (*.csv)|*.csv|All Files (*.*)|*.*||",
         "CSV Files (*.txt);;CSV Files (*.csv);;All Files (*.*)"},
        {u"Lists|*.txt;*.csv||", "Lists (*.txt *.csv)"},
        {u"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(quor::QtFileChooser::ToQtFilter(c.in), c.out);
}

// The three list models take their columns from one table each: the headings, the alignments
// of headings and cells, the check box column and the spoken heading are the window's own.
TEST(CameraListModels, ShowTheirColumnsAsTheWindowDoes) {
    using quor::CameraListModel;
    quor::DetectedCameraList detected(nullptr, {});
    quor::CameraEntry camera;
    camera.mac = u"08:00:46:00:00:01";
    ASSERT_TRUE(detected.AddRow(0, camera));
    quor::AddedCameraList added(nullptr, {}, 4);
    added.AppendBlankRow();
    quor::BatchScheduler scheduler(nullptr, quor::BatchFirmware{});
    quor::CameraTarget target;
    target.address = {10, 0, 0, 1};
    scheduler.Build({target});
    quor::DetectedCameraModel detectedModel(detected);
    quor::AddedCameraModel addedModel(added);
    quor::BatchListModel batchModel(scheduler, nullptr);

    const int left = Qt::AlignLeft | Qt::AlignVCenter;
    const int right = Qt::AlignRight | Qt::AlignVCenter;
    const int none = -1;  // no alignment: the view's own
    struct Case {
        const char* name;
        CameraListModel* model;
        QStringList headings;
        std::vector<int> headingAlignments;
        std::vector<int> cellAlignments;
        bool checkBoxes;
    };
    const Case cases[] = {
        {"detected",
         &detectedModel,
         {"", "MAC address", "IP address", "Model", "Serial No.", "Version No.", "Name"},
         std::vector<int>(7, left),
         std::vector<int>(7, none),
         true},
        {"added",
         &addedModel,
         {"ID", "IP address", "Model", "Serial No.", "Version No."},
         {right, left, left, left, left},
         {right, left, left, left, left},
         false},
        {"batch",
         &batchModel,
         {"ID", "IP address", "Model", "Version No", "Progress", "Status"},
         {right, left, left, left, left, left},
         {right, none, none, none, none, none},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.model->columnCount(), c.headings.size());
        ASSERT_EQ(c.model->rowCount(), 1);
        for (int column = 0; column < c.model->columnCount(); ++column) {
            SCOPED_TRACE(column);
            EXPECT_EQ(c.model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(),
                      c.headings[column]);
            EXPECT_EQ(c.model->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).toInt(),
                      c.headingAlignments[column]);
            const QVariant cell = c.model->index(0, column).data(Qt::TextAlignmentRole);
            EXPECT_EQ(cell.isValid() ? cell.toInt() : none, c.cellAlignments[column]);
            const bool checkable =
                c.model->flags(c.model->index(0, column)) & Qt::ItemIsUserCheckable;
            EXPECT_EQ(checkable, c.checkBoxes && column == 0);
            EXPECT_EQ(c.model->index(0, column).data(Qt::CheckStateRole).isValid(),
                      c.checkBoxes && column == 0);
        }
        EXPECT_FALSE(c.model->headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());
        EXPECT_EQ(c.model->HasCheckBoxes(), c.checkBoxes);
    }
    EXPECT_EQ(detectedModel.headerData(0, Qt::Horizontal, Qt::AccessibleTextRole).toString(),
              QStringLiteral("Upgrade"));
    EXPECT_FALSE(addedModel.headerData(0, Qt::Horizontal, Qt::AccessibleTextRole).isValid());
    // The detected and added lists keep their selection; the batch list leaves it to its view.
    EXPECT_EQ(detectedModel.Selection(), &detected.Selection());
    EXPECT_EQ(addedModel.Selection(), &added.Selection());
    EXPECT_EQ(batchModel.Selection(), nullptr);
    EXPECT_EQ(batchModel.SortColumn(), -1);
}

// While a view shows the detected list, the view's selection is the list's: what the user
// selects is what the list's rules read, what the list selects is what the view shows, and the
// list keeps the selection and focus when the view goes.
TEST(CameraListView, KeepsTheListsSelectionWhileItShowsTheList) {
    quor::DetectedCameraList list(nullptr, {});
    for (char16_t c : std::u16string(u"ABC")) {
        quor::CameraEntry camera;
        camera.mac = std::u16string(u"MAC-") + c;
        list.AddRow(list.RowCount(), camera);
    }
    list.SelectOnly(1);
    quor::DetectedCameraModel model(list);
    auto view = std::make_unique<quor::CameraListView>();
    view->SetListModel(&model, true);
    QItemSelectionModel* selection = view->selectionModel();
    EXPECT_TRUE(selection->isRowSelected(1, {}));
    EXPECT_EQ(selection->currentIndex().row(), 1);

    // The user's choice, as the view's mouse and keys make it.
    selection->select(model.index(0, 0),
                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    selection->select(model.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->setCurrentIndex(model.index(2, 0), QItemSelectionModel::NoUpdate);
    EXPECT_EQ(list.SelectedRows(), (std::vector<int>{0, 2}));
    EXPECT_EQ(list.FocusedRow(), 2);
    list.ClickCheckBox(0);  // over the selection
    EXPECT_FALSE(list.Row(0).isTarget);
    EXPECT_TRUE(list.Row(1).isTarget);
    EXPECT_FALSE(list.Row(2).isTarget);

    // The list's choice shows at once; a sort keeps it with its camera.
    list.SelectAll();
    EXPECT_EQ(selection->selectedRows().size(), 3);
    list.SelectOnly(0);
    list.SortByColumn(1);
    list.SortByColumn(1);  // descending: MAC-A moves to the end
    EXPECT_EQ(list.Row(2).mac, u"MAC-A");
    EXPECT_EQ(list.SelectedRows(), std::vector<int>{2});
    EXPECT_TRUE(selection->isRowSelected(2, {}));
    EXPECT_EQ(list.FocusedRow(), 2);

    // The view goes: the list keeps the selection as it was.
    list.SetSelected(1, true);
    view.reset();
    EXPECT_EQ(list.SelectedRows(), (std::vector<int>{1, 2}));
    EXPECT_EQ(list.FocusedRow(), 2);
    list.SortByColumn(1);  // ascending again: the selection stays with its cameras
    EXPECT_EQ(list.SelectedRows(), (std::vector<int>{0, 1}));
    EXPECT_EQ(list.Row(list.FocusedRow()).mac, u"MAC-A");
}

}  // namespace
