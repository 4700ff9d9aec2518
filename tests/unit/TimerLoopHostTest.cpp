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
    std::vector<uintptr_t> ticks;
    std::vector<uintptr_t> posts;
    bool offThread = false;
    host.SetTimerHandler([&](uintptr_t id) {
        offThread = offThread || std::this_thread::get_id() != loopThread;
        ticks.push_back(id);
        // A timer stopped by its own handler never ticks again; the other goes on.
        if (id == 0x8100) host.KillTimer(0x8100);
        if (ticks.size() == 6) host.Quit(7);
    });
    host.SetPostHandler(
        [&](unsigned message, uintptr_t wParam, intptr_t) { posts.push_back(message + wParam); });
    host.Post(1, 0, 0);
    host.Post(2, 0, 0);
    host.SetTimer(0x8100, 1000);
    host.SetTimer(0x8200, 1000);
    const Clock::TimePoint began = Clock::Now();
    EXPECT_EQ(host.Run(), 7);
    const int64_t nominal = Clock::NominalMsSince(began);

    EXPECT_FALSE(offThread);
    EXPECT_EQ(posts, (std::vector<uintptr_t>{1, 2}));
    EXPECT_EQ(std::count(ticks.begin(), ticks.end(), 0x8100), 1);
    EXPECT_EQ(std::count(ticks.begin(), ticks.end(), 0x8200), 5);
    // Five ticks of a one-second timer: at least five nominal seconds (the loop may be late on
    // a loaded machine, never early).
    EXPECT_GE(nominal, 5000);
    EXPECT_FALSE(host.TimerActive(0x8100));
    EXPECT_TRUE(host.TimerActive(0x8200));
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
    host.SetTimer(0x8012, 3600000);
    host.SetPostHandler([&](unsigned, uintptr_t, intptr_t) {
        ++posts;
        quitWhenAllCame();
    });
    host.SetAlertHandler([&] {
        ++alerts;
        quitWhenAllCame();
    });
    host.SetTimerHandler([&](uintptr_t id) {
        ++(id == 0x8300 ? cameraTicks : longTicks);
        quitWhenAllCame();
    });
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        host.Post(WM_APP, 0, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        raise(SIGUSR1);  // on this thread: the handler interrupts the worker, not the loop
        host.Alert();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        host.SetTimer(0x8300, 1000);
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
    host.SetBoxHandler([&](const std::u16string& text, const std::u16string& caption, unsigned) {
        told.push_back(caption + u": " + text);
    });
    int answer = 0;
    // From a worker, with no loop running: nobody has to be there to answer.
    std::thread worker([&] { answer = host.MessageBox(u"Not found", u"Error", MB_ICONSTOP); });
    worker.join();
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(told, std::vector<std::u16string>{u"Error: Not found"});
}

}  // namespace
}  // namespace quor
