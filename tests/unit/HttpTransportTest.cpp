/*
 * Exercises the HTTP transport against a local fake camera, covering form posts (PostForm and
 * AsyncFormRequest), streamed firmware uploads (StreamedUpload), downloads (HttpDownload) and
 * address splitting. Each fixture test starts a fresh FakeCamera on an ephemeral port, scripts its
 * behaviour through Script, and then checks both what the client returned and what the camera
 * recorded. A ScopedTimeScale shortens the millisecond limits handed to the transport; tests that
 * must show a call did not wait for a limit switch back to real time. Thread counts and thread
 * states under /proc are read to prove that no request thread outlives its call and that a call is
 * really blocked before it is aborted.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ScopedTimeScale.h"
#include "fakecam/FakeCamera.h"
#include "platform/Clock.h"
#include "platform/HttpTransport.h"

namespace quor {
namespace {

using namespace std::chrono_literals;
using fakecam::FakeCamera;
using fakecam::RecordedRequest;

const char* const kAuth = "Authorization: Basic YWRtaW46cXVvcg==";

// Each entry under /proc/self/task is one thread of this process, so the entry count is the live
// thread count.
size_t ThreadCount() {
    size_t n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// The fake camera ends a connection's thread shortly after the client has gone; a thread of the
// request itself would stay for good.
bool ThreadCountReturnsTo(size_t count) {
    // Polls every 2 ms for up to 2 s and gives up with false if the count never matches.
    auto until = std::chrono::steady_clock::now() + 2s;
    while (ThreadCount() != count) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Waits until a thread of this process sleeps (as a thread blocked in a wait does).
bool ThreadSleeps(pid_t tid) {
    auto until = std::chrono::steady_clock::now() + 2s;
    // The state letter follows the command name in this file, and that name may itself contain
    // ')', so the last ')' is searched for; the state is the character two places after it.
    const std::string path = "/proc/self/task/" + std::to_string(tid) + "/stat";
    while (std::chrono::steady_clock::now() < until) {
        std::ifstream stat(path);
        std::string line;
        std::getline(stat, line);
        size_t close = line.rfind(')');
        // 'S' is the interruptible sleep state a thread blocked in a read, poll or condition wait
        // shows.
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S') {
            return true;
        }
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

// Each header passed in must already end in CRLF, because Content-Length is appended right after
// it; the body length is derived here so that a scripted reply always frames its body exactly.
std::string Raw(const std::string& statusLine, const std::string& headers,
                const std::string& body) {
    return statusLine + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

class HttpTransportTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(camera.Start()) << camera.ErrorText(); }
    void Script(const std::function<void(fakecam::Settings&)>& change) { camera.Update(change); }

    // Runs `blockingCall` on a thread of its own until it is asleep inside its request to
    // `path`, then calls `abort` from here: the blocked call must return within a second.
    void ExpectReleasedByAbort(const std::function<void()>& blockingCall, const std::string& path,
                               const std::function<void()>& abort) {
        // Written by the blocked thread and polled here, so it must be atomic; zero means the
        // thread has not started yet.
        std::atomic<pid_t> tid{0};
        // Written only by the blocked thread and read after join, which orders the write before
        // the read.
        Clock::TimePoint returnedAt{};
        std::thread blocked([&] {
            tid = gettid();
            blockingCall();
            returnedAt = Clock::Now();
        });
        // Waiting until the camera has recorded the request makes sure the call is already inside
        // its exchange, not still connecting, when the sleep check runs.
        EXPECT_TRUE(camera.WaitForRequests(path, 1, 2s));
        while (tid == 0) std::this_thread::yield();
        // A sleeping thread shows the call is blocked; calling abort before that point would not
        // test release from a blocked wait.
        EXPECT_TRUE(ThreadSleeps(tid));
        auto abortAt = Clock::Now();
        abort();
        blocked.join();
        // Measured from just before abort to the moment the call returned, so the thread's
        // start-up time does not count.
        EXPECT_LT(returnedAt - abortAt, 1s);
    }

    // Scales the millisecond limits passed to the transport, so a limit such as 20000 ends after a
    // small fraction of real time, as Clock::Real reports it.
    test::ScopedTimeScale scale_{0.01};
    // Port 0 lets the system pick a free port; Address and Port report the one chosen.
    FakeCamera camera{"127.0.0.1", 0};
};

TEST_F(HttpTransportTest, FormRequestCarriesOnlyTheAuthorizationLine) {
    // The last argument is the time limit in milliseconds, scaled by the fixture.
    FormReply r = PostForm(camera.Address(), "/command/inquiry.cgi", "inq=system", kAuth, 20000);
    EXPECT_EQ(r.result, FormResult::Read);
    EXPECT_EQ(r.text,
              "ModelName=ZEB-QK420&SoftVersion=1.10&Serial=1234567&DocType=ZEB-QK420-A"
              "&PanTiltFunc=0");
    auto requests = camera.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const RecordedRequest& q = requests[0];
    // The head must match byte for byte: only Host, User-Agent, the given Authorization line and
    // Content-Length appear, in this order; 10 is the length of "inq=system".
    EXPECT_EQ(q.head,
              "POST /command/inquiry.cgi HTTP/1.1\r\n"
              "Host: 127.0.0.1:" +
                  std::to_string(camera.Port()) +
                  "\r\n"
                  "User-Agent: ZEB Upgrade Tool\r\n"
                  "Authorization: Basic YWRtaW46cXVvcg==\r\n"
                  "Content-Length: 10\r\n\r\n");
    EXPECT_EQ(q.body, "inq=system");
}

TEST_F(HttpTransportTest, AuthenticationDemandIsRecognisedByItsHeader) {
    struct Case {
        const char* name;
        std::string reply;
        FormResult result;
        std::string text;
    };
    // The presence of this header, not the status code, is what the cases turn on.
    const std::string challenge = "WWW-Authenticate: Basic realm=\"ZEB-QK420\"\r\n";
    // A 200 carrying the header still counts as an authentication demand and gets the fixed text
    // "401 Unauthorized", while a 401 without it is read as an ordinary reply whose text is its
    // body.
    const std::vector<Case> cases = {
        {"401 with header", Raw("HTTP/1.1 401 Unauthorized", challenge, "denied"),
         FormResult::Unauthorized, "401 Unauthorized"},
        {"200 with header", Raw("HTTP/1.1 200 OK", challenge, "Administrator=x"),
         FormResult::Unauthorized, "401 Unauthorized"},
        {"401 without header", Raw("HTTP/1.1 401 Unauthorized", "", "denied"), FormResult::Read,
         "denied"},
    };
    for (const Case& c : cases) {
        // Each case replaces the scripted reply, so every post sees only its own case's answer.
        Script([&](fakecam::Settings& s) { s.rawReplies["/command/inquiry.cgi"] = c.reply; });
        FormReply r = PostForm(camera.Address(), "/command/inquiry.cgi", "inq=user", kAuth, 20000);
        EXPECT_EQ(r.result, c.result) << c.name;
        // Unauthorized() must agree with the result field in every case, including the 200 reply
        // that carries the header.
        EXPECT_EQ(r.Unauthorized(), c.result == FormResult::Unauthorized) << c.name;
        EXPECT_EQ(r.text, c.text) << c.name;
    }
}

TEST_F(HttpTransportTest, ReplyIsCutAtTheBufferSizeAndAtTheFirstZeroByte) {
    struct Case {
        std::string body;
        std::string expected;
    };
    // A body of exactly the buffer size comes back whole; one byte more would already be cut.
    std::string exact(kReplyBufferSize, 'a');
    // kReplyBufferSize 'b' bytes followed by 20000 'c' bytes: the text keeps only the 'b' bytes.
    std::string longer = std::string(kReplyBufferSize, 'b') + std::string(20000, 'c');
    // The text stops at the zero byte even though the body carries more bytes after it.
    std::string withZero = std::string("ModelName=ZEB") + '\0' + "&SoftVersion=1";
    const std::vector<Case> cases = {
        {exact, exact},
        {longer, longer.substr(0, kReplyBufferSize)},
        {withZero, "ModelName=ZEB"},
    };
    for (const Case& c : cases) {
        Script([&](fakecam::Settings& s) {
            s.rawReplies["/command/inquiry.cgi"] = Raw("HTTP/1.1 200 OK", "", c.body);
        });
        FormReply r =
            PostForm(camera.Address(), "/command/inquiry.cgi", "inq=system", kAuth, 20000);
        EXPECT_EQ(r.result, FormResult::Read);
        EXPECT_EQ(r.text.size(), c.expected.size());
        EXPECT_EQ(r.text, c.expected);
    }
}

TEST_F(HttpTransportTest, SilentCameraGivesEmptyTextWhenTheLimitPassesAndLeavesNoThread) {
    // "*" makes the camera accept every request and never answer.
    Script([](fakecam::Settings& s) { s.silentPaths = {"*"}; });
    size_t threadsBefore = ThreadCount();
    auto start = Clock::Now();
    FormReply r = PostForm(camera.Address(), "/command/inquiry.cgi", "inq=system", kAuth, 20000);
    auto elapsed = Clock::Now() - start;
    EXPECT_EQ(r.outcome, TransferOutcome::TimedOut);
    EXPECT_EQ(r.result, FormResult::Failed);
    EXPECT_TRUE(r.text.empty());
    // The call must have waited for its full limit, but not several times that long.
    EXPECT_GE(elapsed, Clock::Real(20000));
    EXPECT_LT(elapsed, 5 * Clock::Real(20000));
    // The fake camera ends its connection thread soon after the client leaves; a count above the
    // earlier one would mean the request left a thread behind.
    EXPECT_TRUE(ThreadCountReturnsTo(threadsBefore));

    // The polled style: cancelling a request to a silent camera returns at once.
    {
        AsyncFormRequest async;
        async.Start(camera.Address(), "/command/inquiry.cgi", "inq=network", kAuth);
        // The count is 2 because the earlier PostForm already recorded one request to this path.
        ASSERT_TRUE(camera.WaitForRequests("/command/inquiry.cgi", 2, 2s));
        EXPECT_FALSE(async.IsDone());
        auto cancelAt = Clock::Now();
        // Cancel must not wait for the silent camera's limit and must leave the request done with
        // empty text.
        async.Cancel();
        EXPECT_LT(Clock::Now() - cancelAt, 1s);
        EXPECT_TRUE(async.IsDone());
        EXPECT_TRUE(async.Reply().text.empty());
    }
    EXPECT_TRUE(ThreadCountReturnsTo(threadsBefore));
}

TEST_F(HttpTransportTest, AsyncRequestIsPolledToItsReply) {
    AsyncFormRequest async;
    // A request that was never started already reports done.
    EXPECT_TRUE(async.IsDone());
    async.Start(camera.Address(), "/command/inquiry.cgi", "inq=network", kAuth);
    auto until = Clock::Now() + 5s;
    while (!async.IsDone() && Clock::Now() < until) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(async.IsDone());
    EXPECT_EQ(async.Reply().result, FormResult::Read);
    // The fake camera's default answer to "inq=network".
    EXPECT_EQ(async.Reply().text, "MacAddress=08:00:46:00:00:01");
}

TEST_F(HttpTransportTest, RefusedConnectionGivesEmptyTextAtOnce) {
    // With the real time scale, returning within one second shows a refused connection ends at
    // once rather than waiting out the limit.
    test::ScopedTimeScale realTime(1.0);  // a limit of 20 real seconds that must not be waited
    std::string address = camera.Address();
    // Stopping the camera closes its listener, so the saved address now refuses connections.
    camera.Stop();
    auto start = Clock::Now();
    FormReply r = PostForm(address, "/command/inquiry.cgi", "inq=system", kAuth, 20000);
    // A refused connection reports NotOpened as the result and ConnectFailed as the transfer
    // outcome.
    EXPECT_EQ(r.result, FormResult::NotOpened);
    EXPECT_EQ(r.outcome, TransferOutcome::ConnectFailed);
    EXPECT_TRUE(r.text.empty());
    EXPECT_LT(Clock::Now() - start, 1s);
}

// The multipart framing the camera client sends, around a generated image.
struct UploadBody {
    // head opens with CRLF and the boundary and ends with the part headers; tail is CRLF, the
    // boundary and "--", which closes the multipart body.
    std::string head, tail;
    std::vector<char> image;
    // Header lines for the upload, each ending in CRLF as AddHeaderLine receives them.
    std::vector<std::string> lines;
    // The exact number of body bytes; the Content-Length line and Send both use it.
    uint64_t Total() const { return head.size() + image.size() + tail.size(); }
};

UploadBody MakeUpload(size_t imageSize) {
    UploadBody u;
    const std::string boundary = "---------------------------7d1765000000";
    u.head = "\r\n" + boundary +
             "\r\nContent-Disposition: form-data; name=\"setting_file\"; filename=\"upgrade.bin\""
             "\r\nContent-Type: application/octet-stream\r\n\r\n";
    u.tail = "\r\n" + boundary + "--\r\n\r\n";
    u.image.resize(imageSize);
    // A linear congruential sequence seeded with 12345 fills the image, keeping the top byte of
    // each state, so the same size always gives the same bytes and the camera's hash can be
    // checked.
    uint32_t x = 12345;
    for (char& c : u.image) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    // Content-Length is computed from Total() before the lines are returned, so it always matches
    // the head, image and tail built above.
    u.lines = {"Content-Type: multipart/form-data; boundary=" + boundary + "\r\n",
               "Accept-Encoding: gzip, deflate\r\n",
               "Connection: Keep-Alive\r\n",
               "Proxy-Connection: Keep-Alive\r\n",
               "Cache-Control: no-cache\r\n",
               "Content-Length: " + std::to_string(u.Total()) + "\r\n",
               std::string(kAuth) + "\r\n"};
    return u;
}

// Sends head, image and tail in order and returns false at the first short or failed write.
bool SendBody(StreamedUpload& up, const UploadBody& u) {
    if (up.Write(u.head.data(), u.head.size()) != static_cast<long>(u.head.size())) return false;
    // The image goes out in pieces of at most 1460 bytes; a 5000-byte image is sent as 1460, 1460,
    // 1460 and 620.
    for (size_t pos = 0; pos < u.image.size(); pos += 1460) {
        size_t n = std::min<size_t>(1460, u.image.size() - pos);
        if (up.Write(u.image.data() + pos, n) != static_cast<long>(n)) return false;
    }
    return up.Write(u.tail.data(), u.tail.size()) == static_cast<long>(u.tail.size());
}

TEST_F(HttpTransportTest, UploadSendsTheLinesInOrderAndTheExactBody) {
    Script([](fakecam::Settings& s) {
        // Three progress steps, 100 ms apart, make the camera send a progress stream after the
        // upload.
        s.progressSteps = 3;
        s.progressStepMs = 100;
    });
    UploadBody u = MakeUpload(9216000);
    StreamedUpload up;
    // Open takes the limit in milliseconds and returns 0 on success.
    ASSERT_EQ(up.Open(camera.Address(), "/command/versionup.cgi", 60000), 0);
    for (const auto& line : u.lines) up.AddHeaderLine(line);
    // Send is given the total body size and returns 0 once the head is out; the body follows
    // through Write.
    ASSERT_EQ(up.Send(u.Total()), 0);
    ASSERT_TRUE(SendBody(up, u));
    // EndRequest waits for the answer and returns Ok once the status line and headers have
    // arrived.
    ASSERT_EQ(up.EndRequest(), TransferOutcome::Ok);
    EXPECT_EQ(up.StatusCode(), 200);
    EXPECT_FALSE(up.HasWwwAuthenticate());

    // The progress stream, read in the small pieces the camera client uses.
    std::string stream;
    char piece[24];
    long n;
    // ReadReply never returns more than the buffer it is given and returns 0 at the end of the
    // stream.
    while ((n = up.ReadReply(piece, sizeof piece)) > 0) {
        EXPECT_LE(n, 24);
        stream.append(piece, static_cast<size_t>(n));
    }
    EXPECT_EQ(n, 0);
    EXPECT_NE(stream.find("(0) Total steps: 3\r\n"), std::string::npos);
    EXPECT_NE(stream.find("(3) "), std::string::npos);
    // The stream ends with its closing boundary; the 18 characters are "--quorboundary--" and
    // CRLF.
    EXPECT_EQ(stream.substr(stream.size() - 18), "--quorboundary--\r\n");
    up.Close();
    // A second Close on an already closed upload must be harmless.
    up.Close();

    auto q = camera.RequestsTo("/command/versionup.cgi");
    ASSERT_EQ(q.size(), 1u);
    // The transport puts Host, User-Agent and Accept first, then the caller's lines in the order
    // they were added.
    std::vector<std::string> expected = {
        "Host: 127.0.0.1:" + std::to_string(camera.Port()), "User-Agent: ZEB Upgrade Tool",
        "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, "
        "application/x-shockwave-flash, application/vnd.ms-excel, "
        "application/vnd.ms-powerpoint, application/msword, */*"};
    // The camera records header lines without their CRLF, so the last two characters are stripped
    // for the comparison.
    for (const auto& line : u.lines) expected.push_back(line.substr(0, line.size() - 2));
    EXPECT_EQ(q[0].headerLines, expected);
    EXPECT_EQ(q[0].bodySize, u.Total());
    EXPECT_TRUE(q[0].bodyComplete);
    std::string whole = u.head + std::string(u.image.begin(), u.image.end()) + u.tail;
    // Hashing the body the camera received proves every byte arrived, in order.
    EXPECT_EQ(q[0].bodySha256, fakecam::Sha256Hex(whole.data(), whole.size()));
    // bodyHead holds the first bytes the camera received, which must start with the multipart
    // head.
    EXPECT_EQ(q[0].bodyHead.substr(0, u.head.size()), u.head);
}

