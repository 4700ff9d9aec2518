// The small shared controls: the four-state picture buttons, the white text box and the
// file-chooser filter.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include "controls/BitmapButton.h"
#include "controls/QtFileChooser.h"
#include "controls/WhiteEdit.h"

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

}  // namespace
