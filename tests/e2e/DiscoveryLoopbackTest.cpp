#include <gtest/gtest.h>
#include <sched.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "FakeUdpResponder.h"
#include "TwoPortNetwork.h"
#include "discovery/DiscoveryClient.h"
#include "discovery/DiscoveryState.h"

namespace quor {
namespace {

using namespace std::chrono_literals;
using test::FakeUdpResponder;

const std::string kEnquiryBytes(reinterpret_cast<const char*>(kEnquiry.data()), kEnquiry.size());

std::string Item(const std::string& key, const std::string& value) { return key + value + "\xFF"; }

std::string Reply(const std::string& mac, const std::string& ip) {
    return "\x02" + Item("MODEL:", "ZEB-QK420") + Item("SERIAL:", "S-" + mac) + Item("MAC:", mac) +
           Item("DHCP:", "OFF") + Item("IPADR:", ip) + Item("SOFTVERSION:", "1.10") + "\x03";
}

template <typename Condition>
bool WaitUntil(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

std::string IpOf(const DiscoveredCamera& camera) {
    return std::to_string(camera.ipAddress[0]) + "." + std::to_string(camera.ipAddress[1]) + "." +
           std::to_string(camera.ipAddress[2]) + "." + std::to_string(camera.ipAddress[3]);
}

class DiscoveryLoopbackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(responder_.Start());
        state_.SetAcceptedModels({"ZEB-QK420"});
        client_ = std::make_unique<DiscoveryClient>("127.0.0.1", responder_.Port());
        client_->StartDiscovery(&state_);
    }
    void TearDown() override {
        state_.RequestStopAndWait();
        client_.reset();
    }