TEST_F(HttpTransportTest, UploadAnswerMissingEndsTheWait) {
    struct Case {
        const char* name;
        std::function<void(fakecam::Settings&)> script;
        TransferOutcome outcome;
    };
    const std::vector<Case> cases = {
        {"dropped after the body", [](fakecam::Settings& s) { s.dropAfterUploadBody = true; },
         TransferOutcome::ClosedEarly},
        {"silent", [](fakecam::Settings& s) { s.silentPaths = {"/command/versionup.cgi"}; },
         TransferOutcome::TimedOut},
    };
    for (const Case& c : cases) {
        Script([&](fakecam::Settings& s) {
            c.script(s);
            s.upgradeAwayMs = 0;  // back at once for the next case
        });
        UploadBody u = MakeUpload(100000);
        StreamedUpload up;
        ASSERT_EQ(up.Open(camera.Address(), "/command/versionup.cgi", 60000), 0);
        for (const auto& line : u.lines) up.AddHeaderLine(line);
        ASSERT_EQ(up.Send(u.Total()), 0) << c.name;
        ASSERT_TRUE(SendBody(up, u)) << c.name;
        auto start = Clock::Now();
        EXPECT_EQ(up.EndRequest(), c.outcome) << c.name;
        // Either case must end within five times the scaled 60000 ms limit.
        EXPECT_LT(Clock::Now() - start, 5 * Clock::Real(60000)) << c.name;
        // The whole body went out: the upload counts as sent, but unanswered.
        EXPECT_TRUE(up.BodySent()) << c.name;
        // A body that was fully sent without an answer maps to Unanswered.
        EXPECT_EQ(UploadResultOf(c.outcome, up.BodySent()), UploadResult::Unanswered) << c.name;
    }
}

