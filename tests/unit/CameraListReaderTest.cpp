// Reading camera list texts (files and the clipboard): what is accepted, what each fault
// reports, and texts that end or grow in awkward places.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "RecordingWindowHost.h"
#include "lists/CameraListReader.h"
#include "resources/MessageIds.h"

using namespace quor;

namespace {

// One row of the reader tables: the text, the message id it should give, the faulty line as quoted
// in the message, and the entries it should yield, each written as a.b.c.d:port.
struct Case {
    const char* name;
    std::string text;
    int messageId;  // 0: read
    std::string errorLine;
    std::vector<std::string> entries;  // "a.b.c.d:port"
};

// Passing 80 makes AddressText give the bare address, and the port is then appended, so every
// entry reads a.b.c.d:port, 80 included.
std::string Describe(const CameraListEntry& e) {
    return AddressText(e.address, 80) + ":" + std::to_string(e.webPort);
}

TEST(CameraListReaderTest, Table) {
    using namespace std::string_literals;
    const std::vector<Case> cases = {
        {"empty text", "", 0, "", {}},
        {"one address, port 80", "192.168.0.10", 0, "", {"192.168.0.10:80"}},
        {"colon",
         "192.168.0.11:8080\n10.0.0.5:1024\n",
         0,
         "",
         {"192.168.0.11:8080", "10.0.0.5:1024"}},
        {"comma and CRLF",
         "10.0.0.5,1024\r\n10.0.0.6,80\r\n",
         0,
         "",
         {"10.0.0.5:1024", "10.0.0.6:80"}},
        {"tab", "10.0.0.7\t65535\n", 0, "", {"10.0.0.7:65535"}},
        {"separator without port", "10.0.0.8:\n", 0, "", {"10.0.0.8:80"}},
        {"blank lines are skipped", "\n\r\n10.0.0.9\n\n", 0, "", {"10.0.0.9:80"}},
        {"six port digits: the first five", "1.2.3.4:123456", 0, "", {"1.2.3.4:12345"}},
        {"lone CR at the end", "1.2.3.4\r", 0, "", {"1.2.3.4:80"}},
        // A CR ends its line and takes no byte of the next one along.
        {"CR-only line ends",
         "192.168.1.10\r192.168.1.11\r\r192.168.1.12:8080\r",
         0,
         "",
         {"192.168.1.10:80", "192.168.1.11:80", "192.168.1.12:8080"}},
        {"CR LF, lone LF and lone CR in one text",
         "1.2.3.4\r\n1.2.3.5\n1.2.3.6\r1.2.3.7\n\r1.2.3.8",
         0,
         "",
         {"1.2.3.4:80", "1.2.3.5:80", "1.2.3.6:80", "1.2.3.7:80", "1.2.3.8:80"}},
        {"CR-only lines are counted whole in a fault",
         "1.1.1.1\r\r2.2.2.2\r300.1.1.1\r",
         307,
         "Line003:>300.1.1.1",
         {}},
        {"UTF-8 byte-order mark",
         "\xEF\xBB\xBF"
         "10.0.0.1\r\n10.0.0.2",
         0,
         "",
         {"10.0.0.1:80", "10.0.0.2:80"}},
        {"a byte-order mark after the start is no list byte",
         "10.0.0.1\n\xEF\xBB\xBF"
         "10.0.0.2",
         306,
         "",
         {}},
        {"a zero byte ends the text", "1.2.3.4\n\0garbage"s, 0, "", {"1.2.3.4:80"}},
        {"mixed separators", "192.168.0.10:8080\n192.168.0.11,80\n", 305, "", {}},
        {"space", "192.168.0.10 \n", 306, "", {}},
        {"letter", "192.168.0.x\n", 306, "", {}},
        {"semicolon", "192.168.0.10;80\n", 306, "", {}},
        {"octet above 255, counted among non-empty lines",
         "\n1.1.1.1\n\n2.2.2.2\n192.168.0.300\n",
         307,
         "Line003:>192.168.0.300",
         {}},
        {"octet far beyond any integer",
         "1.1.1.99999999999999999999",
         307,
         "Line001:>1.1.1.99999999999999999999",
         {}},
        {"fewer than four numbers", "192.168.0\n", 307, "Line001:>192.168.0", {}},
        {"empty number", "1..2.3\n", 307, "Line001:>1..2.3", {}},
        {"a fifth number", "1.2.3.4.5\n", 307, "Line001:>1.2.3.4.5", {}},
        {"port 0", "1.2.3.4:0", 307, "Line001:>1.2.3.4:0", {}},
        {"port 1023", "1.2.3.4:1023", 307, "Line001:>1.2.3.4:1023", {}},
        {"port 65536", "1.2.3.4:65536", 307, "Line001:>1.2.3.4:65536", {}},
        {"port without digits", "1.2.3.4::", 307, "Line001:>1.2.3.4::", {}},
        {"port 1024 and 65535",
         "1.2.3.4:1024\n1.2.3.5:65535",
         0,
         "",
         {"1.2.3.4:1024", "1.2.3.5:65535"}},
        {"port 80 written out", "1.2.3.4:80", 0, "", {"1.2.3.4:80"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is checked on all three results; a faulty text yields no entries at all, not
        // even the ones read before the fault.
        const CameraListResult result = ReadCameraList(c.text);
        EXPECT_EQ(result.messageId, c.messageId);
        EXPECT_EQ(result.errorLine, c.errorLine);
        std::vector<std::string> got;
        for (const CameraListEntry& e : result.entries) got.push_back(Describe(e));
        EXPECT_EQ(got, c.entries);
    }
}

TEST(CameraListReaderTest, AtMost256EntriesAndLongLinesAreCut) {
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256) + "\r\n";
    // Line 257 would be invalid, but reading stops at 256 entries.
    text.insert(text.find("10.0.1.0"), "999.0.0.0\r\n");
    const CameraListResult full = ReadCameraList(text);
    ASSERT_TRUE(full.ok());
    ASSERT_EQ(full.entries.size(), 256u);
    EXPECT_EQ(Describe(full.entries[255]), "10.0.0.255:80");
    // The lines it did not read are counted all the same.
    EXPECT_EQ(full.lineCount, 301);
    EXPECT_TRUE(full.truncated());
    // Cut just before the inserted line, the text has exactly 256 lines, so it is full but not
    // truncated.
    const CameraListResult exact = ReadCameraList(text.substr(0, text.find("999.0.0.0")));
    EXPECT_EQ(exact.entries.size(), 256u);
    EXPECT_EQ(exact.lineCount, 256);
    EXPECT_FALSE(exact.truncated());

    // A line of 300 bytes is read from its first 256 and the next line starts after its end:
    // the cut line is the one reported, and nothing of its tail is taken for a new line.
    const std::string longLine = "1.2.3.4:1024" + std::string(288, '0');
    // The long line is 12 bytes of address and port followed by 288 zeros. Within its first 256
    // bytes the port digits are cut to five, so 1024 followed by zeros reads as 10240, a valid
    // port.
    const CameraListResult cut = ReadCameraList("5.6.7.8\n" + longLine + "\n9.9.9.9\n");
    EXPECT_TRUE(cut.ok());
    std::vector<std::string> got;
    for (const CameraListEntry& e : cut.entries) got.push_back(Describe(e));
    EXPECT_EQ(got, (std::vector<std::string>{"5.6.7.8:80", "1.2.3.4:10240", "9.9.9.9:80"}));

    // 9 bytes plus 300 zeros, with an octet of 400: the fault quotes only the first 256 bytes of
    // the line.
    const std::string badLong = "1.2.3.400" + std::string(300, '0');
    const CameraListResult bad = ReadCameraList(badLong);
    EXPECT_EQ(bad.messageId, 307);
    EXPECT_EQ(bad.errorLine, "Line001:>" + badLong.substr(0, 256));
}

// Besides its entries the reader reports how many camera lines the text holds and which lines
// name one camera twice (the same four octets; ports take no part).
TEST(CameraListReaderTest, ReportsItsLinesAndTheAddressesTheyShare) {
    using namespace std::string_literals;
    using Pairs = std::vector<std::pair<int, int>>;
    // lineCount counts camera lines only, and each shared pair gives the first camera line holding
    // the address and a later one, both numbered among camera lines.
    const struct {
        const char* name;
        std::string text;
        int lineCount;
        Pairs shared;  // {first line, later line}
    } cases[] = {
        {"empty text", "", 0, {}},
        {"a byte-order mark and blank lines are no camera lines",
         "\xEF\xBB\xBF\n\r\n1.2.3.4\r\r\n",
         1,
         {}},
        {"a zero byte ends the count",
         "1.2.3.4\n\0"
         "5.6.7.8\n"s,
         1,
         {}},
        {"one camera on other ports, and a second one",
         "1.2.3.4\n5.6.7.8:1024\n1.2.3.4:8080\n\n5.6.7.8\n1.2.3.4:80\n",
         5,
         {{1, 3}, {2, 4}, {1, 5}}},
        {"addresses that only look alike", "1.2.3.4\n1.2.3.40\n4.3.2.1\n01.2.3.4\n", 4, {{1, 4}}},
        {"a faulty list reports nothing", "1.2.3.4\n1.2.3.4\n1.2.3\n", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CameraListResult result = ReadCameraList(c.text);
        EXPECT_EQ(result.lineCount, c.lineCount);
        EXPECT_FALSE(result.truncated());
        Pairs shared;
        for (const SharedListLines& s : result.sharedAddresses)
            shared.push_back({s.firstLine, s.line});
        EXPECT_EQ(shared, c.shared);
    }
}

TEST(CameraListReaderTest, FilesAndClipboardTextsAreBounded) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("quor-list-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string small = (dir / "small.txt").string();
    const std::string large = (dir / "large.txt").string();
    std::ofstream(small, std::ios::binary) << "1.2.3.4\r\n";
    // One byte over kMaxListTextSize, so the file read below is refused.
    std::ofstream(large, std::ios::binary) << std::string(kMaxListTextSize + 1, '\n');

    std::string bytes;
    EXPECT_TRUE(LoadCameraListFile(small, bytes));
    EXPECT_EQ(bytes, "1.2.3.4\r\n");
    EXPECT_FALSE(LoadCameraListFile(large, bytes));
    // A missing file is refused as well.
    EXPECT_FALSE(LoadCameraListFile((dir / "missing.txt").string(), bytes));
    std::filesystem::remove_all(dir);

    EXPECT_TRUE(CameraListBytesFromText(u"1.2.3.4", bytes));
    EXPECT_EQ(bytes, "1.2.3.4");
    // Clipboard text is refused when empty, and also at kMaxListTextSize / 2 euro signs, only half
    // as many characters as the byte limit.
    EXPECT_FALSE(CameraListBytesFromText(u"", bytes));
    EXPECT_FALSE(CameraListBytesFromText(std::u16string(kMaxListTextSize / 2, u'\u20ac'), bytes));
    // Text that is not plain ASCII reaches the reader as bytes it refuses.
    ASSERT_TRUE(CameraListBytesFromText(u"1.2.3.4\u00a0", bytes));
    EXPECT_EQ(ReadCameraList(bytes).messageId, 306);
}

TEST(CameraListReaderTest, FaultsAreReportedWithTheirTexts) {
    test::RecordingWindowHost host;
    // Four texts are reported, but the last reads without fault and shows no box, hence three
    // boxes. A stray blank and mixed separators give the plain format message with an Information
    // icon; a bad octet adds the quoted line after CRLF and uses a Question icon.
    ReportCameraListFault(ReadCameraList("1.2.3.4 "), &host);
    ReportCameraListFault(ReadCameraList("1.2.3.4:80\n1.2.3.5,80"), &host);
    // Line002, since the two blank lines in front are not counted.
    ReportCameraListFault(ReadCameraList("\n\n1.2.3.4\n1.2.3.256"), &host);
    ReportCameraListFault(ReadCameraList("1.2.3.4"), &host);
    const auto boxes = host.Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, u"Invalid format.");
    EXPECT_EQ(boxes[0].buttons, BoxButtons::Ok);
    EXPECT_EQ(boxes[0].icon, BoxIcon::Information);
    EXPECT_EQ(boxes[1].text, u"Invalid format.");
    EXPECT_EQ(boxes[2].text, u"Invalid address or port number.\r\nLine002:>1.2.3.256");
    EXPECT_EQ(boxes[2].buttons, BoxButtons::Ok);
    EXPECT_EQ(boxes[2].icon, BoxIcon::Question);
    for (const auto& box : boxes) EXPECT_EQ(box.caption, u"Information");
}

}  // namespace

namespace {

// Lists for a batch without a window, as people write them: comments, blanks around entries
// and a header are taken, and each fault names its line in the text (every line counts) with
// the line made safe to print. The window's import keeps its rules (the tables above).
TEST(CameraListReaderTest, BatchListsAsPeopleWriteThem) {
    const std::vector<Case> cases = {
        {"comments, blanks and a header",
         "\xEF\xBB\xBF"
         "Address\r\n# hall\r\n  10.0.0.5  # door\r\n\t10.0.0.6:8080\t\r\n#10.0.0.7\r\n",
         0,
         "",
         {"10.0.0.5:80", "10.0.0.6:8080"}},
        {"a header with its port", "ADDRESS,PORT\n10.0.0.5,1024\n", 0, "", {"10.0.0.5:1024"}},
        {"the header only first",
         "10.0.0.5\naddress\n",
         msg::kListBadCharacter,
         "Line002:>address",
         {}},
        {"a blank inside an entry",
         "# list\n10.0.0.5\n10.0.0 .6\n",
         msg::kListBadCharacter,
         "Line003:>10.0.0 .6",
         {}},
        {"the line shown as safe text",
         "\n\n10.0.0.\x1b[2J\n",
         msg::kListBadCharacter,
         "Line003:>10.0.0.?[2J",
         {}},
        {"a second kind of separator",
         "10.0.0.5:80\n\n10.0.0.6,80 # gate\n",
         msg::kListMixedSeparators,
         "Line003:>10.0.0.6,80 # gate",
         {}},
        {"no valid address",
         "address\n\n10.0.0.300\n",
         msg::kListBadLine,
         "Line003:>10.0.0.300",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CameraListResult result = ReadBatchCameraList(c.text);
        EXPECT_EQ(result.messageId, c.messageId);
        EXPECT_EQ(result.errorLine, c.errorLine);
        std::vector<std::string> entries;
        for (const CameraListEntry& e : result.entries) entries.push_back(Describe(e));
        EXPECT_EQ(entries, c.entries);
    }
    // Shared addresses are named by their lines in the text.
    const CameraListResult shared =
        ReadBatchCameraList("# a\n10.0.0.5\n\n10.0.0.6\n10.0.0.5:8080\n");
    ASSERT_EQ(shared.sharedAddresses.size(), 1u);
    EXPECT_EQ(shared.sharedAddresses[0].firstLine, 2);
    EXPECT_EQ(shared.sharedAddresses[0].line, 5);
    EXPECT_EQ(shared.sharedAddresses[0].entry, 2);
}

}  // namespace
