/*
 * Exercises CameraHttpClient's inquiries. The first two tests feed reply texts straight in: an
 * "inq=user" reply judged for administrator rights, and an "inq=system" reply read for model,
 * version and serial. The last test starts a FakeCamera and sends real inquiries to it, blocking
 * and asynchronously, with the clock scaled down. It then checks the parsed replies, the requests
 * the camera recorded, and a silent camera running into the limit.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "FakeFleet.h"
#include "RecordingWindowHost.h"
#include "ScopedTimeScale.h"
#include "camera/CameraHttpClient.h"
#include "camera/CameraPrecheck.h"
#include "fakecam/FakeCamera.h"
#include "resources/MessageCatalogue.h"

namespace quor {
namespace {

using enum UpgradeStatus;

using test::RecordingWindowHost;

const std::string kCredentials = "YWRtaW46cXVvcg==";
using test::kModels;

// The client tells what the "inq=user" reply says and changes nothing; the manual check tells a
// refusal with its own message (the batch's statuses are CameraPrecheckTest's).
TEST(CameraInquiryTest, AdministratorCheckAndTheMessagesOfItsRefusals) {
    // One administrator reply: the outcome of its transfer, what CheckAdministrator should make of
    // the text, and the refusal and message the manual check would give; the outcome defaults to
    // Ok for replies that arrived.
    struct Case {
        std::string reply;
        AdminCheck check;
        PrecheckRefusal refusal;
        std::u16string message;  // told in manual use
        TransferOutcome outcome = TransferOutcome::Ok;
    };
    const std::vector<Case> cases = {
        {"Administrator=YWRtaW46cXVvcg%3D%3D", AdminCheck::kAdministrator, PrecheckRefusal::None,
         u""},
        {"401 Unauthorized", AdminCheck::kUnauthorized, PrecheckRefusal::Unauthorized,
         u"Please enter correct user name and password for the administrator.",
         TransferOutcome::Unauthorized},
        {"", AdminCheck::kMissing, PrecheckRefusal::NoAdministratorItem,
         u"Cannot find the camera. (The camera may be turned off.)", TransferOutcome::TimedOut},
        {"Administrator=dXNlcjp1c2Vy", AdminCheck::kNotAdministrator,
         PrecheckRefusal::NotAdministrator,
         u"Level 4 users other than Administrator cannot run the program."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        // The form result is derived from the outcome, so each case only names the transfer
        // outcome and the body.
        const FormReply reply{c.outcome, FormResultOf(c.outcome), c.reply};
        RecordingWindowHost host;
        std::atomic<int> counter{0};
        CameraHttpClient client(3, "127.0.0.1", BasicCredentials::FromToken(kCredentials), kModels,
                                &counter);
        EXPECT_EQ(client.CheckAdministrator(reply), c.check);
        EXPECT_EQ(client.Status(), kStandby);
        EXPECT_TRUE(host.Boxes().empty());
        // With PrecheckRefusal::None the text is empty, so an accepted administrator yields no
        // message.
        EXPECT_EQ(PrecheckRefusalText(c.refusal, kModels[0]), c.message);
    }
}

TEST(CameraInquiryTest, ModelCheckAndVersionTexts) {
    RecordingWindowHost host;
    CameraHttpClient client(0, "127.0.0.1", BasicCredentials::FromToken(kCredentials), kModels);
    // index starts at -1 so the later check for 0 shows that ParseIdentity wrote it.
    int index = -1;
    std::string model, version, serial;

    // A model one character longer than the supported one is refused; the manual check tells
    // it with its message.
    EXPECT_EQ(client.ParseIdentity("ModelName=ZEB-QK4200&SoftVersion=2.41&Serial=9", index, model,
                                   version, serial),
              0);
    EXPECT_EQ(PrecheckRefusalText(PrecheckRefusal::WrongModel, kModels[0]),
              u"This program works for the ZEB-QK420. Please select the correct camera.");
    // A refused identity records no version.
    EXPECT_EQ(client.CurrentVersion(), "");

    // The first reading sets both versions; later readings only the new one.
    EXPECT_EQ(client.ParseIdentity("ModelName=ZEB-QK420&SoftVersion=2.41&Serial=1234567&DocType=A",
                                   index, model, version, serial),
              1);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(model, "ZEB-QK420");
    EXPECT_EQ(version, "2.41");
    EXPECT_EQ(serial, "1234567");
    // The stored versions carry a "ver" prefix, while the version handed back stays as the camera
    // wrote it.
    EXPECT_EQ(client.CurrentVersion(), "ver2.41");
    EXPECT_EQ(client.NewVersion(), "ver2.41");
    // SoftVersion as the last item is read to the end of the reply.
    EXPECT_TRUE(client.CheckModelAndVersion("ModelName=ZEB-QK420&SoftVersion=2.50"));
    EXPECT_EQ(client.CurrentVersion(), "ver2.41");
    EXPECT_EQ(client.NewVersion(), "ver2.50");
    // A reply without a model passes the check (the list's empty entry) but changes nothing.
    EXPECT_TRUE(client.CheckModelAndVersion(""));
    EXPECT_EQ(client.NewVersion(), "ver2.50");
    EXPECT_TRUE(host.Boxes().empty());

    // A fresh client, since only the first reading of a client sets its current version.
    CameraHttpClient emergency(0, "127.0.0.1", BasicCredentials::FromToken(kCredentials), kModels);
    EXPECT_EQ(emergency.ParseIdentity("ModelName=ZEB-QK420&SoftVersion=emergency", index, model,
                                      version, serial),
              1);
    EXPECT_TRUE(emergency.IsEmergency());
    // An emergency SoftVersion marks the client and is reported as "unknown" both in the
    // out-parameter and in CurrentVersion.
    EXPECT_EQ(version, "unknown");
    EXPECT_EQ(emergency.CurrentVersion(), "unknown");
}

TEST(CameraInquiryTest, InquiriesOnTheWire) {
    // Clock time runs at a hundredth, so the nominal 20000 ms limit below passes in a fraction of
    // the real time.
    test::ScopedTimeScale scale(0.01);
    fakecam::Settings s;
    s.panTilt = true;
    fakecam::FakeCamera camera("127.0.0.1", 0, s);
    ASSERT_TRUE(camera.Start());
    RecordingWindowHost host;
    CameraHttpClient client(0, camera.Address(), BasicCredentials::FromToken(kCredentials),
                            kModels);

    std::string reply = client.Inquire("inq=system", kInquiryLimitMs).text;
    // rfind at position 0 is a prefix test: the reply must start with the model and version.
    EXPECT_EQ(reply.rfind("ModelName=ZEB-QK420&SoftVersion=1.10", 0), 0u) << reply;
    EXPECT_EQ(client.ParseDocType(reply), "ZEB-QK420-A");
    EXPECT_EQ(client.CheckAdministrator(client.Inquire("inq=user", kInquiryLimitMs)),
              AdminCheck::kAdministrator);

    client.StartInquiryAsync("inq=network");
    // WaitUntil keeps polling until the background inquiry reports done.
    ASSERT_TRUE(host.WaitUntil([&] { return client.IsInquiryDone(); }));
    int index = -1;
    std::string mac;
    EXPECT_TRUE(client.ParseMacAddress(client.AsyncReply().text, index, mac));
    EXPECT_EQ(mac, "08-00-46-00-00-01");

    auto requests = camera.RequestsTo("/command/inquiry.cgi");
    // All three inquiries went to the same path, the system inquiry first.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].body, "inq=system");
    // The token goes into the header unchanged after "Basic ".
    EXPECT_EQ(requests[0].Header("Authorization"), "Basic " + kCredentials);

    // A camera that never answers gives empty text once the limit has passed.
    camera.Update([](fakecam::Settings& x) { x.silentPaths = {"*"}; });
    auto started = Clock::Now();
    const FormReply silent = client.Inquire("inq=system", 20000);
    EXPECT_EQ(silent.text, "");
    EXPECT_EQ(silent.outcome, TransferOutcome::TimedOut);
    // At least the limit, yet under five times it: the client waits the full limit and stops soon
    // after.
    EXPECT_GE(Clock::NominalMsSince(started), 20000);
    EXPECT_LT(Clock::NominalMsSince(started), 5 * 20000);
}

}  // namespace
}  // namespace quor