TEST_F(HttpTransportTest, UploadToRefusingCameraFailsToSend) {
    std::string address = camera.Address();
    camera.Stop();
    StreamedUpload up;
    // Open succeeds even with the camera stopped; the refusal first shows at Send.
    ASSERT_EQ(up.Open(address, "/command/versionup.cgi", 60000), 0);
    EXPECT_EQ(up.Send(1000), -1);
    char byte = 0;
    // Once Send has failed, later writes fail too.
    EXPECT_EQ(up.Write(&byte, 1), -1);
}

TEST_F(HttpTransportTest, CloseEndsAnUploadWaitingOnASilentCamera) {
    Script([](fakecam::Settings& s) { s.silentPaths = {"*"}; });
    UploadBody u = MakeUpload(5000);
    StreamedUpload up;
    // The limit is so long that only Close can end the wait inside the test.
    ASSERT_EQ(up.Open(camera.Address(), "/command/versionup.cgi", 6000000), 0);
    for (const auto& line : u.lines) up.AddHeaderLine(line);
    ASSERT_EQ(up.Send(u.Total()), 0);
    ASSERT_TRUE(SendBody(up, u));
    // Ensures the camera is holding the request before Close is timed.
    ASSERT_TRUE(camera.WaitForRequests("/command/versionup.cgi", 1, 2s));
    auto start = Clock::Now();
    up.Close();
    EXPECT_LT(Clock::Now() - start, 1s);
}

