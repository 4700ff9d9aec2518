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
    // Each test runs with every nominal period shrunk a hundredfold. Because this member is
    // declared first, it is built before the window and host and torn down after them.
    test::ScopedTimeScale scale_{0.01};
    QWidget window_;
    // The host is declared after the window it is given, so it is destroyed before that window.
    QtWindowHost host_{&window_};
};

// The timer handler runs on the interface thread, and each tick carries the id it was started
// with.
TEST_F(WindowHostTest, TimerTicksAtScaledPeriodUntilKilled) {
    std::vector<WindowTimer> ticks;
    host_.SetTimerHandler([&](WindowTimer id) {
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        ticks.push_back(id);
    });
    // The start time is taken before the timer starts, so the elapsed nominal time spans all three
    // periods.
    const auto start = Clock::Now();
    host_.SetTimer(WindowTimer::BatchConfirm, 1000);  // 10 ms at this scale
    EXPECT_TRUE(host_.TimerActive(WindowTimer::BatchConfirm));
    // qWaitFor processes events while it polls. Only that lets the host's timer fire on this
    // thread. The 2000 ms limit is real time, well above the roughly 30 ms that three scaled ticks
    // need.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks.size() >= 3; }, 2000));
    // Three ticks of a nominal second cannot come before three nominal seconds.
    EXPECT_GE(Clock::NominalMsSince(start), 2900);
    for (WindowTimer id : ticks) EXPECT_EQ(id, WindowTimer::BatchConfirm);

    // Killing the timer must also drop any tick that was already queued. Flushing the posted
    // events and then processing events proves that no late tick reaches the handler.
    host_.KillTimer(WindowTimer::BatchConfirm);
    EXPECT_FALSE(host_.TimerActive(WindowTimer::BatchConfirm));
    const size_t after = ticks.size();
    // A killed timer leaves no tick behind: whatever is pending is handled, and none comes.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(ticks.size(), after);
}

// KillTimer is called from inside the handler that the same timer invoked. Afterwards exactly one
// tick has been counted and the timer reports inactive.
TEST_F(WindowHostTest, HandlerMayKillItsOwnTimer) {
    int ticks = 0;
    host_.SetTimerHandler([&](WindowTimer id) {
        ++ticks;
        host_.KillTimer(id);
    });
    host_.SetTimer(WindowTimer::Identify, 1000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks == 1; }, 2000));
    // This flush would deliver a second tick if the kill made inside the handler had left one
    // queued.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(host_.TimerActive(WindowTimer::Identify));
}

TEST_F(WindowHostTest, TimersAndPostsFromAWorkerArriveOnTheInterfaceThread) {
    struct Delivery {
        int value;
        bool onInterfaceThread;
    };
    std::vector<Delivery> posts;
    std::atomic<int> ticks{0};
    // The posted callable captures value by copy because it runs later on the interface thread,
    // after post and the worker have returned. It captures posts by reference so the test can read
    // the results.
    auto post = [&](int value) {
        host_.Post([&posts, value] {
            posts.push_back({value, QThread::currentThread() == qApp->thread()});
        });
    };
    host_.SetTimerHandler([&](WindowTimer) {
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        ++ticks;
    });

    // Both the timer start and the posts come from a thread other than the interface thread.
    std::thread worker([&] {
        host_.SetTimer(WindowTimer::BatchScheduler, 1000);
        post(1);
        post(6);
    });
    // Joining first guarantees that both posts and the timer start are queued before qWaitFor
    // begins delivering them.
    worker.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return posts.size() == 2 && ticks >= 1; }, 2000));
    // In the order posted, each on the interface thread.
    EXPECT_EQ(posts[0].value, 1);
    EXPECT_EQ(posts[1].value, 6);
    for (const auto& p : posts) EXPECT_TRUE(p.onInterfaceThread);
    // Stops the worker-started timer before the fixture is destroyed.
    host_.KillTimer(WindowTimer::BatchScheduler);
}

