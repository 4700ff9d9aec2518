// The window host of a program without a window: what the batch scheduler and the cameras set
// on it must reach the loop's thread, at the scaled periods, and a signal must reach it too.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "ScopedTimeScale.h"
#include "platform/TimerLoopHost.h"

namespace quor {
namespace {

TEST(TimerLoopHostTest, TimersAndPostsRunOnTheLoopThreadUntilQuit) {
    test::ScopedTimeScale scale(0.01);  // a 1-second timer ticks every 10 ms
    TimerLoopHost host;
    const std::thread::id loopThread = std::this_thread::get_id();
    std::vector<WindowTimer> ticks;
    std::vector<int> posts;
    bool offThread = false;
    host.SetTimerHandler([&](WindowTimer id) {
        offThread = offThread || std::this_thread::get_id() != loopThread;
        ticks.push_back(id);
        // A timer stopped by its own handler never ticks again; the other goes on.
        if (id == WindowTimer::Identify) host.KillTimer(WindowTimer::Identify);
        if (ticks.size() == 6) host.Quit(7);
    });
    host.Post([&] { posts.push_back(1); });
    host.Post([&] {
        offThread = offThread || std::this_thread::get_id() != loopThread;
        posts.push_back(2);
    });
    host.SetTimer(WindowTimer::Identify, 1000);
    host.SetTimer(WindowTimer::BatchScheduler, 1000);
    const Clock::TimePoint began = Clock::Now();
    EXPECT_EQ(host.Run(), 7);
    const int64_t nominal = Clock::NominalMsSince(began);

    EXPECT_FALSE(offThread);
    EXPECT_EQ(posts, (std::vector<int>{1, 2}));
    EXPECT_EQ(std::count(ticks.begin(), ticks.end(), WindowTimer::Identify), 1);
    EXPECT_EQ(std::count(ticks.begin(), ticks.end(), WindowTimer::BatchScheduler), 5);
    // Five ticks of a one-second timer: at least five nominal seconds (the loop may be late on
    // a loaded machine, never early).
    EXPECT_GE(nominal, 5000);
    EXPECT_FALSE(host.TimerActive(WindowTimer::Identify));
    EXPECT_TRUE(host.TimerActive(WindowTimer::BatchScheduler));
}

// A loop is run once per stage of a batch: what one stage posted and the loop did not run before
// it ended must not run in the next stage, where what it refers to has gone.
TEST(TimerLoopHostTest, PostsLeftWhenTheLoopEndsAreDroppedUnrun) {
    TimerLoopHost host;
    int late = 0, next = 0;
    host.Post([&] { host.Quit(3); });
    host.Post([&] { ++late; });
    EXPECT_EQ(host.Run(), 3);
    host.Post([&] {
        ++next;
        host.Quit(4);
    });
    EXPECT_EQ(host.Run(), 4);
    EXPECT_EQ(late, 0);
    EXPECT_EQ(next, 1);
}

// Workers set the cameras' timers and post from their own threads; a signal arrives at any
// moment. The loop, asleep on a timer an hour away, must wake for each at once.
TEST(TimerLoopHostTest, OtherThreadsAndSignalsWakeASleepingLoop) {
    TimerLoopHost host;
    static TimerLoopHost* signalled = nullptr;
    signalled = &host;
    struct sigaction action {
    }, previous{};
    action.sa_handler = [](int) { signalled->Alert(); };
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    int posts = 0, alerts = 0, cameraTicks = 0, longTicks = 0;
    auto quitWhenAllCame = [&] {
        if (posts == 1 && alerts == 2 && cameraTicks > 0) host.Quit(0);
    };
    host.SetTimer(WindowTimer::BatchScheduler, 3600000);
    host.SetAlertHandler([&] {
        ++alerts;
        quitWhenAllCame();
    });
    host.SetTimerHandler([&](WindowTimer id) {
        ++(id == WindowTimer::Identify ? cameraTicks : longTicks);
        quitWhenAllCame();
    });
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        host.Post([&] {
            ++posts;
            quitWhenAllCame();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        raise(SIGUSR1);  // on this thread: the handler interrupts the worker, not the loop
        host.Alert();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        host.SetTimer(WindowTimer::Identify, 1000);
    });
    const auto began = std::chrono::steady_clock::now();
    host.Run();
    worker.join();
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(alerts, 2);
    EXPECT_EQ(longTicks, 0);
    // Far below the hour the loop was asleep for (generous: the machine is loaded).
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30));
}

TEST(TimerLoopHostTest, MessageBoxesAreAnsweredAtOnceAndHandedOn) {
    TimerLoopHost host;
    std::vector<std::u16string> told;
    host.SetBoxHandler(
        [&](const BoxRequest& box) { told.push_back(box.caption + u": " + box.text); });
    BoxAnswer answer = BoxAnswer::Cancel;
    // From a worker, with no loop running: nobody has to be there to answer.
    std::thread worker([&] {
        answer = host.MessageBox({u"Not found", u"Error", BoxButtons::Ok, BoxIcon::Stop});
    });
    worker.join();
    EXPECT_EQ(answer, BoxAnswer::Ok);
    EXPECT_EQ(told, std::vector<std::u16string>{u"Error: Not found"});
}

}  // namespace
}  // namespace quor
