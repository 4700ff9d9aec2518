// The ticks a camera's waits run on: at the scaled periods, on a thread of their own, a timer
// stopped by its own handler never ticking again, and held-up ticks made up so that a count of
// ticks measures the time passed.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ScopedTimeScale.h"
#include "WaitFor.h"
#include "platform/TickThread.h"

namespace quor {
namespace {

TEST(TickThreadTest, TimersTickAtTheirPeriodsAndStopFromTheirOwnHandler) {
    test::ScopedTimeScale scale(0.01);  // a 1-second timer ticks every 10 ms
    const std::thread::id testThread = std::this_thread::get_id();
    std::atomic<int> once{0};
    std::atomic<int> steady{0};
    std::atomic<bool> onTestThread{false};
    TickThread* self = nullptr;
    TickThread ticks([&](int timer) {
        onTestThread = onTestThread || std::this_thread::get_id() == testThread;
        if (timer == 1) {
            ++once;
            self->Stop(1);
        } else {
            ++steady;
        }
    });
    self = &ticks;
    EXPECT_FALSE(ticks.IsActive(2));
    const Clock::TimePoint began = Clock::Now();
    ticks.Start(1, 1000);
    ticks.Start(2, 1000);
    ASSERT_TRUE(test::WaitFor([&] { return steady.load() >= 20; }));
    const int64_t nominal = Clock::NominalMsSince(began);
    ticks.Stop(2);
    EXPECT_FALSE(onTestThread.load());
    EXPECT_EQ(once.load(), 1);
    EXPECT_FALSE(ticks.IsActive(1));
    EXPECT_FALSE(ticks.IsActive(2));
    // Twenty ticks of a one-second timer: never early.
    EXPECT_GE(nominal, 20000);
}

TEST(TickThreadTest, ATickHeldUpByItsHandlerIsMadeUpAndShutdownEndsEveryTimer) {
    test::ScopedTimeScale scale(0.01);
    std::atomic<int> count{0};
    TickThread ticks([&](int) {
        // The first tick is a slow handler: it holds the thread for 60 nominal seconds.
        if (count.fetch_add(1) == 0) std::this_thread::sleep_for(Clock::Real(60000));
    });
    const Clock::TimePoint began = Clock::Now();
    ticks.Start(7, 1000);
    ASSERT_TRUE(test::WaitFor([&] { return count.load() >= 70; }));
    // Seventy ticks within about seventy nominal seconds, although one of them took sixty
    // (without making them up, seventy ticks would take over 130).
    EXPECT_LT(Clock::NominalMsSince(began), 100000);
    ticks.Shutdown();
    EXPECT_FALSE(ticks.IsActive(7));
    ticks.Start(7, 1000);  // after a shutdown nothing starts again
    EXPECT_FALSE(ticks.IsActive(7));
}

}  // namespace
}  // namespace quor