// MessageBox blocks the worker until the interface thread handles the request and passes it to the
// answerer.
TEST_F(WindowHostTest, WorkerWaitsForTheAnswerGivenOnTheInterfaceThread) {
    std::atomic<bool> answererOnInterfaceThread{false};
    host_.SetAnswerer([&](const BoxRequest& box) {
        answererOnInterfaceThread = QThread::currentThread() == qApp->thread();
        // Cancel for this text differs from the Ok that answer starts with, so a Cancel result
        // proves the answerer's reply reached the worker.
        return box.text == u"Proceed?" ? BoxAnswer::Cancel : BoxAnswer::Ok;
    });
    std::atomic<bool> answered{false};
    BoxAnswer answer = BoxAnswer::Ok;
    std::thread worker([&] {
        answer = host_.MessageBox(
            {u"Proceed?", u"Information", BoxButtons::OkCancel, BoxIcon::Question});
        answered = true;
    });
    // The worker cannot be joined first. It waits for an answer that is only produced while this
    // thread processes events, so joining before that would deadlock.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered.load(); }, 2000));
    worker.join();
    EXPECT_EQ(answer, BoxAnswer::Cancel);
    EXPECT_TRUE(answererOnInterfaceThread);

    // Boxes records each box shown, together with its answer.
    const auto boxes = host_.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"Proceed?");
    EXPECT_EQ(boxes[0].caption, u"Information");
    EXPECT_EQ(boxes[0].buttons, BoxButtons::OkCancel);
    EXPECT_EQ(boxes[0].icon, BoxIcon::Question);
    EXPECT_EQ(boxes[0].answer, BoxAnswer::Cancel);
}

TEST_F(WindowHostTest, ShutdownReleasesAWaitingWorkerAndStopsDeliveries) {
    // The interface thread is not processing events, so the worker's box stays pending until
    // the shutdown releases it (or, had it not been queued yet, is refused by it).
    BoxAnswer answer = BoxAnswer::Ok;
    std::thread worker([&] {
        answer = host_.MessageBox({u"Version up error.", u"Error", BoxButtons::YesNo});
    });
    int posts = 0;
    // The post is queued, but no events are processed before Shutdown.
    host_.Post([&] { ++posts; });
    host_.Shutdown();
    worker.join();  // would hang if the worker were left waiting
    // Either negative answer is accepted. The test pins only that the released worker did not get
    // the Ok it started with.
    EXPECT_TRUE(answer == BoxAnswer::Cancel || answer == BoxAnswer::No);
    // Neither the released box nor the post is delivered afterwards (a real box would block).
    QApplication::processEvents();
    EXPECT_EQ(posts, 0);
    EXPECT_TRUE(host_.Boxes().empty());
}

// The first two fields are the request given to the host. The icon and buttons fields are what the
// real QMessageBox must show.
struct BoxCase {
    BoxButtons boxButtons;
    BoxIcon boxIcon;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    // The button clicked; NoButton presses Escape instead.
    QMessageBox::StandardButton press;
    BoxAnswer expected;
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
        if (c.press == QMessageBox::NoButton)
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->button(c.press)->click();
    });
    // The request text uses \r\n, and the box is expected to show it with a plain \n.
    const BoxAnswer answer =
        host.MessageBox({u"Line one\r\nLine two", u"Information", c.boxButtons, c.boxIcon});
    EXPECT_EQ(answer, c.expected);
    EXPECT_EQ(icon, c.icon);
    EXPECT_EQ(buttons, c.buttons);
    EXPECT_EQ(title, QStringLiteral("Information"));
    EXPECT_EQ(text, QStringLiteral("Line one\nLine two"));
    ASSERT_EQ(host.Boxes().size(), 1u);
    EXPECT_EQ(host.Boxes()[0].answer, c.expected);
}

// Pressing Escape gives Cancel on an Ok/Cancel box and Ok on an Ok-only box, as the fourth and
// last cases show.
INSTANTIATE_TEST_SUITE_P(
    Styles, RealBoxTest,
    ::testing::Values(BoxCase{BoxButtons::YesNo, BoxIcon::Question, QMessageBox::Question,
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, BoxAnswer::Yes},
                      BoxCase{BoxButtons::YesNo, BoxIcon::Question, QMessageBox::Question,
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No, BoxAnswer::No},
                      BoxCase{BoxButtons::OkCancel, BoxIcon::Stop, QMessageBox::Critical,
                              QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel,
                              BoxAnswer::Cancel},
                      BoxCase{BoxButtons::OkCancel, BoxIcon::Question, QMessageBox::Question,
                              QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoButton,
                              BoxAnswer::Cancel},
                      BoxCase{BoxButtons::Ok, BoxIcon::Exclamation, QMessageBox::Warning,
                              QMessageBox::Ok, QMessageBox::Ok, BoxAnswer::Ok},
                      BoxCase{BoxButtons::Ok, BoxIcon::Information, QMessageBox::Information,
                              QMessageBox::Ok, QMessageBox::Ok, BoxAnswer::Ok},
                      BoxCase{BoxButtons::Ok, BoxIcon::None, QMessageBox::NoIcon, QMessageBox::Ok,
                              QMessageBox::NoButton, BoxAnswer::Ok}));

}  // namespace
