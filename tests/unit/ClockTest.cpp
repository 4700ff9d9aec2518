/*
 * Checks Clock's time scale, its scaled local time that can be fixed, and that cancellation ends a
 * pause and a worker early. TearDown clears any fixed local time so it does not leak into the next
 * test.
 */
#include <gtest/gtest.h>

#include <thread>

#include "ScopedTimeScale.h"
#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "platform/WorkerThread.h"

namespace quor {
namespace {

class ClockTest : public ::testing::Test {
  protected:
    void TearDown() override { Clock::SetLocalTimeForTesting(std::nullopt); }
};

TEST_F(ClockTest, ScaleTurnsNominalPeriodsIntoRealOnes) {
    test::ScopedTimeScale scale(0.01);
    // 60000 nominal ms times 0.01 is 600 real ms.
    EXPECT_EQ(Clock::Real(60000).count(), 600);
    EXPECT_EQ(Clock::Real(10).count(), 1);  // never rounds a real period down to nothing
    EXPECT_EQ(Clock::Real(0).count(), 0);
    auto start = Clock::Now();
    Cancellation never;
    EXPECT_TRUE(never.Pause(5000));  // 50 ms of real time
    EXPECT_GE(Clock::NominalMsSince(start), 5000);
    EXPECT_LT(Clock::NominalMsSince(start), 60000);
}

TEST_F(ClockTest, LocalTimeRunsAtTheScaledPaceAndCanBeFixed) {
    test::ScopedTimeScale scale(0.001);
    const auto started = std::chrono::steady_clock::now();
    const auto a = Clock::Local();
    // 30 real milliseconds are 30 local seconds at this pace.
    auto localSeconds = [&] {
        // Adding a day before the modulo keeps the difference right if local time passes midnight
        // during the loop.
        return (Clock::SecondsOfDay(Clock::Local()) - Clock::SecondsOfDay(a) + 86400) % 86400;
    };
    while (localSeconds() < 30 &&
           std::chrono::steady_clock::now() - started < std::chrono::seconds(5)) {
        std::this_thread::yield();
    }
    EXPECT_GE(localSeconds(), 30);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(29));
    Clock::SetLocalTimeForTesting(Clock::LocalTime{2026, 12, 12, 9, 5, 7});
    EXPECT_EQ(Clock::Local().minute, 5);
    EXPECT_EQ(Clock::SecondsOfDay(Clock::Local()), 9 * 3600 + 5 * 60 + 7);
}

TEST_F(ClockTest, CancelledPauseAndWorkerEndAtOnce) {
    WorkerThread worker;
    std::atomic<bool> completed{false};
    worker.Start([&](const Cancellation& stop) { completed = stop.Pause(600000); });
    auto start = Clock::Now();
    worker.StopAndJoin();
    // A cancelled Pause returns false, so completed stays false, and StopAndJoin ends a 600000 ms
    // pause well within 2000 ms.
    EXPECT_FALSE(completed.load());
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_LT(Clock::NominalMsSince(start), 2000);

    WakeEvent wake;
    std::thread setter([&] { wake.Set(); });
    EXPECT_TRUE(wake.Wait(10000));
    setter.join();
    EXPECT_FALSE(wake.Wait(1));  // auto-reset: consumed by the first wait
}

}  // namespace
}  // namespace quor
