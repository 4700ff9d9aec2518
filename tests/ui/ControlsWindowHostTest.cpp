// The Qt window host: scaled timers, posts and message boxes reaching the interface thread from
// any thread, real boxes with the right icon and buttons, and a clean shutdown.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <thread>

#include "ScopedTimeScale.h"
#include "controls/QtWindowHost.h"
#include "platform/Clock.h"

using namespace quor;

namespace {

class WindowHostTest : public ::testing::Test {
  protected:
    test::ScopedTimeScale scale_{0.01};
    QWidget window_;
    QtWindowHost host_{&window_};
};

TEST_F(WindowHostTest, TimerTicksAtScaledPeriodUntilKilled) {
    std::vector<uintptr_t> ticks;
    host_.SetTimerHandler([&](uintptr_t id) {
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        ticks.push_back(id);
    });
    const auto start = Clock::Now();
    host_.SetTimer(0x8100, 1000);  // 10 ms at this scale
    EXPECT_TRUE(host_.TimerActive(0x8100));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks.size() >= 3; }, 2000));
    // Three ticks of a nominal second cannot come before three nominal seconds.
    EXPECT_GE(Clock::NominalMsSince(start), 2900);
    for (uintptr_t id : ticks) EXPECT_EQ(id, 0x8100u);

    host_.KillTimer(0x8100);
    EXPECT_FALSE(host_.TimerActive(0x8100));
    const size_t after = ticks.size();
    // A killed timer leaves no tick behind: whatever is pending is handled, and none comes.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(ticks.size(), after);
}

TEST_F(WindowHostTest, HandlerMayKillItsOwnTimer) {
    int ticks = 0;
    host_.SetTimerHandler([&](uintptr_t id) {
        ++ticks;
        host_.KillTimer(id);
    });
    host_.SetTimer(7, 1000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks == 1; }, 2000));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(host_.TimerActive(7));
}

TEST_F(WindowHostTest, TimersAndPostsFromAWorkerArriveOnTheInterfaceThread) {
    struct Delivery {
        unsigned message;
        uintptr_t wParam;
        intptr_t lParam;
        bool onInterfaceThread;
    };
    std::vector<Delivery> posts;
    std::atomic<int> ticks{0};
    host_.SetPostHandler([&](unsigned m, uintptr_t w, intptr_t l) {
        posts.push_back({m, w, l, QThread::currentThread() == qApp->thread()});
    });
    host_.SetTimerHandler([&](uintptr_t) {
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        ++ticks;
    });

    std::thread worker([&] {
        host_.SetTimer(0x8200, 1000);
        host_.Post(WM_APP + 100, 0, 1);
        host_.Post(WM_APP + 100, 1, 6);
    });
    worker.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return posts.size() == 2 && ticks >= 1; }, 2000));
    EXPECT_EQ(posts[0].wParam, 0u);
    EXPECT_EQ(posts[0].lParam, 1);
    EXPECT_EQ(posts[1].wParam, 1u);
    EXPECT_EQ(posts[1].lParam, 6);
    for (const auto& p : posts) {
        EXPECT_EQ(p.message, WM_APP + 100);
        EXPECT_TRUE(p.onInterfaceThread);
    }
    host_.KillTimer(0x8200);
}

TEST_F(WindowHostTest, WorkerWaitsForTheAnswerGivenOnTheInterfaceThread) {
    std::atomic<bool> answererOnInterfaceThread{false};
    host_.SetAnswerer([&](const std::u16string& text, const std::u16string&, unsigned) {
        answererOnInterfaceThread = QThread::currentThread() == qApp->thread();
        return text == u"Proceed?" ? IDCANCEL : IDOK;
    });
    std::atomic<int> answer{0};
    std::thread worker([&] {
        answer = host_.MessageBox(u"Proceed?", u"Information", MB_OKCANCEL | MB_ICONQUESTION);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.load() != 0; }, 2000));
    worker.join();
    EXPECT_EQ(answer.load(), IDCANCEL);
    EXPECT_TRUE(answererOnInterfaceThread);

    const auto boxes = host_.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"Proceed?");
    EXPECT_EQ(boxes[0].caption, u"Information");
    EXPECT_EQ(boxes[0].style, unsigned(MB_OKCANCEL | MB_ICONQUESTION));
    EXPECT_EQ(boxes[0].answer, IDCANCEL);
}

TEST_F(WindowHostTest, ShutdownReleasesAWaitingWorkerAndStopsDeliveries) {
    // The interface thread is not processing events, so the worker's box stays pending until
    // the shutdown releases it (or, had it not been queued yet, is refused by it).
    std::atomic<int> answer{0};
    std::thread worker(
        [&] { answer = host_.MessageBox(u"Version up error.", u"Error", MB_YESNO); });
    int posts = 0;
    host_.SetPostHandler([&](unsigned, uintptr_t, intptr_t) { ++posts; });
    host_.Post(1, 0, 0);
    host_.Shutdown();
    worker.join();  // would hang if the worker were left waiting
    EXPECT_TRUE(answer == IDCANCEL || answer == IDNO) << answer;
    // Neither the released box nor the post is delivered afterwards (a real box would block).
    QApplication::processEvents();
    EXPECT_EQ(posts, 0);
    EXPECT_TRUE(host_.Boxes().empty());
}

struct BoxCase {
    unsigned style;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton press;
    int expected;
};

class RealBoxTest : public ::testing::TestWithParam<BoxCase> {};

TEST_P(RealBoxTest, ShowsIconAndButtonsOfTheStyle) {
    const BoxCase c = GetParam();
    QWidget window;
    QtWindowHost host(&window);
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QString title, text;
    // Answer the real box from inside its own event loop.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        icon = box->icon();
        buttons = box->standardButtons();
        title = box->windowTitle();
        text = box->text();
        box->button(c.press)->click();
    });
    const int answer = host.MessageBox(u"Line one\r\nLine two", u"Information", c.style);
    EXPECT_EQ(answer, c.expected);
    EXPECT_EQ(icon, c.icon);
    EXPECT_EQ(buttons, c.buttons);
    EXPECT_EQ(title, QStringLiteral("Information"));
    EXPECT_EQ(text, QStringLiteral("Line one\nLine two"));
    ASSERT_EQ(host.Boxes().size(), 1u);
    EXPECT_EQ(host.Boxes()[0].answer, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Styles, RealBoxTest,
    ::testing::Values(BoxCase{MB_YESNO | MB_ICONQUESTION, QMessageBox::Question,
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, IDYES},
                      BoxCase{MB_YESNO | MB_ICONQUESTION, QMessageBox::Question,
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No, IDNO},
                      BoxCase{MB_OKCANCEL | MB_ICONSTOP, QMessageBox::Critical,
                              QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel, IDCANCEL},
                      BoxCase{MB_OK | MB_ICONEXCLAMATION, QMessageBox::Warning, QMessageBox::Ok,
                              QMessageBox::Ok, IDOK},
                      BoxCase{MB_OK | MB_ICONINFORMATION, QMessageBox::Information, QMessageBox::Ok,
                              QMessageBox::Ok, IDOK}));

}  // namespace
