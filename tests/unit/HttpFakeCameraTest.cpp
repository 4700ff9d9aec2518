// The fake camera's own behaviour, as the camera client's tests and the simulator rely on it:
// the restart and upgrade cycles, credentials before and after an upgrade, and restores that
// fail a given number of times. Driven through the real HTTP layer.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "ScopedTimeScale.h"
#include "fakecam/FakeCamera.h"
#include "platform/Clock.h"
#include "platform/HttpTransport.h"

namespace quor {
namespace {

using namespace std::chrono_literals;
using fakecam::FakeCamera;

// kUser is the default token of Ask and Upload. kFactory is the token that the upgrade test
// expects to start working only after an upgrade.
const std::string kUser = "dXNlcjpwYXNz";         // user:pass
const std::string kFactory = "YWRtaW46cXVvcg==";  // admin:quor

// Posts an inquiry form with Basic authorization and a timeout of 20000. The result field of the
// reply tells whether the connection opened and whether the request was authorized.
FormReply Ask(const FakeCamera& camera, const std::string& body, const std::string& token = kUser) {
    return PostForm(camera.Address(), "/command/inquiry.cgi", body, "Authorization: Basic " + token,
                    20000);
}

// Polls every 2 ms for up to 5 s of real time. Under the 0.01 time scale that is 500 s nominal,
// far more than any delay the camera is given.
bool WaitUntil(const std::function<bool()>& condition) {
    auto until = std::chrono::steady_clock::now() + 5s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// A multipart upload of `size` body bytes; returns the status code, or -1 when it failed.
int Upload(const FakeCamera& camera, const std::string& path, const std::string& token, size_t size,
           std::string* stream = nullptr) {
    StreamedUpload up;
    // A failure in Open, Send or Write turns the whole upload into -1. A connection the camera
    // drops therefore shows as -1, not as a status.
    if (up.Open(camera.Address(), path, 60000) != 0) return -1;
    up.AddHeaderLine("Content-Type: multipart/form-data; boundary=x\r\n");
    up.AddHeaderLine("Content-Length: " + std::to_string(size) + "\r\n");
    up.AddHeaderLine("Authorization: Basic " + token + "\r\n");
    if (up.Send(size) != 0) return -1;
    std::string body(size, 'z');
    if (up.Write(body.data(), body.size()) != static_cast<long>(size)) return -1;
    // EndRequest must yield an answer before the reply can be read.
    if (!IsAnswer(up.EndRequest())) return -1;
    char piece[24];
    long n;
    // Reads the reply in 24-byte pieces and joins them, so a progress line split across reads is
    // whole before the test searches it.
    while ((n = up.ReadReply(piece, sizeof piece)) > 0) {
        if (stream) stream->append(piece, static_cast<size_t>(n));
    }
    // A WWW-Authenticate header is reported as 401, whatever the status line says.
    return up.HasWwwAuthenticate() ? 401 : up.StatusCode();
}

class HttpFakeCameraTest : public ::testing::Test {
  protected:
    // Scales the camera's nominal durations by 0.01, so a 20000 ms restart takes about 200 ms of
    // real time.
    test::ScopedTimeScale scale_{0.01};
};

TEST_F(HttpFakeCameraTest, InquiryRepliesCarryTheScriptedIdentity) {
    fakecam::Settings s;
    s.serial = "7654321";
    s.panTilt = true;
    s.administrator = "dXNlcjpwYXNzMQ==";
    s.macAddress = "08:00:46:AA:BB:CC";
    FakeCamera camera("127.0.0.1", 0, s);
    ASSERT_TRUE(camera.Start());
    // The system inquiry lists the model, the version, the serial and the document type, and
    // PanTiltFunc=1 because panTilt is set.
    EXPECT_EQ(Ask(camera, "inq=system").text,
              "ModelName=ZEB-QK420&SoftVersion=1.10&Serial=7654321&DocType=ZEB-QK420-A"
              "&PanTiltFunc=1");
    // The administrator token comes back form-encoded, with each = written as %3D.
    EXPECT_EQ(Ask(camera, "inq=user").text, "Administrator=dXNlcjpwYXNzMQ%3D%3D");
    EXPECT_EQ(Ask(camera, "inq=network").text, "MacAddress=08:00:46:AA:BB:CC");

    // While refusing is set, the form cannot open a connection and the result is NotOpened.
    // Clearing the flag brings back a Read reply.
    camera.Update([](fakecam::Settings& x) { x.refusing = true; });
    EXPECT_EQ(Ask(camera, "inq=system").result, FormResult::NotOpened);
    camera.Update([](fakecam::Settings& x) { x.refusing = false; });
    EXPECT_EQ(Ask(camera, "inq=system").result, FormResult::Read);
}

TEST_F(HttpFakeCameraTest, RestartsAndUpgradesAwayForTheirTimeAndBackWithTheNewVersion) {
    fakecam::Settings s;
    s.acceptedCredentials = {kUser};
    s.factoryCredentials = kFactory;
    s.rebootAwayMs = 20000;
    s.upgradeAwayMs = 30000;
    s.emergencyAfterUpgrade = true;
    s.emergencyPhaseMs = 100000;  // long enough to be seen on a busy machine
    s.progressSteps = 2;
    s.progressStepMs = 100;
    FakeCamera camera("127.0.0.1", 0, s);
    ASSERT_TRUE(camera.Start());
    // Before any upgrade the factory token gets Unauthorized, not a dropped connection.
    EXPECT_EQ(Ask(camera, "inq=system", kFactory).result,
              FormResult::Unauthorized);  // factory account not yet in force

    auto rebootAt = Clock::Now();
    EXPECT_EQ(PostForm(camera.Address(), "/command/main.cgi", "System=reboot",
                       "Authorization: Basic " + kUser, 20000)
                  .text,
              "OK");
    // Right after the reboot reply the camera is away and refuses connections.
    EXPECT_EQ(Ask(camera, "inq=system").result, FormResult::NotOpened);  // refused while restarting
    ASSERT_TRUE(WaitUntil([&] { return !camera.IsAway(); }));
    // At least the scaled 20000 ms must pass before the camera is back; Clock::Real converts
    // nominal milliseconds to real time.
    EXPECT_GE(Clock::Now() - rebootAt, Clock::Real(20000));
    EXPECT_NE(Ask(camera, "inq=system").text.find("SoftVersion=1.10&"), std::string::npos);

    std::string stream;
    // The upgrade reply streams its progress, including the line with the total of 2 steps and the
    // closing boundary. After that the camera goes away.
    EXPECT_EQ(Upload(camera, "/command/versionup.cgi", kUser, 50000, &stream), 200);
    EXPECT_NE(stream.find("(0) Total steps: 2\r\n"), std::string::npos);
    EXPECT_NE(stream.find("--quorboundary--"), std::string::npos);
    EXPECT_EQ(camera.GetEvents().upgrades, 1);
    EXPECT_TRUE(WaitUntil([&] { return camera.IsAway(); }));
    // With emergencyAfterUpgrade set, the camera first comes back reporting the version emergency
    // for the long emergencyPhaseMs, and only later runs 1.11.
    ASSERT_TRUE(
        WaitUntil([&] { return camera.CurrentVersion() == "emergency" && !camera.IsAway(); }));
    EXPECT_NE(Ask(camera, "inq=system").text.find("SoftVersion=emergency&"), std::string::npos);
    ASSERT_TRUE(WaitUntil([&] { return camera.CurrentVersion() == "1.11" && !camera.IsAway(); }));
    EXPECT_NE(Ask(camera, "inq=system").text.find("SoftVersion=1.11&"), std::string::npos);
    // After the upgrade both the user's and the factory administrator's credentials work.
    EXPECT_EQ(Ask(camera, "inq=system", kFactory).result, FormResult::Read);
    // An unknown token is answered with the text 401 Unauthorized in the body.
    EXPECT_EQ(Ask(camera, "inq=system", "bm9ib2R5Og==").text, "401 Unauthorized");
}

TEST_F(HttpFakeCameraTest, RestoreFailsTheScriptedNumberOfTimesThenSucceeds) {
    struct Case {
        fakecam::RestoreFailure failure;
        int failedStatus;
    };
    const Case cases[] = {
        {fakecam::RestoreFailure::Unauthorized, 401},
        {fakecam::RestoreFailure::ServerError, 500},
        {fakecam::RestoreFailure::Drop, -1},
    };
    for (const Case& c : cases) {
        fakecam::Settings s;
        // The first two restores fail in the scripted way. Drop closes the connection, which
        // Upload reports as -1.
        s.restoreFailures = 2;
        s.restoreFailure = c.failure;
        FakeCamera camera("127.0.0.1", 0, s);
        ASSERT_TRUE(camera.Start());
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_EQ(Upload(camera, "/command/all-configuration.cgi", kFactory, 300),
                      c.failedStatus);
        }
        // The third attempt, sent to the preset path, succeeds. Only that restore is counted,
        // while both failed requests stay recorded under their own path.
        EXPECT_EQ(Upload(camera, "/command/all-configuration-preset.cgi", kFactory, 300), 200);
        EXPECT_EQ(camera.GetEvents().restores, 1);
        EXPECT_EQ(camera.RequestsTo("/command/all-configuration.cgi").size(), 2u);
    }
}

TEST_F(HttpFakeCameraTest, ConfigurationFileOrItsFaults) {
    struct Case {
        fakecam::ConfigMode mode;
        int status;
        std::string marker;
    };
    const Case cases[] = {
        {fakecam::ConfigMode::File, 200, "serial="},
        {fakecam::ConfigMode::Html, 200, "<HTML>"},
        {fakecam::ConfigMode::Status, 500, ""},
    };
    for (const Case& c : cases) {
        fakecam::Settings s;
        s.configMode = c.mode;
        // configStatus is set in every case, but only the Status mode answers with it. File sends
        // configBytes and Html sends an HTML page.
        s.configStatus = 500;
        s.configBytes = "serial=1234567\n";
        FakeCamera camera("127.0.0.1", 0, s);
        ASSERT_TRUE(camera.Start());
        HttpDownload d;
        ASSERT_TRUE(d.Open("HTTP://" + camera.Address() + "/home/l4/zeb-qk420.cfg",
                           "Authorization: Basic " + kUser, 20000));
        EXPECT_EQ(d.StatusCode(), c.status);
        std::string got;
        char chunk[512];
        long n;
        while ((n = d.Read(chunk, sizeof chunk)) > 0) got.append(chunk, static_cast<size_t>(n));
        // Reading ends with 0 after the whole body, not with an error.
        EXPECT_EQ(n, 0);
        // The Status case has an empty marker, which is found at position 0 in any body, so only
        // its status is really checked.
        EXPECT_NE(got.find(c.marker), std::string::npos);
    }
}

}  // namespace
}  // namespace quor
