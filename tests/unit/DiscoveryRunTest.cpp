// The discovery run as a program without a window makes it, on a timer loop: the enquiry at the
// start and again 5 s later, the receiver asked to stop at 10 s, and a failure handed to the
// owner on the loop's thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FakeUdpResponder.h"
#include "ScopedTimeScale.h"
#include "SocketFaults.h"
#include "discovery/DiscoveryRun.h"
#include "platform/Clock.h"
#include "platform/TimerLoopHost.h"

namespace quor {
namespace {

using namespace std::chrono_literals;

const std::vector<std::string> kModels = {"ZEB-QK420", ""};

// Polls a condition for up to `limit` of real time.
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds limit = 3000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class DiscoveryRunTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(responder_.Start()); }
    void TearDown() override {
        host_.Quit(0);
        if (loop_.joinable()) loop_.join();
        responder_.Stop();
    }

    // Delivers the host's ticks and posted events to the run, on a thread of its own.
    void RunLoop(DiscoveryRun& run) {
        host_.SetTimerHandler([&run, this](WindowTimer id) {
            if (run.OnTimer(id)) ++ownTicks_;
        });
        loop_ = std::thread([this] { host_.Run(); });
    }

    test::ScopedTimeScale scale_{0.01};
    test::FakeUdpResponder responder_{"127.0.0.1", 0};
    TimerLoopHost host_;
    std::thread loop_;
    std::atomic<int> ownTicks_{0};
};

TEST_F(DiscoveryRunTest, EnquiryAtTheStartAndFiveSecondsLaterThenTheStopAtTen) {
    DiscoveryRun run(host_, "127.0.0.1", responder_.Port());
    EXPECT_FALSE(host_.TimerActive(DiscoveryRun::kTimer));
    const auto start = Clock::Now();
    run.Start(kModels);
    ASSERT_TRUE(run.Running());
    EXPECT_TRUE(host_.TimerActive(DiscoveryRun::kTimer));
    EXPECT_TRUE(run.State().IsAcceptedModel("ZEB-QK420"));
    // The first enquiry goes out at once, before any tick.
    ASSERT_TRUE(responder_.WaitForEnquiries(1, 2s));
    const std::string enquiry(reinterpret_cast<const char*>(kEnquiry.data()), kEnquiry.size());
    EXPECT_EQ(responder_.Enquiries()[0], enquiry);
    // A second start changes nothing.
    run.Start(kModels);
    EXPECT_FALSE(responder_.WaitForEnquiries(2, 150ms));

    RunLoop(run);
    ASSERT_TRUE(responder_.WaitForEnquiries(2, 3s));
    EXPECT_EQ(responder_.Enquiries()[1], enquiry);
    ASSERT_TRUE(WaitUntil([&] { return !run.Running(); }));
    // Two periods of 5 s (of 50 ms) from the start to the stop request.
    EXPECT_GE(Clock::NominalMsSince(start), 9500);
    host_.Quit(0);
    loop_.join();
    EXPECT_EQ(ownTicks_.load(), 2);
    EXPECT_FALSE(host_.TimerActive(DiscoveryRun::kTimer));
    EXPECT_EQ(responder_.EnquiryCount(), 2);

    // The loop's other timers are not the run's.
    EXPECT_FALSE(run.OnTimer(WindowTimer::DiscoveryWait));
    run.Stop();
    // Nor is its own once it has stopped.
    EXPECT_FALSE(run.OnTimer(DiscoveryRun::kTimer));
    run.Stop();
}

TEST_F(DiscoveryRunTest, StopEndsTheReceiverAtOnceAndSendsNoMore) {
    test::ScopedTimeScale realTime(1.0);
    DiscoveryRun run(host_, "127.0.0.1", responder_.Port());
    run.Start(kModels);
    ASSERT_TRUE(responder_.WaitForEnquiries(1, 2s));
    const WindowTimer timer = DiscoveryRun::kTimer;
    const auto before = std::chrono::steady_clock::now();
    run.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    EXPECT_FALSE(run.Running());
    EXPECT_EQ(run.State().stopRequest.load(), 0);
    EXPECT_FALSE(host_.TimerActive(timer));
    EXPECT_FALSE(run.OnTimer(timer));
    EXPECT_FALSE(responder_.WaitForEnquiries(2, 100ms));
}

// A receive failure on the receiver's thread reaches the owner on the loop's thread, once.
// A program whose standard output is data (the list of the cameras found) gives the run a
// console of its own: the client's failure line goes there, and nothing to standard output.
TEST_F(DiscoveryRunTest, FailureLinesGoToTheConsoleItWasGiven) {
    DiscoveryRun run(host_, "not-an-address", responder_.Port());
    std::FILE* console = std::tmpfile();
    ASSERT_NE(console, nullptr);
    run.SetConsole(console);
    testing::internal::CaptureStdout();
    run.Start(kModels);
    ASSERT_TRUE(WaitUntil([&] { return !run.Running(); }));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    std::rewind(console);
    char text[64] = {};
    EXPECT_NE(std::fgets(text, sizeof text, console), nullptr);
    EXPECT_STREQ(text, "Error : sendto\n");
    std::fclose(console);
}

TEST_F(DiscoveryRunTest, ReceiveFailureIsHandedToTheOwnerOnTheLoopsThread) {
    test::ScopedTimeScale realTime(1.0);
    DiscoveryRun run(host_, "127.0.0.1", responder_.Port());
    std::atomic<int> told{0};
    std::optional<DiscoveryFailure> failure;
    std::thread::id toldOn;
    run.SetFailureHandler([&](const DiscoveryFailure& f) {
        failure = f;
        toldOn = std::this_thread::get_id();
        ++told;
    });
    run.Start(kModels);
    ASSERT_TRUE(responder_.WaitForEnquiries(1, 2s));
    testing::internal::CaptureStdout();
    const uint16_t responderPort = responder_.Port();
    ASSERT_EQ(test::BreakUdpSockets([&](uint16_t port) { return port != responderPort; }), 1);
    // The receiver reads the stop request before each receive: storing its value again hands
    // the replaced descriptor over to it (for the thread checker, as for the reader).
    run.State().stopRequest.store(0);
    ASSERT_TRUE(WaitUntil([&] { return !run.Running(); }));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error : recvfrom\n");
    // Nothing is told before the loop delivers it.
    EXPECT_EQ(told.load(), 0);

    RunLoop(run);
    ASSERT_TRUE(WaitUntil([&] { return told.load() == 1; }));
    const std::thread::id loopThread = loop_.get_id();
    host_.Quit(0);
    loop_.join();
    EXPECT_EQ(toldOn, loopThread);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->exitCode, 4);
    EXPECT_TRUE(failure->networkNg);
    EXPECT_STREQ(failure->line, "Error : recvfrom\n");
    EXPECT_EQ(told.load(), 1);
}

}  // namespace
}  // namespace quor
