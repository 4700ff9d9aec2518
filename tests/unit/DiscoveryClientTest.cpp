#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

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
    EXPECT_LT(std::chrono::steady_clock::now() - before, 500ms);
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

// Runs in the death test's child: no descriptor can be opened there.
void StartWithoutDescriptors() {
    // The diagnostic goes to standard output; show it where the death test looks.
    ::dup2(2, 1);
    rlimit none{};
    ::setrlimit(RLIMIT_NOFILE, &none);
    DiscoveryState state;
    DiscoveryClient client;
    client.StartDiscovery(&state);
}

TEST(DiscoveryClientDeathTest, SocketThatCannotBeCreatedEndsTheProgramWithCode1) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StartWithoutDescriptors(), testing::ExitedWithCode(1), "Error : Create Socket");
}

}  // namespace
}  // namespace quor
