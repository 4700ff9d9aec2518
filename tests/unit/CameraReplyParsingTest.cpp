/*
 * Tests the helpers that read camera replies and build upload requests. A streamed upload reply is
 * fed to ParseReplyStreamArea the way the client reads it: reads are appended to one carried-over
 * area, and the parser trims that area. A RecordingProgress keeps every position the parser sets.
 * The tests check that positions do not depend on where reads split the stream, that odd parts are
 * handled, and that the area and the position stay bounded. Further tests cover the administrator
 * check, system reply items, the multipart frame and the upload header lines.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera/CameraReplyParsing.h"

namespace quor {
namespace {

// A progress bar that remembers every position it was set to.
class RecordingProgress : public ProgressControl {
  public:
    // The start position is the base that steps are mapped from, for example 6313 in the first
    // stream test.
    explicit RecordingProgress(int pos) : pos_(pos) {}
    int GetPos() const override { return pos_; }
    void SetPos(int pos) override {
        pos_ = pos;
        history.push_back(pos);
    }
    std::vector<int> history;

  private:
    int pos_;
};

// One part: the boundary line, one header, a blank line, then the content ended by CRLF.
std::string Part(const std::string& content) {
    return "--quorboundary\r\nContent-Type: text/plain\r\n\r\n" + content + "\r\n";
}

// Feeds `stream` in reads of `readSize` bytes as the client does; returns the read count at
// which the end of the stream was seen, or -1.
int Feed(const std::string& stream, size_t readSize, StreamProgress& mapping,
         ProgressControl& progress, size_t* largestArea = nullptr) {
    // Carries unconsumed bytes from one read to the next. The parser trims it, and a return of 0
    // means the end marker was seen.
    std::string area;
    int reads = 0;
    for (size_t pos = 0; pos < stream.size(); pos += readSize) {
        area += stream.substr(pos, readSize);
        ++reads;
        // Sizes are taken right after each read as well as after parsing, so largestArea records
        // the area at its fullest.
        if (largestArea) *largestArea = std::max(*largestArea, area.size());
        if (ParseReplyStreamArea(area, mapping, progress) == 0) return reads;
        if (largestArea) *largestArea = std::max(*largestArea, area.size());
    }
    return -1;
}

TEST(CameraReplyStreamTest, StepsMapOntoTheScaleWhereverTheReadsSplitTheStream) {
    std::string stream = Part("(0) Total steps: 5");
    for (int k = 1; k <= 5; ++k) stream += Part("(" + std::to_string(k) + ") Writing flash memory");
    stream += "--quorboundary--\r\n";

    // 6313 after the upload's pieces: base 6313, step (9400 - 6313) / 5 = 617.
    const std::vector<int> expected = {6930, 7547, 8164, 8781, 9398};
    // Every split yields the same positions, from one byte per read to the whole stream at once,
    // so a step cut in half by a read is still counted once.
    for (size_t split : {size_t{1}, size_t{2}, size_t{5}, size_t{13}, size_t{24}, stream.size()}) {
        SCOPED_TRACE("reads of " + std::to_string(split) + " bytes");
        RecordingProgress progress(6313);
        StreamProgress mapping;
        EXPECT_GT(Feed(stream, split, mapping, progress), 0) << "end of stream not seen";
        EXPECT_EQ(progress.history, expected);
        EXPECT_EQ(mapping.total, 5);
    }
}

TEST(CameraReplyStreamTest, OddPartsAndTotals) {
    struct Case {
        const char* name;
        std::string stream;
        int startPos;
        std::vector<int> positions;
        bool ends;
    };
    // Before a total is known, a numbered step sets nothing, and a total of 0 is not taken. A part
    // without a number, or with step -1, adds 30. Once a total of 2 arrives at 9000, each step is
    // (9400 - 9000) / 2 = 200, so step 1 gives 9200. A total of 4 from 0 makes step 1 give 9400 /
    // 4 = 2350. A huge step is held at 10000.
    const std::vector<Case> cases = {
        {"a part without a step number moves by 30",
         Part("camera busy") + "--quorboundary--",
         100,
         {130},
         true},
        {"step -1 moves by 30 like no number",
         Part("(-1) retry") + "--quorboundary--",
         100,
         {130},
         true},
        {"a total of 0 is ignored, later steps leave the position",
         Part("(0) Total steps: 0") + Part("(3) Writing") + "--quorboundary--",
         500,
         {},
         true},
        {"a step before any total leaves the position",
         Part("(2) Writing") + Part("(0) Total: 2") + Part("(1) Writing") + "--quorboundary--",
         9000,
         {9200},
         true},
        {"a huge step number stays on the scale",
         Part("(0) Total: 1") + Part("(999999999999)") + "--quorboundary--",
         0,
         {10000},
         true},
        {"the end marker ends at once", "--quorboundary--\r\n" + Part("(1) late"), 0, {}, true},
        {"a stream without the end marker does not end",
         Part("(0) Total: 4") + Part("(1) x"),
         0,
         {2350},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs both at one byte per read and at 24 bytes per read.
        for (size_t split : {size_t{1}, size_t{24}}) {
            RecordingProgress progress(c.startPos);
            StreamProgress mapping;
            int end = Feed(c.stream, split, mapping, progress);
            EXPECT_EQ(end > 0, c.ends);
            EXPECT_EQ(progress.history, c.positions);
        }
    }
}

TEST(CameraReplyStreamTest, EndlessHeaderBlockStaysWithinTheAreaAndTheNextPartIsStillRead) {
    // A part whose header block never ends, then a good part: the area never outgrows its
    // 1,027 bytes and the stream is read on.
    std::string stream = "--quorboundary\r\n";
    // Each filler line is 10 + 20 + 2 = 32 bytes, so the header block grows to 12,800 bytes before
    // its blank line ends it.
    for (int i = 0; i < 400; ++i) stream += "X-Filler: " + std::string(20, 'a') + "\r\n";
    stream += "\r\n" + Part("(0) Total: 2") + Part("(2) done") + "--quorboundary--";
    RecordingProgress progress(1000);
    StreamProgress mapping;
    size_t largest = 0;
    // Reads use kReplyReadSize, the size the client reads with. The bound applies even right after
    // a read, before the parser trims the area.
    EXPECT_GT(Feed(stream, kReplyReadSize, mapping, progress, &largest), 0);
    EXPECT_LE(largest, kReplyAreaSize - 1);
    ASSERT_FALSE(progress.history.empty());
    // With a total of 2 and step 2, the last position is base + 2 * ((9400 - base) / 2), which is
    // 9400 for a base of 1000.
    EXPECT_EQ(progress.history.back(), 1000 + 2 * ((9400 - 1000) / 2));
}

TEST(CameraReplyStreamTest, HostileStreamsStayBoundedAndOnTheScale) {
    // Random bytes laced with the stream's own markers, in random reads: the area never
    // outgrows its size and the position never leaves 0..10000.
    const std::vector<std::string> pieces = {
        "--quorboundary", "\r\n\r\n", "(",  ")",  "(0) T: ", "-1",
        "99999999999",    "\r\n",     ": ", "--", "x"};
    // A fixed-seed linear congruential generator, so every run builds the same 200 streams and a
    // failure repeats. The shift drops the low bits, whose period is short under a power-of-two
    // modulus.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int round = 0; round < 200; ++round) {
        std::string stream;
        while (stream.size() < 4000) {
            if (next() % 3 == 0) {
                stream += static_cast<char>(next());
            } else {
                stream += pieces[next() % pieces.size()];
            }
        }
        RecordingProgress progress(static_cast<int>(next() % 10001));
        StreamProgress mapping;
        std::string area;
        for (size_t pos = 0; pos < stream.size();) {
            size_t n = 1 + next() % kReplyReadSize;
            area += stream.substr(pos, n);
            pos += n;
            // Before parsing, the area may exceed the bound by at most one read. After parsing it
            // must be back within kReplyAreaSize - 1.
            ASSERT_LE(area.size(), kReplyAreaSize - 1 + kReplyReadSize);
            if (ParseReplyStreamArea(area, mapping, progress) == 0) break;
            ASSERT_LE(area.size(), kReplyAreaSize - 1);
        }
        for (int p : progress.history) {
            ASSERT_GE(p, 0);
            ASSERT_LE(p, 10000);
        }
    }
}

TEST(CameraReplyParsingTest, AdministratorCheck) {
    const std::string creds = "YWRtaW46cXVvcg==";
    struct Case {
        std::string reply;
        AdminCheck expected;
        TransferOutcome outcome = TransferOutcome::Ok;
    };
    // The value matches whether or not the camera URL-encodes it, but only as a whole: a trailing
    // character or an empty value counts as another administrator. A demand for authentication is
    // recognised only from the exchange's outcome. The same words in a normally read body, or a
    // status outcome, give kMissing, as does a reply with no Administrator item.
    const std::vector<Case> cases = {
        {"Administrator=YWRtaW46cXVvcg%3D%3D", AdminCheck::kAdministrator},
        {"User=x&Administrator=YWRtaW46cXVvcg%3D%3D&Level=4", AdminCheck::kAdministrator},
        {"Administrator=YWRtaW46cXVvcg==", AdminCheck::kAdministrator},
        {"401 Unauthorized", AdminCheck::kUnauthorized, TransferOutcome::Unauthorized},
        // The demand is told by the exchange, not by words in a reply that was read.
        {"<h1>401 Unauthorized</h1>", AdminCheck::kMissing},
        {"401 Unauthorized", AdminCheck::kMissing, TransferOutcome::HttpStatus},
        {"", AdminCheck::kMissing},
        {"User=YWRtaW46cXVvcg%3D%3D", AdminCheck::kMissing},
        {"Administrator=b3RoZXI6b3RoZXI%3D", AdminCheck::kNotAdministrator},
        {"Administrator=YWRtaW46cXVvcg%3D%3DX", AdminCheck::kNotAdministrator},
        {"Administrator=", AdminCheck::kNotAdministrator},
    };
    for (const Case& c : cases) {
        // The result field is derived from the outcome, so each case sets only the outcome and the
        // body.
        const FormReply reply{c.outcome, FormResultOf(c.outcome), c.reply};
        EXPECT_EQ(CheckAdministratorReply(reply, creds), c.expected) << c.reply;
    }
}

TEST(CameraReplyParsingTest, SystemReplyItems) {
    SystemReply r = ParseSystemReply(
        "ModelName=ZEB-QK420&SoftVersion=2.41&Serial=1234567&DocType=ZEB-QK420-A&PanTiltFunc=1");
    EXPECT_EQ(r.model, "ZEB-QK420");
    EXPECT_TRUE(r.hasSoftVersion);
    EXPECT_EQ(r.softVersion, "2.41");
    EXPECT_EQ(r.serial, "1234567");
    EXPECT_EQ(r.docType, "ZEB-QK420-A");
    EXPECT_TRUE(r.panTilt);

    // The last item runs to the end of the reply; the first occurrence of a key counts.
    r = ParseSystemReply("ModelName=ZEB-QK420&ModelName=other&SoftVersion=2.50");
    EXPECT_EQ(r.model, "ZEB-QK420");
    EXPECT_EQ(r.softVersion, "2.50");
    EXPECT_FALSE(r.panTilt);

    // Matching is exact and case-sensitive, so a name that only begins with an allowed model is
    // refused.
    const std::vector<std::string> allowed = {"ZEB-QK420", ""};
    EXPECT_TRUE(ModelAllowed("ZEB-QK420", allowed));
    EXPECT_FALSE(ModelAllowed("ZEB-QK4200", allowed));
    EXPECT_FALSE(ModelAllowed("zeb-qk420", allowed));
    EXPECT_TRUE(ModelAllowed("", allowed));

    EXPECT_EQ(MacAddressFromReply("IpAddress=1&MacAddress=08:00:46:00:00:01"), "08-00-46-00-00-01");
}

TEST(CameraReplyParsingTest, MultipartFrameAndHeaderLines) {
    // The boundary is a run of dashes, then "7d", then the number passed in. The head begins with
    // CRLF, and the tail closes the boundary with "--".
    MultipartFrame f = BuildMultipartFrame(1765540000, false);
    EXPECT_EQ(f.boundary, "---------------------------7d1765540000");
    EXPECT_EQ(f.head,
              "\r\n---------------------------7d1765540000\r\nContent-Disposition: form-data; "
              "name=\"setting_file\"; filename=\"upgrade.bin\"\r\nContent-Type: "
              "application/octet-stream\r\n\r\n");
    EXPECT_EQ(f.tail, "\r\n---------------------------7d1765540000--\r\n\r\n");
    MultipartFrame r = BuildMultipartFrame(7, true);
    EXPECT_NE(r.head.find("name=\"Restore\"; filename=\"temp.cfg\""), std::string::npos);

    std::vector<std::string> lines =
        UploadHeaderLines(f.boundary, 9216300, BasicCredentials::FromToken("abc="));
    // Seven lines in a fixed order, each ending in CRLF. Content-Length is the number passed in,
    // and the Authorization line carries the credentials' token.
    std::vector<std::string> expected = {
        "Content-Type: multipart/form-data; boundary=---------------------------7d1765540000\r\n",
        "Accept-Encoding: gzip, deflate\r\n",
        "Connection: Keep-Alive\r\n",
        "Proxy-Connection: Keep-Alive\r\n",
        "Cache-Control: no-cache\r\n",
        "Content-Length: 9216300\r\n",
        "Authorization: Basic abc=\r\n",
    };
    EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace quor
