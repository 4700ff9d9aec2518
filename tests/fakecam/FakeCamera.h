#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"

// A ZEB-QK420 camera's HTTP interface on a loopback address, scripted per test.
//
// A small HTTP/1.1 server on raw sockets, so that every byte on the wire, every silence and every
// dropped connection is under the test's control. It answers the inquiry, reboot, firmware upload,
// configuration download and restore requests the way the camera does, and records every request
// (request line, header lines as received, body, timestamps). All of its own timings (reboot
// absence, pacing of the progress stream) are nominal milliseconds through quor::Clock, so
// QUOR_TIME_SCALE and Clock::SetScaleForTesting apply. Each connection carries one request and is
// closed after the answer.

namespace quor::fakecam {

// How a restore request that is meant to fail fails.
enum class RestoreFailure { Unauthorized, ServerError, Drop };

// How the configuration file request is answered.
enum class ConfigMode { File, Html, Status };

// Everything a test can script. Change it through FakeCamera::Update; reads are snapshots.
struct Settings {
    // Identity, as "inq=system" / "inq=network" report it.
    std::string modelName = "ZEB-QK420";
    std::string softVersion = "1.10";  // "emergency" for the emergency firmware
    std::string serial = "1234567";
    std::string docType = "ZEB-QK420-A";
    std::string macAddress = "08:00:46:00:00:01";
    bool panTilt = false;
    // "inq=user" answers "Administrator=" + this value with every "=" sent as "%3D".
    std::string administrator = "YWRtaW46cXVvcg==";

    // Accepted Basic credentials (the Base64 text after "Authorization: Basic "). Empty: every
    // request is accepted. Otherwise a request without one of them gets 401 + WWW-Authenticate.
    std::vector<std::string> acceptedCredentials;
    // Inquiry bodies ("inq=system", ...) answered whatever credentials come with them, as the
    // camera answers its system inquiry to anyone; `acceptedCredentials` guards the rest.
    std::set<std::string> openInquiries;
    // Paths that always answer with a WWW-Authenticate header ("*" = every path), with this status
    // line code (the tool must recognise the header whatever the status says).
    std::set<std::string> unauthorizedPaths;
    int unauthorizedStatus = 401;
    // Paths whose requests are read and then never answered ("*" = every path).
    std::set<std::string> silentPaths;
    // Not listening at all (connections are refused) while set.
    bool refusing = false;
    // A complete raw answer (status line, headers, body) sent for a path instead of the normal
    // one; the connection is closed after it.
    std::map<std::string, std::string> rawReplies;
    // A complete raw answer sent for an inquiry with this request body ("inq=user", ...) instead
    // of the normal one, whatever the credentials; the connection is closed after it.
    std::map<std::string, std::string> rawInquiryReplies;
    // A raw body replacing the normal inquiry reply for a given request body ("inq=system", ...).
    std::map<std::string, std::string> inquiryOverrides;
    // A pause (nominal ms) before the answer to an inquiry with this request body ("inq=user"),
    // as a camera that is slow to answer.
    std::map<std::string, int64_t> inquiryDelays;

    // Reboot: "/command/main.cgi" with "System=reboot" answers, then the camera is away
    // (connections refused) for this long and comes back unchanged.
    int64_t rebootAwayMs = 20000;

    // Firmware upload ("/command/versionup.cgi").
    bool dropAfterUploadBody = false;  // close the connection without an answer after the body
    // The firmware body is not read while set, so the upload stays under way (the sender's
    // writes block once the connection's buffers are full); clearing it reads on.
    bool holdUploadBody = false;
    // A pause (nominal ms) after each read of the firmware body (reads of at most 64 KiB), as a
    // camera that writes what it receives to slow flash: the sender's writes then wait on a
    // full connection.
    int64_t uploadReadPauseMs = 0;
    int progressSteps = 5;                       // steps after step 0 in the progress stream
    int64_t progressStepMs = 1000;               // pause before each part of the stream
    std::optional<std::string> versionupStream;  // raw stream body instead of the generated one
    // After a complete upload (stream sent, or connection dropped) the camera is away for this
    // long and comes back running `versionAfterUpgrade`; with `emergencyAfterUpgrade` it first
    // comes back with its emergency firmware for `emergencyPhaseMs`, then is away again for
    // `upgradeAwayMs` and comes back with the new version.
    int64_t upgradeAwayMs = 30000;
    // Before it goes away, the camera writes the image for this long while it still answers
    // on its old version (as a real camera does); 0 goes away at once.
    int64_t writeBeforeRestartMs = 0;
    std::string versionAfterUpgrade = "1.11";
    bool emergencyAfterUpgrade = false;
    int64_t emergencyPhaseMs = 30000;
    // Credentials in force after an upgrade (the factory default administrator); empty keeps
    // `acceptedCredentials` as it is. Both the user's and these are accepted afterwards.
    std::string factoryCredentials;

    // Configuration file download.
    std::string configPath = "/home/l4/zeb-qk420.cfg";
    std::string configBytes = "[camera]\nname=ZEB-QK420\n";
    ConfigMode configMode = ConfigMode::File;
    int configStatus = 404;  // status line code with ConfigMode::Status
    // With ConfigMode::File: the headers at once, then the file one byte at a time with this
    // pause (nominal ms) before each byte, as a camera that trickles; 0 sends it whole.
    int64_t configByteMs = 0;

