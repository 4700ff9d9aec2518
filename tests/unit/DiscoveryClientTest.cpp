#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "SocketFaults.h"
#include "discovery/DiscoveryClient.h"
#include "discovery/DiscoveryState.h"

namespace quor {
namespace {

using namespace std::chrono_literals;

// Polls a condition for up to two seconds.
template <typename Condition>
bool WaitUntil(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

void ExpectEnded(const DiscoveryState& state, const DiscoveryClient& client) {
    EXPECT_EQ(state.stopRequest.load(), 0);
    EXPECT_EQ(state.receiverThread.load(), 0u);
    EXPECT_FALSE(state.IsReceiverRunning());
    EXPECT_EQ(client.LocalPort(), 0);  // the socket is closed
}

TEST(DiscoveryClientTest, EnquiryIsTheFourteenBytes) {
    const uint8_t expected[] = {0x02, 0x45, 0x4E, 0x51, 0x3A, 0x61, 0x6C,
                                0x6C, 0x69, 0x6E, 0x66, 0x6F, 0xFF, 0x03};
    ASSERT_EQ(kEnquiry.size(), sizeof expected);
    EXPECT_EQ(0, std::memcmp(kEnquiry.data(), expected, sizeof expected));
    EXPECT_EQ(kDiscoveryPort, 2380);
}

TEST(DiscoveryClientTest, StartRunsTheReceiverUntilTheStopIsAnswered) {
    DiscoveryState state;
    state.stopRequest = 1;  // left over: StartDiscovery clears it
    DiscoveryClient client("127.0.0.1", 9);
    client.StartDiscovery(&state);
    EXPECT_TRUE(state.IsReceiverRunning());
    EXPECT_EQ(state.stopRequest.load(), 0);
    EXPECT_EQ(state.acceptReplies.load(), 1);
    EXPECT_NE(client.LocalPort(), 0);

    const auto before = std::chrono::steady_clock::now();
    state.RequestStopAndWait();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    ExpectEnded(state, client);

    // Once ended, a stop request is not left behind and waiting returns at once.
    state.RequestStop();
    EXPECT_EQ(state.stopRequest.load(), 0);
    state.RequestStopAndWait();
}

TEST(DiscoveryClientTest, StopRequestFlagAloneEndsTheReceiver) {
    // The wizard's ten-second tick only raises the flag; the receiver answers by clearing it.
    DiscoveryState state;
    DiscoveryClient client("127.0.0.1", 9);
    client.StartDiscovery(&state);
    state.stopRequest = 1;
    EXPECT_TRUE(WaitUntil([&] { return state.receiverThread.load() == 0; }));
    ExpectEnded(state, client);
}

TEST(DiscoveryClientTest, DestroyingTheClientStopsAndJoinsTheReceiver) {
    DiscoveryState state;
    {
        DiscoveryClient client("127.0.0.1", 9);
        client.StartDiscovery(&state);
        ASSERT_TRUE(state.IsReceiverRunning());
    }
    EXPECT_EQ(state.receiverThread.load(), 0u);
    EXPECT_EQ(state.stopRequest.load(), 0);
}

TEST(DiscoveryClientTest, SecondStartDoesNothing) {
    DiscoveryState state;
    DiscoveryState other;
    DiscoveryClient client("127.0.0.1", 9);
    client.StartDiscovery(&state);
    const uint16_t port = client.LocalPort();
    client.StartDiscovery(&other);
    EXPECT_EQ(client.LocalPort(), port);
    EXPECT_FALSE(other.IsReceiverRunning());
    state.RequestStopAndWait();
}

TEST(DiscoveryClientTest, FailedSendEndsDiscoveryQuietly) {
    const std::pair<const char*, uint16_t> destinations[] = {
        {"not-an-address", kDiscoveryPort},
        {"127.0.0.1", 0},  // the system refuses port 0 as a destination
    };
    for (const auto& [host, port] : destinations) {
        SCOPED_TRACE(host);
        DiscoveryState state;
        DiscoveryClient client(host, port);
        client.StartDiscovery(&state);
        testing::internal::CaptureStdout();
        EXPECT_EQ(client.SendEnquiry(), -1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error : sendto\n");
        EXPECT_TRUE(WaitUntil([&] { return state.receiverThread.load() == 0; }));
        ExpectEnded(state, client);
        // The owner's later stop and wait return at once.
        state.RequestStopAndWait();
        EXPECT_EQ(state.stopRequest.load(), 0);
    }
}

TEST(DiscoveryClientTest, SendBeforeStartFails) {
    DiscoveryClient client("127.0.0.1", 9);
    testing::internal::CaptureStdout();
    EXPECT_EQ(client.SendEnquiry(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error : sendto\n");
}

TEST(DiscoveryClientTest, SendToALoopbackPortSucceeds) {
    DiscoveryState state;
    DiscoveryClient client("127.0.0.1", 9);
    client.StartDiscovery(&state);
    EXPECT_EQ(client.SendEnquiry(), 0);
    EXPECT_TRUE(state.IsReceiverRunning());
}

// A receive failure (the local socket broken) is reported to the owner and ends the receiver as
// a stop would, also when it comes while the owner is stopping discovery and waits for the
// receiver: the report does not wait for the owner, so neither waits for the other.
TEST(DiscoveryClientTest, ReceiveFailureWhileTheOwnerStopsIsReportedAndDoesNotHang) {
    DiscoveryState state;
    DiscoveryClient client("127.0.0.1", 9);
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<DiscoveryFailure> failures;
    client.SetFailureHandler([&](const DiscoveryFailure& failure) {
        std::unique_lock lock(mutex);
        failures.push_back(failure);
        changed.notify_all();
        // The owner stops meanwhile.
        changed.wait_for(lock, 2s, [&] { return state.stopRequest.load() != 0; });
    });
    client.StartDiscovery(&state);
    const uint16_t port = client.LocalPort();
    testing::internal::CaptureStdout();
    ASSERT_EQ(test::BreakUdpSockets([&](uint16_t p) { return p == port; }), 1);
    // The receiver reads the stop request before each receive: storing its value again hands
    // the replaced descriptor over to it (for the thread checker, as for the reader).
    state.stopRequest.store(0);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 2s, [&] { return !failures.empty(); }));
    }
    const auto before = std::chrono::steady_clock::now();
    state.RequestStop();
    {
        std::lock_guard lock(mutex);
        changed.notify_all();
    }
    state.RequestStopAndWait();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error : recvfrom\n");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].exitCode, 4);
    EXPECT_TRUE(failures[0].networkNg);
    ExpectEnded(state, client);
}

// Runs in the death test's child: no descriptor can be opened there. The owner's part, ending
// the program with the reported code, is played by the handler.
void StartWithoutDescriptors() {
    // The diagnostic goes to standard output; show it where the death test looks.
    ::dup2(2, 1);
    rlimit none{};
    ::setrlimit(RLIMIT_NOFILE, &none);
    DiscoveryState state;
    DiscoveryClient client;
    client.SetFailureHandler([&state](const DiscoveryFailure& failure) {
        if (!failure.networkNg && !state.IsReceiverRunning()) std::_Exit(failure.exitCode);
    });
    client.StartDiscovery(&state);
}

TEST(DiscoveryClientDeathTest, SocketThatCannotBeCreatedIsReportedWithCode1) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StartWithoutDescriptors(), testing::ExitedWithCode(1), "Error : Create Socket");
}

}  // namespace
}  // namespace quor