    FakeUdpResponder responder_{"127.0.0.1", 0};
    DiscoveryState state_;
    std::unique_ptr<DiscoveryClient> client_;
};

TEST_F(DiscoveryLoopbackTest, RepliesFillTheTableAndALaterReplyUpdatesInPlace) {
    responder_.SetReplies({Reply("00:00:00:00:00:01", "192.168.0.10"),
                           Reply("00:00:00:00:00:02", "192.168.0.11"), "ACK:not a reply\xFF"});
    ASSERT_EQ(client_->SendEnquiry(), 0);
    ASSERT_TRUE(responder_.WaitForEnquiries(1, 2s));
    EXPECT_EQ(responder_.Enquiries().at(0), kEnquiryBytes);
    ASSERT_TRUE(WaitUntil([&] { return state_.RecordCount() == 2; }));
    auto table = state_.Snapshot();
    EXPECT_STREQ(table[0].macAddress, "00:00:00:00:00:01");
    EXPECT_EQ(IpOf(table[0]), "192.168.0.10");
    EXPECT_STREQ(table[1].serial, "S-00:00:00:");  // cut to the field's 11 characters
    EXPECT_EQ(table[1].webPort, 80);

    // The first camera moved to another address: the second enquiry's reply rewrites it.
    responder_.SetReplies({Reply("00:00:00:00:00:01", "10.0.0.5")});
    ASSERT_EQ(client_->SendEnquiry(), 0);
    ASSERT_TRUE(WaitUntil([&] { return IpOf(state_.Snapshot().at(0)) == "10.0.0.5"; }));
    EXPECT_EQ(state_.RecordCount(), 2);
    EXPECT_EQ(responder_.EnquiryCount(), 2);
    EXPECT_EQ(responder_.Enquiries().at(1), kEnquiryBytes);
}

// Nothing a camera sends ends the receiver: oversized, unterminated, zero-filled and
// garbage datagrams are dropped or read within bounds, and the next good reply still counts.
TEST_F(DiscoveryLoopbackTest, HostileDatagramsAreSurvived) {
    std::string oversized = Reply("OVERSIZED", "1.1.1.1");
    oversized.resize(kReceiveBufferSize + 1, 'x');
    std::string fullLength = Reply("FULL-LENGTH", "2.2.2.2");
    fullLength.resize(kReceiveBufferSize, 'y');
    responder_.SetReplies({oversized, std::string(60000, '\xFF'), std::string(100, '\0'),
                           "MODEL:ZEB-QK420\xFFMAC:" + std::string(500, 'M'), fullLength,
                           Reply("GOOD", "3.3.3.3")});
    ASSERT_EQ(client_->SendEnquiry(), 0);
    ASSERT_TRUE(WaitUntil([&] { return state_.RecordCount() == 3; }));
    const auto table = state_.Snapshot();
    EXPECT_EQ(std::string(table[0].macAddress), std::string(17, 'M'));
    EXPECT_STREQ(table[1].macAddress, "FULL-LENGTH");
    EXPECT_STREQ(table[2].macAddress, "GOOD");
    EXPECT_TRUE(state_.IsReceiverRunning());
}

// A "port unreachable" answer from a host without a listener is the host's doing: the receiver
// goes on and still records the replies that follow.
TEST_F(DiscoveryLoopbackTest, UnreachablePortDoesNotEndTheReceiver) {
    DiscoveryClient silent("127.0.0.1", 9);
    DiscoveryState silentState;
    silentState.SetAcceptedModels({"ZEB-QK420"});
    silent.StartDiscovery(&silentState);
    ASSERT_EQ(silent.SendEnquiry(), 0);
    ASSERT_TRUE(responder_.SendTo(Reply("LATE", "4.4.4.4"), "127.0.0.1", silent.LocalPort()));
    ASSERT_TRUE(WaitUntil([&] { return silentState.RecordCount() == 1; }));
    EXPECT_TRUE(silentState.IsReceiverRunning());
    silentState.RequestStopAndWait();
}

TEST_F(DiscoveryLoopbackTest, RepliesAfterTheStopAreNotRead) {
    state_.RequestStopAndWait();
    EXPECT_EQ(client_->LocalPort(), 0);
    responder_.SetReplies({Reply("AFTER-STOP", "5.5.5.5")});
    testing::internal::CaptureStdout();
    EXPECT_EQ(client_->SendEnquiry(), -1);  // the socket is closed: no enquiry leaves
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error : sendto\n");
    EXPECT_EQ(state_.RecordCount(), 0);
    EXPECT_EQ(responder_.EnquiryCount(), 0);
}

// Inside the private network namespace only: the default destination broadcasts on port 2380
// and a camera listening on any address hears it and is recorded.
TEST(DiscoveryBroadcastTest, EnquiryBroadcastReachesAResponderOnPort2380) {
    const char* isolated = std::getenv("NETNS_RUN");
    if (isolated == nullptr || std::string(isolated) != "1") {
        GTEST_SKIP() << "broadcasts only inside netns-run";
    }
    FakeUdpResponder camera("0.0.0.0", kDiscoveryPort);
    camera.SetReplies({Reply("BROADCAST-CAM", "10.213.0.50")});
    ASSERT_TRUE(camera.Start());
    DiscoveryState state;
    state.SetAcceptedModels({"ZEB-QK420"});
    DiscoveryClient client;  // 255.255.255.255:2380
    client.StartDiscovery(&state);
    ASSERT_EQ(client.SendEnquiry(), 0);
    ASSERT_TRUE(camera.WaitForEnquiries(1, 2s));
    EXPECT_EQ(camera.Enquiries().at(0), kEnquiryBytes);
    ASSERT_TRUE(WaitUntil([&] { return state.RecordCount() == 1; }));
    EXPECT_EQ(IpOf(state.Snapshot().at(0)), "10.213.0.50");
    state.RequestStopAndWait();
}

// On a laptop with an office port (the default route) and a camera port: the enquiry goes out
// on both, so the camera that only the camera port reaches hears it, and its answer comes back
// to the one socket. Named, one port alone is asked; a name that is not there sends nothing.
TEST(DiscoveryBroadcastTest, TheCameraPortIsAskedThoughTheDefaultRouteIsTheOffices) {
    test::TwoPortNetwork network;
    if (!network.Failure().empty()) GTEST_SKIP() << network.Failure();
    std::unique_ptr<FakeUdpResponder> camera;
    bool listening = false;
    network.InCameraNetwork([&] {
        camera = std::make_unique<FakeUdpResponder>("0.0.0.0", kDiscoveryPort);
        camera->SetReplies({Reply("CAMERA-PORT", test::TwoPortNetwork::kCameraSide)});
        listening = camera->Start();
    });
    ASSERT_TRUE(listening);

    DiscoveryState state;
    state.SetAcceptedModels({"ZEB-QK420"});
    DiscoveryClient client;  // 255.255.255.255:2380, every port
    client.StartDiscovery(&state);
    ASSERT_EQ(client.SendEnquiry(), 0);
    ASSERT_TRUE(camera->WaitForEnquiries(1, 3s));
    EXPECT_EQ(camera->Enquiries().at(0), kEnquiryBytes);
    ASSERT_TRUE(WaitUntil([&] { return state.RecordCount() == 1; }));
    EXPECT_EQ(IpOf(state.Snapshot().at(0)), test::TwoPortNetwork::kCameraSide);
    state.RequestStopAndWait();

    const struct {
        const char* port;
        bool heard;
    } ports[] = {{test::TwoPortNetwork::kOfficePort, false},
                 {test::TwoPortNetwork::kCameraPort, true}};
    for (const auto& p : ports) {
        SCOPED_TRACE(p.port);
        const int before = camera->EnquiryCount();
        DiscoveryState one;
        one.SetAcceptedModels({"ZEB-QK420"});
        DiscoveryClient named;
        named.SetInterface(p.port);
        named.StartDiscovery(&one);
        ASSERT_EQ(named.SendEnquiry(), 0);
        // What the office port sends cannot reach the camera: a short wait tells.
        EXPECT_EQ(camera->WaitForEnquiries(before + 1, p.heard ? 3s : 300ms), p.heard);
        if (p.heard) {
            EXPECT_TRUE(WaitUntil([&] { return one.RecordCount() == 1; }));
        }
        one.RequestStopAndWait();
    }

    DiscoveryState none;
    none.SetAcceptedModels({"ZEB-QK420"});
    DiscoveryClient missing;
    missing.SetInterface("eth9");
    missing.StartDiscovery(&none);
    testing::internal::CaptureStdout();
    EXPECT_EQ(missing.SendEnquiry(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error : sendto\n");
    none.RequestStopAndWait();
    camera.reset();
}

// A host without a network (nothing up, not even loopback): the enquiry fails as it always did.
TEST(DiscoveryBroadcastTest, AHostWithoutANetworkIsToldTheSendFailed) {
    const char* isolated = std::getenv("NETNS_RUN");
    if (isolated == nullptr || std::string(isolated) != "1")
        GTEST_SKIP() << "an empty network is made only inside netns-run";
    int sent = 0;
    std::string printed;
    std::thread([&] {
        // This thread alone moves into an empty network of its own, and ends there.
        ASSERT_EQ(::unshare(CLONE_NEWNET), 0);
        DiscoveryState state;
        state.SetAcceptedModels({"ZEB-QK420"});
        DiscoveryClient client;
        client.StartDiscovery(&state);
        testing::internal::CaptureStdout();
        sent = client.SendEnquiry();
        printed = testing::internal::GetCapturedStdout();
        state.RequestStopAndWait();
    }).join();
    EXPECT_EQ(sent, -1);
    EXPECT_EQ(printed, "Error : sendto\n");
}

}  // namespace
}  // namespace quor