    // Configuration restore ("/command/all-configuration.cgi", ".../all-configuration-preset.cgi").
    int restoreFailures = 0;  // the next N restore requests fail
    RestoreFailure restoreFailure = RestoreFailure::ServerError;
    int64_t restoreAwayMs = 0;  // away after a successful restore while the settings apply
};

// One request as the camera received it.
struct RecordedRequest {
    std::string method;
    std::string path;
    std::string version;                   // "HTTP/1.1"
    std::string head;                      // request line and header lines exactly as received
    std::vector<std::string> headerLines;  // each header line in order, without CRLF
    std::string body;                      // whole body when at most kKeepWholeBody bytes
    std::string bodyHead;                  // first kKeepEdgeBytes bytes of the body
    std::string bodyTail;                  // last kKeepEdgeBytes bytes of the body
    uint64_t bodySize = 0;                 // bytes received
    std::string bodySha256;                // lower-case hex digest of the bytes received
    bool bodyComplete = false;             // all Content-Length bytes arrived
    Clock::TimePoint receivedAt{};         // head complete
    Clock::TimePoint completedAt{};        // body complete (or connection ended)

    // Value of the first header with this name (case-insensitive), nullopt when absent.
    std::optional<std::string> Header(const std::string& name) const;
};

// Lower-case hex SHA-256 of some bytes, to compare with RecordedRequest::bodySha256.
std::string Sha256Hex(const void* data, size_t size);

constexpr size_t kKeepWholeBody = 1 << 20;
constexpr size_t kKeepEdgeBytes = 4096;

// Counters of what the camera did, for tests that wait for state changes.
struct Events {
    int reboots = 0;      // reboot commands accepted
    int upgrades = 0;     // complete firmware bodies received
    int restores = 0;     // successful restores
    int connections = 0;  // connections accepted
};

class FakeCamera {
  public:
    // `host` is a 127.0.0.x address; port 0 picks a free port (see Port()).
    explicit FakeCamera(std::string host = "127.0.0.1", int port = 0, Settings settings = {});
    ~FakeCamera();  // Stop()
    FakeCamera(const FakeCamera&) = delete;
    FakeCamera& operator=(const FakeCamera&) = delete;

    // Binds and starts serving. False (with ErrorText()) when the address cannot be bound.
    bool Start();
    // Closes every connection, ends every silence and joins every thread. Safe to call twice.
    void Stop();

    const std::string& Host() const { return host_; }
    int Port() const { return port_; }
    // Address as the tool writes it: host, plus ":" + port when the port is not 80.
    std::string Address() const;
    const std::string& ErrorText() const { return error_; }

    Settings GetSettings() const;
    void SetSettings(const Settings& settings);
    // Changes the script under the lock: camera.Update([](Settings& s) { s.refusing = true; });
    void Update(const std::function<void(Settings&)>& change);

    // Current SoftVersion (changes after a completed upgrade) and whether it is away (restarting:
    // refusing connections until it listens again).
    std::string CurrentVersion() const;
    bool IsAway() const;
    Events GetEvents() const;

    std::vector<RecordedRequest> Requests() const;
    std::vector<RecordedRequest> RequestsTo(const std::string& path) const;
    void ClearRequests();
    // Waits (real time) until at least `count` requests to `path` ("" = any path) are complete.
    bool WaitForRequests(const std::string& path, size_t count, std::chrono::milliseconds limit);
    // Waits (real time) until `predicate` holds on the events; checked on every change.
    bool WaitForEvents(const std::function<bool(const Events&)>& predicate,
                       std::chrono::milliseconds limit);
    // Called (on a connection thread) for every request once its body is complete; optional.
    void SetRequestObserver(std::function<void(const RecordedRequest&)> observer);

  private:
    struct Connection;
    void AcceptLoop();
    void Serve(Connection* connection);
    bool OpenListener();
    void CloseListener();
    void UpdateAwayState();
    void ReapFinished(bool all);
    void Record(const RecordedRequest& request);
    void Notify();
    // Pauses a nominal period; false when the camera stops meanwhile.
    bool PauseNominal(int64_t nominalMs);
    // Away (refusing) for a nominal period, then `onReturn` runs under the lock.
    void GoAway(int64_t nominalMs, std::function<void()> onReturn);
    void ScheduleLocked(int64_t nominalMs, std::function<void()> action);

    // Request handlers; each writes the whole answer or nothing (silence / drop).
    void Answer(Connection* c, RecordedRequest& request, const Settings& s);
    void AnswerInquiry(Connection* c, const RecordedRequest& request, const Settings& s);
    void AnswerVersionUp(Connection* c, const RecordedRequest& request, const Settings& s);
    void AnswerRestore(Connection* c, const RecordedRequest& request, const Settings& s);
    void AnswerConfig(Connection* c, const Settings& s);
    bool WaitWhileSilent(Connection* c);
    // Waits while holdUploadBody is set; false when the camera stops meanwhile.
    bool WaitWhileUploadHeld();

    std::string host_;
    int port_;
    std::string error_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Settings settings_;
    std::string currentVersion_;
    std::vector<std::string> extraCredentials_;
    Events events_;
    std::vector<RecordedRequest> requests_;
    std::function<void(const RecordedRequest&)> observer_;
    struct Scheduled {
        Clock::TimePoint at;
        std::function<void()> action;
    };
    std::vector<Scheduled> scheduled_;  // absences and returns, run by the accept loop
    bool away_ = false;
    bool listening_ = false;  // the listener is open (written by the accept loop)

    std::atomic<bool> stopping_{false};
    std::atomic<bool> started_{false};
    int listenFd_ = -1;
    int wakePipe_[2] = {-1, -1};
    std::thread acceptThread_;
    std::mutex connectionsMutex_;
    std::vector<std::unique_ptr<Connection>> connections_;
};

}  // namespace quor::fakecam
