// The inquiry queue that the lists and the identification share: two at a time in the order
// they were queued, a cancelled inquiry gives up its place and tells nothing, each reply goes
// back with its id, and the timer runs only while there is something to ask.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "FakeFleet.h"
#include "RecordingWindowHost.h"
#include "WaitFor.h"
#include "camera/CameraHttpClient.h"
#include "fakecam/FakeCamera.h"
#include "lists/CameraEntry.h"
#include "lists/InquiryQueue.h"

using namespace quor;
using quor::test::WaitFor;
using namespace std::chrono_literals;

namespace {

constexpr WindowTimer kTimer = WindowTimer::AddedProbe;

TEST(InquiryQueueTest, TwoAtATimeACancelledOneGivesUpItsPlaceAndRepliesKeepTheirIds) {
    test::RecordingWindowHost host;
    test::FakeFleet cameras;
    for (int n = 1; n <= 3; ++n) {
        fakecam::Settings settings;
        settings.serial = "S" + std::to_string(n);
        if (n <= 2) settings.silentPaths = {"*"};
        cameras.Add("127.0.0." + std::to_string(n + 1), 0, settings);
    }

    InquiryQueue queue(&host, kTimer, 500, "inq=system");
    std::vector<uint64_t> started;
    std::vector<std::pair<uint64_t, std::string>> done;
    queue.SetStartedHandler([&](uint64_t id) { started.push_back(id); });
    queue.SetDoneHandler([&](uint64_t id, CameraHttpClient&, const FormReply& reply) {
        done.push_back({id, reply.text});
    });
    EXPECT_FALSE(queue.OnTimer(WindowTimer::DetectedProbe));
    EXPECT_FALSE(host.TimerActive(kTimer));
    for (int n = 1; n <= 3; ++n) {
        queue.Add(100 + n, std::make_unique<CameraHttpClient>(
                               n, AddressText({127, 0, 0, uint8_t(n + 1)}, cameras[n - 1]->Port()),
                               BasicCredentials::FromNameAndPassword(u"", u""),
                               std::vector<std::string>{"ZEB-QK420"}));
    }
    EXPECT_TRUE(host.TimerActive(kTimer));
    EXPECT_EQ(queue.Pending(), 3);

    EXPECT_TRUE(queue.OnTimer(kTimer));
    EXPECT_EQ(started, (std::vector<uint64_t>{101, 102}));
    ASSERT_TRUE(cameras[0]->WaitForRequests("", 1, 5s));
    queue.OnTimer(kTimer);
    EXPECT_EQ(started.size(), 2u);  // both silent cameras hold their places
    // One silent camera's inquiry is cancelled while it runs: the third takes its place at the
    // next tick, and nothing is told of the cancelled one.
    queue.Cancel(101);
    EXPECT_FALSE(queue.Has(101));
    EXPECT_TRUE(queue.Has(103));
    queue.OnTimer(kTimer);
    EXPECT_EQ(started, (std::vector<uint64_t>{101, 102, 103}));
    ASSERT_TRUE(WaitFor(
        [&] {
            queue.OnTimer(kTimer);
            return queue.Pending() == 1;
        },
        10000));
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].first, 103u);
    EXPECT_NE(done[0].second.find("Serial=S3"), std::string::npos);
    EXPECT_TRUE(host.TimerActive(kTimer));
    queue.Cancel(102);
    queue.OnTimer(kTimer);
    EXPECT_EQ(done.size(), 1u);
    for (auto& camera : cameras) {
        for (const auto& request : camera->RequestsTo("/command/inquiry.cgi"))
            EXPECT_EQ(request.body, "inq=system");
    }
    // Empty: the tick that found it so stopped the timer.
    EXPECT_FALSE(host.TimerActive(kTimer));
}

}  // namespace