// Abort from another thread releases a call blocked on a silent camera at once, at the real
// 60-second receive time-out, and every later call fails without touching the network.
TEST_F(HttpTransportTest, AbortFromAnotherThreadReleasesABlockedCall) {
    // At real time the 60000 ms receive limit is a real minute, so a return within a second can
    // only come from Abort.
    test::ScopedTimeScale realTime(1.0);
    struct Case {
        const char* name;
        std::function<void(fakecam::Settings&)> script;
        // False: EndRequest is the call that blocks, because the camera never answers the upload.
        bool answerAwaited;  // EndRequest succeeds and ReadReply is the blocked call
    };
    const std::vector<Case> cases = {
        {"answer awaited", [](fakecam::Settings& s) { s.silentPaths = {"/command/versionup.cgi"}; },
         false},
        {"progress stream stalled",
         [](fakecam::Settings& s) {
             s.silentPaths.clear();
             // The answer arrives, but the next progress step is so far off that ReadReply blocks.
             s.progressStepMs = 10'000'000;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script(c.script);
        // Clearing earlier requests makes the count of 1 in ExpectReleasedByAbort refer to this
        // case's upload.
        camera.ClearRequests();
        UploadBody u = MakeUpload(5000);
        StreamedUpload up;
        ASSERT_EQ(up.Open(camera.Address(), "/command/versionup.cgi", 60000), 0);
        for (const auto& line : u.lines) up.AddHeaderLine(line);
        ASSERT_EQ(up.Send(u.Total()), 0);
        ASSERT_TRUE(SendBody(up, u));
        if (c.answerAwaited) {
            ASSERT_EQ(up.EndRequest(), TransferOutcome::Ok);
        }

        // Starts at 1, a value neither case expects, so the check below proves the blocked call
        // actually returned.
        long result = 1;
        ExpectReleasedByAbort(
            [&] {
                char piece[24];
                result =
                    c.answerAwaited ? up.ReadReply(piece, sizeof piece) : IsAnswer(up.EndRequest());
            },
            "/command/versionup.cgi", [&] { up.Abort(); });
        EXPECT_EQ(result, c.answerAwaited ? -1 : 0);

        // Aborted for good: nothing further is read, written or opened.
        char byte = 0;
        // After Abort the upload stays aborted: reading, writing and ending fail without any
        // network traffic.
        EXPECT_EQ(up.ReadReply(&byte, 1), -1);
        EXPECT_EQ(up.Write(&byte, 1), -1);
        EXPECT_EQ(up.EndRequest(), TransferOutcome::Aborted);
        // Aborting and closing again must be harmless.
        up.Abort();
        up.Close();
        // Even Open is refused on an aborted upload, so the object cannot be reused.
        EXPECT_EQ(up.Open(camera.Address(), "/command/versionup.cgi", 60000), -1);
    }

    // A download waiting for a silent camera's answer is released the same way.
    Script([](fakecam::Settings& s) { s.silentPaths = {"*"}; });
    HttpDownload d;
    bool opened = true;
    ExpectReleasedByAbort(
        [&] {
            // The scheme is written in upper case, which Open must accept.
            opened = d.Open("HTTP://" + camera.Address() + "/home/l4/zeb-qk420.cfg", kAuth, 60000);
        },
        "/home/l4/zeb-qk420.cfg", [&] { d.Abort(); });
    EXPECT_FALSE(opened);
    // Failure tells why Open returned false: here the abort, not a time-out.
    EXPECT_EQ(d.Failure(), TransferOutcome::Aborted);
    char chunk[16];
    EXPECT_EQ(d.Read(chunk, sizeof chunk), -1);
    d.Close();
}

// A camera that stops reading an upload, or trickles a download, keeps each transfer busy
// without ever falling silent for the receive time-out: the overall limit ends it as timed out.
TEST_F(HttpTransportTest, OverallLimitsEndTransfersThatNeverFinish) {
    // The camera stops reading the upload body, so the client's writes can only end by the overall
    // limit.
    Script([](fakecam::Settings& s) { s.holdUploadBody = true; });
    // Larger than every buffer between the two, so that the writer must wait for the camera.
    UploadBody u = MakeUpload(32 << 20);
    StreamedUpload up;
    // The receive limit of 6000000 ms is far beyond the test; the fourth argument, 100000 ms, is
    // the overall limit that must end the exchange.
    ASSERT_EQ(up.Open(camera.Address(), "/command/versionup.cgi", 6'000'000, 100'000), 0);
    for (const auto& line : u.lines) up.AddHeaderLine(line);
    auto start = Clock::Now();
    ASSERT_EQ(up.Send(u.Total()), 0);
    // The writes stop at the limit (or, should the buffers take the whole body, the wait for
    // the answer does); either way the exchange ended as timed out.
    SendBody(up, u);
    EXPECT_EQ(up.EndRequest(), TransferOutcome::TimedOut);
    // A body held back by the camera never counts as sent.
    EXPECT_FALSE(up.BodySent());
    EXPECT_GE(Clock::Now() - start, Clock::Real(100'000));
    EXPECT_LT(Clock::Now() - start, 20s) << "ended by the limit, not by the receive time-out";
    up.Close();

    Script([](fakecam::Settings& s) {
        s.holdUploadBody = false;
        s.configBytes = std::string(5000, 'x');
        // At 100 ms per byte the 5000 bytes would take 500000 ms, ten times the 50000 ms overall
        // limit, so only part of the file arrives.
        s.configByteMs = 100;
    });
    HttpDownload d;
    start = Clock::Now();
    ASSERT_TRUE(
        d.Open("HTTP://" + camera.Address() + "/home/l4/zeb-qk420.cfg", kAuth, 60000, 50'000));
    char chunk[512];
    size_t got = 0;
    long n;
    while ((n = d.Read(chunk, sizeof chunk)) > 0) got += static_cast<size_t>(n);
    // A read cut by the limit returns -1, not the 0 of a finished file, and Failure reports
    // TimedOut.
    EXPECT_EQ(n, -1);
    EXPECT_EQ(d.Failure(), TransferOutcome::TimedOut);
    EXPECT_GT(got, 0u);
    EXPECT_LT(got, 5000u);
    EXPECT_GE(Clock::Now() - start, Clock::Real(50'000));
    d.Close();
}

TEST_F(HttpTransportTest, DownloadReadsTheFileAndReportsTheStatus) {
    std::string config(3000, 'x');
    Script([&](fakecam::Settings& s) { s.configBytes = config; });
    HttpDownload d;
    ASSERT_TRUE(d.Open("HTTP://" + camera.Address() + "/home/l4/zeb-qk420.cfg", kAuth, 20000));
    EXPECT_EQ(d.StatusCode(), 200);
    std::string got;
    char chunk[512];
    long n;
    while ((n = d.Read(chunk, sizeof chunk)) > 0) got.append(chunk, static_cast<size_t>(n));
    // 0 marks the end of a complete file; the 3000 bytes arrive across several 512-byte reads.
    EXPECT_EQ(n, 0);
    EXPECT_EQ(got, config);
    auto q = camera.RequestsTo("/home/l4/zeb-qk420.cfg");
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].method, "GET");
    EXPECT_EQ(q[0].Header("Authorization"), "Basic YWRtaW46cXVvcg==");

    // The same object is opened again; a 404 still counts as opened, and the status carries the
    // answer.
    ASSERT_TRUE(d.Open("HTTP://" + camera.Address() + "/home/l4/missing.cfg", kAuth, 20000));
    EXPECT_EQ(d.StatusCode(), 404);
    d.Close();

    std::string address = camera.Address();
    camera.Stop();
    // With the camera stopped, Open fails and Failure reports the refused connection.
    EXPECT_FALSE(d.Open("HTTP://" + address + "/home/l4/zeb-qk420.cfg", kAuth, 20000));
    EXPECT_EQ(d.Failure(), TransferOutcome::ConnectFailed);
}

TEST(HttpAddressTest, SplitsHostAndPort) {
    struct Case {
        const char* address;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"192.168.0.10", "192.168.0.10", 80},
        {"192.168.0.10:8080", "192.168.0.10", 8080},
        {"127.0.0.2:80", "127.0.0.2", 80},
        // Not a port: 0, and no request goes anywhere.
        {"192.168.0.10:", "192.168.0.10", 0},
        {"192.168.0.10:0", "192.168.0.10", 0},
        {"192.168.0.10:65536", "192.168.0.10", 0},
        {"192.168.0.10:4294967376", "192.168.0.10", 0},  // 80 after a 32-bit wrap
        {"192.168.0.10:80x", "192.168.0.10", 0},
    };
    for (const Case& c : cases) {
        HttpAddress a = SplitHttpAddress(c.address);
        EXPECT_EQ(a.host, c.host) << c.address;
        EXPECT_EQ(a.port, c.port) << c.address;
    }
}

TEST(HttpAddressTest, AddressWithoutAPortIsNeverAsked) {
    // 65616 is 80 past 65536, so a 16-bit wrap would reach port 80; the split gives 0 instead and
    // PostForm fails as OpenFailed without connecting.
    FormReply r = PostForm("127.0.0.1:65616", "/command/inquiry.cgi", "inq=system", kAuth, 20000);
    EXPECT_EQ(r.outcome, TransferOutcome::OpenFailed);
    EXPECT_EQ(r.result, FormResult::NotOpened);
    StreamedUpload up;
    // A port of 0 makes Open fail at once with -1, unlike a stopped camera, where Open succeeds.
    EXPECT_EQ(up.Open("127.0.0.1:0", "/command/versionup.cgi", 60000), -1);
}

}  // namespace
}  // namespace quor
