/*
 * Runs CameraPrecheck against a scripted fake camera. Each case checks the verdict, the status or
 * refusal the check leaves, which inquiries reached the camera and in what order, and that no
 * message box appeared. Every case builds its own settings, starts a new camera, runs one check
 * and then stops the camera, so the recorded requests belong to that case alone. The last test
 * cancels a manual check from another thread through the client's Shutdown.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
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

// Credentials token used by every client. The fake camera's default administrator has to match it,
// because the only administrator refusal comes from the case that changes the administrator.
const std::string kCredentials = "YWRtaW46cXVvcg==";
using test::kModels;
// Document types the camera's DocType is matched against. A camera reporting the second entry
// yields imageIndex 1, and one reporting a type not listed yields 0 and still passes.
const std::array<std::u16string, 5> kKeys = {u"ZEB-QK420-A", u"ZEB-QK420-B", u"", u"", u""};

class CameraPrecheckTest : public ::testing::Test {
  protected:
    // DocType is set before the script runs, so a case can override it. The client later reads the
    // camera's address through Address().
    void StartCamera(const std::function<void(fakecam::Settings&)>& script) {
        fakecam::Settings s;
        s.docType = "ZEB-QK420-B";
        if (script) script(s);
        camera_ = std::make_unique<fakecam::FakeCamera>("127.0.0.1", 0, s);
        ASSERT_TRUE(camera_->Start());
    }

    // Bodies of the requests that reached the inquiry script, in arrival order, for example
    // {"inq=system", "inq=user"}.
    std::vector<std::string> InquiryBodies() const {
        std::vector<std::string> bodies;
        for (const auto& r : camera_->RequestsTo("/command/inquiry.cgi")) bodies.push_back(r.body);
        return bodies;
    }

    // Nominal periods run at a hundredth of their length, so a silent camera's timeouts end
    // quickly. The shutdown test overrides this.
    test::ScopedTimeScale scale_{0.01};
    std::unique_ptr<fakecam::FakeCamera> camera_;
};

// The batch check asks for the camera's system first: only that reply tells that it runs its
// emergency firmware, which knows no users and is upgraded without the login check.
TEST_F(CameraPrecheckTest, BatchAsksTheSystemFirstThenChecksTheLoginWithoutBoxes) {
    const std::string notFound =
        "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 26\r\n\r\n"
        "<HTML>404 Not Found</HTML>";
    struct Case {
        const char* name;
        std::function<void(fakecam::Settings&)> script;
        bool passed;
        UpgradeStatus status;  // left on the client
        std::vector<std::string> asked;
        int imageIndex = 0;
        bool emergency = false;
    };
    // kStandby follows every pass. kError3 follows a refused login, whether authentication was
    // demanded or another administrator is set. kError1 follows a missing administrator item, a
    // user list the camera does not know, or silence. Only emergency firmware skips the user
    // inquiry; even a silent camera is asked both.
    const std::vector<Case> cases = {
        {"administrator", {}, true, kStandby, {"inq=system", "inq=user"}, 1},
        {"unknown document type",
         [](auto& s) { s.docType = "ZEB-QK420-Z"; },
         true,
         kStandby,
         {"inq=system", "inq=user"},
         0},
        {"emergency firmware that knows no users",
         [&](auto& s) {
             s.softVersion = "emergency";
             // This reply is scripted but never requested, because on emergency firmware the check
             // stops after the system inquiry.
             s.rawInquiryReplies["inq=user"] = notFound;
         },
         true,
         kStandby,
         {"inq=system"},
         1,
         true},
        {"authentication demanded",
         [](auto& s) { s.unauthorizedPaths = {"/command/inquiry.cgi"}; },
         false,
         kError3,
         {"inq=system", "inq=user"}},
        {"not the administrator",
         [](auto& s) { s.administrator = "b3RoZXI6eA=="; },
         false,
         kError3,
         {"inq=system", "inq=user"}},
        {"no administrator item",
         [](auto& s) { s.inquiryOverrides["inq=user"] = "User=x"; },
         false,
         kError1,
         {"inq=system", "inq=user"}},
        {"users unknown to a camera that is not on its emergency firmware",
         [&](auto& s) { s.rawInquiryReplies["inq=user"] = notFound; },
         false,
         kError1,
         {"inq=system", "inq=user"}},
        {"silent camera",
         [](auto& s) { s.silentPaths = {"*"}; },
         false,
         kError1,
         {"inq=system", "inq=user"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartCamera(c.script);
        RecordingWindowHost host;
        std::atomic<int> counter{0};
        CameraHttpClient client(2, camera_->Address(), BasicCredentials::FromToken(kCredentials),
                                kModels, &counter);
        PrecheckResult r = CameraPrecheck(client, kKeys).RunBatch();
        EXPECT_EQ(r.passed, c.passed);
        EXPECT_EQ(client.Status(), c.status);
        EXPECT_EQ(InquiryBodies(), c.asked);
        EXPECT_EQ(r.emergency, c.emergency);
        EXPECT_EQ(client.IsEmergency(), c.emergency);
        if (c.passed) {
            EXPECT_EQ(r.imageIndex, c.imageIndex);
            EXPECT_EQ(r.currentVersion, c.emergency ? "unknown" : "ver1.10");
        }
        EXPECT_TRUE(host.Boxes().empty());
        camera_->Stop();
    }
}

TEST_F(CameraPrecheckTest, ManualCheckKeepsWhatItLearnsAndSaysWhyItRefuses) {
    struct Case {
        const char* name;
        std::function<void(fakecam::Settings&)> script;
        bool passed;
        std::string version;
        std::vector<std::string> asked;
        std::u16string box;  // empty: none
    };
    // Unlike the batch, the manual check stops at the first unanswered or refused inquiry. A
    // camera that is silent or demands authentication therefore gets only the system inquiry. A
    // camera silent only to the user inquiry still leaves the version, serial, document type and
    // image index read from its system reply.
    const std::vector<Case> cases = {
        {"administrator", {}, true, "ver1.10", {"inq=system", "inq=user"}, u""},
        {"emergency firmware",
         [](auto& s) { s.softVersion = "emergency"; },
         true,
         "unknown",
         {"inq=system"},
         u""},
        {"silent camera",
         [](auto& s) { s.silentPaths = {"*"}; },
         false,
         "",
         {"inq=system"},
         MessageCatalogue::Text(212, nullptr)},
        {"silent to the user inquiry",
         [](auto& s) { s.inquiryOverrides["inq=user"] = ""; },
         false,
         "ver1.10",
         {"inq=system", "inq=user"},
         MessageCatalogue::Text(212, nullptr)},
        {"authentication demanded",
         [](auto& s) { s.unauthorizedPaths = {"/command/inquiry.cgi"}; },
         false,
         "",
         {"inq=system"},
         u"Please enter correct user name and password for the administrator."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartCamera(c.script);
        RecordingWindowHost host;
        CameraHttpClient client(0, camera_->Address(), BasicCredentials::FromToken(kCredentials),
                                kModels);
        PrecheckResult r = CameraPrecheck(client, kKeys).RunManual();
        EXPECT_EQ(r.passed, c.passed);
        EXPECT_EQ(InquiryBodies(), c.asked);
        // An empty expected version marks the cases whose system reply was never read, so the
        // fields learnt from it are not checked.
        if (!c.version.empty()) {
            EXPECT_EQ(r.currentVersion, c.version);
            EXPECT_EQ(r.serial, "1234567");
            EXPECT_EQ(r.docType, "ZEB-QK420-B");
            EXPECT_EQ(r.imageIndex, 1);
        }
        // The check shows nothing itself: the reason comes back, with its message.
        EXPECT_TRUE(host.Boxes().empty());
        EXPECT_EQ(r.refusal == PrecheckRefusal::None, c.passed);
        // The refusal is turned into box text for the first model. None gives empty text, which is
        // what the passing cases expect.
        EXPECT_EQ(PrecheckRefusalText(r.refusal, kModels[0]), c.box);
        camera_->Stop();
    }
}

// The check runs on a worker; the client's Shutdown releases it at once, even from a camera
// that never answers, and nothing is told.
TEST_F(CameraPrecheckTest, ShutdownEndsACheckWaitingOnASilentCamera) {
    // Restores real time inside the fixture's 0.01 scale. The silent camera's waits then keep
    // their full length, so a quick end can only come from Shutdown.
    test::ScopedTimeScale realTime(1.0);
    StartCamera([](auto& s) { s.silentPaths = {"*"}; });
    RecordingWindowHost host;
    CameraHttpClient client(0, camera_->Address(), BasicCredentials::FromToken(kCredentials),
                            kModels);
    PrecheckResult r;
    // Preset to true so the later check fails unless the worker's result really overwrote it.
    r.passed = true;
    std::thread worker([&] { r = CameraPrecheck(client, kKeys).RunManual(); });
    // Waits until the first inquiry has reached the camera, so Shutdown lands while the check is
    // blocked on the reply rather than before it starts.
    ASSERT_TRUE(camera_->WaitForRequests("/command/inquiry.cgi", 1, std::chrono::seconds(5)));
    const auto shutdownAt = std::chrono::steady_clock::now();
    client.Shutdown();
    worker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - shutdownAt, std::chrono::seconds(1));
    EXPECT_FALSE(r.passed);
    EXPECT_EQ(r.refusal, PrecheckRefusal::Stopped);
    EXPECT_TRUE(PrecheckRefusalText(r.refusal, kModels[0]).empty());
    EXPECT_TRUE(host.Boxes().empty());
}

}  // namespace
}  // namespace quor
