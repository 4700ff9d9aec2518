/*
 * Checks the discovery reply parser, from single fields up to the table of cameras. Items are
 * built as key, value and a 0xFF end byte, and a full reply frames eight of them between a 0x02
 * and a 0x03 byte. The single-field helpers are tested on their own. The fixture then feeds whole
 * datagrams through HandleDatagram into a DiscoveryState that accepts one model, and reads the
 * results back through RecordCount and Snapshot. A final randomized run checks that arbitrary
 * bytes still leave the table well formed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "discovery/DiscoveryClient.h"
#include "discovery/DiscoveryReply.h"
#include "discovery/DiscoveryState.h"

namespace quor {
namespace {

const std::string kEnd = "\xFF";

// Builds one item. The key text already includes its colon, and the value is closed by the 0xFF
// byte in kEnd.
std::string Item(const std::string& key, const std::string& value) { return key + value + kEnd; }

// Builds a complete reply with every item the parser reads. Only the MAC, the address and the
// model vary, so tests can make distinct cameras or models that are not accepted; the serial, DHCP
// off, DNSAUTO on, port 8080 and the version stay fixed.
std::string Reply(const std::string& mac, const std::string& ip = "192.168.0.10",
                  const std::string& model = "ZEB-QK420") {
    return "\x02" + Item("MODEL:", model) + Item("SERIAL:", "S1234") + Item("MAC:", mac) +
           Item("DHCP:", "OFF") + Item("DNSAUTO:", "ON") + Item("IPADR:", ip) +
           Item("WEBPORT:", "8080") + Item("SOFTVERSION:", "1.10") + "\x03";
}

// One ExtractField case. The width is the buffer size and includes the terminating zero, so at
// most width - 1 value bytes fit.
struct FieldCase {
    const char* name;
    std::string datagram;
    std::string key;
    size_t width;
    std::string expected;
};

TEST(DiscoveryReplyTest, ExtractFieldIsBoundedByWidthAndDatagram) {
    // Width 12 keeps 11 characters: of the 16-character serial, only 0123456789A remains. Without
    // a 0xFF the value runs to the end of the datagram. A missing key, or a key with nothing after
    // it, gives an empty field. Of two MAC items, the first is taken.
    const FieldCase cases[] = {
        {"plain", Item("MODEL:", "ZEB-QK420"), "MODEL:", 32, "ZEB-QK420"},
        {"cut to width - 1", Item("SERIAL:", "0123456789ABCDEF"), "SERIAL:", 12, "0123456789A"},
        {"no 0xFF runs to the end", "xxSERIAL:ABC", "SERIAL:", 12, "ABC"},
        {"no 0xFF and too long", "MAC:" + std::string(100, 'M'), "MAC:", 18, std::string(17, 'M')},
        {"missing key", Item("MODEL:", "X"), "MAC:", 18, ""},
        {"empty value", Item("MAC:", "") + Item("X:", "Y"), "MAC:", 18, ""},
        {"first occurrence wins", Item("MAC:", "A") + Item("MAC:", "B"), "MAC:", 18, "A"},
        {"key at the very end", "junkMAC:", "MAC:", 18, ""},
        {"other bytes around items", "\x01\x02" + Item("IPADR:", "1.2.3.4") + "\x7F", "IPADR:", 16,
         "1.2.3.4"},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A canary after the field shows that nothing is written past its width.
        char buffer[64];
        std::memset(buffer, 0xAA, sizeof buffer);
        ExtractField(c.datagram, c.key, buffer, c.width);
        EXPECT_EQ(std::string(buffer), c.expected);
        // Every byte from the end of the value up to width must be zero, so the field is
        // zero-filled and not just terminated. For example, the 9-character model with width 32
        // leaves bytes 9 to 31 at zero.
        for (size_t i = c.expected.size(); i < c.width; ++i) EXPECT_EQ(buffer[i], '\0') << i;
        for (size_t i = c.width; i < sizeof buffer; ++i) {
            EXPECT_EQ(static_cast<unsigned char>(buffer[i]), 0xAA) << i;
        }
    }
}

TEST(DiscoveryReplyTest, FlagIsOnlyTheWholeValueOn) {
    // Only the exact, case-sensitive value ON counts, so on and ON1 are false. An absent item
    // reads as false, not as an error.
    const std::pair<std::string, bool> cases[] = {
        {Item("DHCP:", "ON"), true},
        {Item("DHCP:", "on"), false},
        {Item("DHCP:", "OFF"), false},
        {Item("DHCP:", "ON1"), false},
        {Item("DHCP:", ""), false},
        {Item("DNSAUTO:", "ON"), false},  // item missing
        {"DHCP:ON", true},                // no 0xFF: the value ends with the datagram
    };
    for (const auto& [datagram, expected] : cases) {
        EXPECT_EQ(ExtractFlag(datagram, "DHCP:"), expected) << datagram;
    }
}

TEST(DiscoveryReplyTest, AddressOctetsKeepTheLowEightBits) {
    struct Case {
        const char* text;
        uint8_t octets[4];
    };
    // Each octet is a number cut to its low eight bits: 300 becomes 300 - 256 = 44, and -1 becomes
    // 255. 10^15 - 1 also gives 255, because 10^15 is a multiple of 256. Parsing stops at the
    // first part that is not a number, and the octets after it are set to zero.
    const Case cases[] = {
        {"192.168.0.10", {192, 168, 0, 10}},
        {"300.1.1.1", {44, 1, 1, 1}},
        {"10.1", {10, 1, 0, 0}},
        {"10.x.3.4", {10, 0, 0, 0}},
        {"abc", {0, 0, 0, 0}},
        {"", {0, 0, 0, 0}},
        {"-1.2.3.4", {255, 2, 3, 4}},
        {"999999999999999", {255, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Starting from 9 shows that the call writes all four octets, even when the text supplies
        // fewer.
        uint8_t octets[4] = {9, 9, 9, 9};
        ParseIpv4Octets(c.text, octets);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(octets[i], c.octets[i]) << c.text << " octet " << i;
    }
}

// Empty means the camera's default port; anything that is not a port from 1 to 65535 is no
// usable port at all.
TEST(DiscoveryReplyTest, WebPortDefaultsTo80OnlyWhenEmpty) {
    // A leading space or a trailing letter makes the whole text invalid and gives 0. So do 0 and
    // 65536, which lie just outside the range.
    const std::pair<const char*, int> cases[] = {
        {"", 80}, {"8080", 8080}, {"65535", 65535}, {"abc", 0},
        {"0", 0}, {"65536", 0},   {"-5", 0},        {" 81x", 0},
    };
    for (const auto& [text, port] : cases) EXPECT_EQ(ParseWebPort(text), port) << text;
}

class DiscoveryParseTest : public ::testing::Test {
  protected:
    // Every parse test starts with one accepted model; tests that need other models replace the
    // list.
    DiscoveryParseTest() { state_.SetAcceptedModels({"ZEB-QK420"}); }

    ReplyOutcome Handle(const std::string& datagram) {
        // Passing the pointer and the length lets datagrams with zero bytes inside reach the
        // parser whole.
        return HandleDatagram(state_, datagram.data(), datagram.size());
    }

    DiscoveryState state_;
};

TEST_F(DiscoveryParseTest, ReplyFillsEveryFieldOfANewRecord) {
    // A first reply from an unknown MAC adds a record. Each item lands in its own field: the
    // address is split into octets, and DHCP OFF and DNSAUTO ON are stored as 0 and 1.
    EXPECT_EQ(Handle(Reply("00:11:22:33:44:55")), ReplyOutcome::Added);
    ASSERT_EQ(state_.RecordCount(), 1);
    const DiscoveredCamera camera = state_.Snapshot().at(0);
    EXPECT_STREQ(camera.model, "ZEB-QK420");
    EXPECT_STREQ(camera.serial, "S1234");
    EXPECT_STREQ(camera.macAddress, "00:11:22:33:44:55");
    EXPECT_STREQ(camera.softVersion, "1.10");
    EXPECT_EQ(camera.ipAddress[0], 192);
    EXPECT_EQ(camera.ipAddress[1], 168);
    EXPECT_EQ(camera.ipAddress[2], 0);
    EXPECT_EQ(camera.ipAddress[3], 10);
    EXPECT_EQ(camera.dhcp, 0);
    EXPECT_EQ(camera.dnsAuto, 1);
    EXPECT_EQ(camera.webPort, 8080);
}

TEST_F(DiscoveryParseTest, MissingItemsReadAsDefaults) {
    // Only the model and the MAC are needed for a record; a reply without the other items is still
    // Added.
    EXPECT_EQ(Handle(Item("MODEL:", "ZEB-QK420") + Item("MAC:", "M1")), ReplyOutcome::Added);
    const DiscoveredCamera camera = state_.Snapshot().at(0);
    // An absent WEBPORT item is treated as an empty value, which gives the default 80.
    EXPECT_EQ(camera.webPort, 80);
    EXPECT_EQ(camera.dhcp, 0);
    EXPECT_EQ(camera.dnsAuto, 0);
    EXPECT_STREQ(camera.serial, "");
    EXPECT_EQ(camera.ipAddress[0], 0);
}

TEST_F(DiscoveryParseTest, RepliesThatAreNotRecorded) {
    // The model must match exactly, case and length included. A datagram without a MODEL item is
    // ignored. So is one whose items come only after a zero byte, and one without a nonempty MAC.
    // None of them touches the table.
    const std::pair<const char*, std::string> cases[] = {
        {"other model", Reply("M1", "1.1.1.1", "ZEB-QK421")},
        {"model in other case", Reply("M1", "1.1.1.1", "zeb-qk420")},
        {"model with a suffix", Reply("M1", "1.1.1.1", "ZEB-QK420X")},
        {"not a reply", "ACK:" + Item("MAC:", "M1")},
        {"MODEL: after a zero byte", std::string("x\0", 2) + Reply("M1")},
        {"empty MAC", Reply("")},
        {"no MAC item", Item("MODEL:", "ZEB-QK420") + Item("IPADR:", "1.2.3.4")},
    };
    for (const auto& [name, datagram] : cases) {
        EXPECT_EQ(Handle(datagram), ReplyOutcome::Ignored) << name;
    }
    EXPECT_EQ(state_.RecordCount(), 0);
    EXPECT_TRUE(state_.Snapshot().empty());
}

TEST_F(DiscoveryParseTest, LongModelIsComparedOnItsFirst31Characters) {
    // The model field holds 31 characters and a zero. The 35-character name in the reply is cut to
    // 31 characters before the comparison, so it matches the accepted 31-character name.
    const std::string name31(31, 'Q');
    state_.SetAcceptedModels({name31});
    EXPECT_EQ(Handle(Reply("M1", "1.1.1.1", name31 + "TAIL")), ReplyOutcome::Added);
    EXPECT_STREQ(state_.Snapshot().at(0).model, name31.c_str());
}

TEST_F(DiscoveryParseTest, AcceptedModelListEndsAtTenNamesOrAnEmptyName) {
    std::vector<std::string> models;
    // With eleven names, M0 to M10, only the first ten are kept: M9 is accepted and M10 is not. In
    // the second list the empty name ends the list, so B after it is dropped, and the empty name
    // itself never matches.
    for (int i = 0; i < 11; ++i) models.push_back("M" + std::to_string(i));
    state_.SetAcceptedModels(models);
    EXPECT_TRUE(state_.IsAcceptedModel("M9"));
    EXPECT_FALSE(state_.IsAcceptedModel("M10"));
    state_.SetAcceptedModels({"A", "", "B"});
    EXPECT_TRUE(state_.IsAcceptedModel("A"));
    EXPECT_FALSE(state_.IsAcceptedModel("B"));
    EXPECT_FALSE(state_.IsAcceptedModel(""));
}

TEST_F(DiscoveryParseTest, SecondReplyFromAKnownMacUpdatesInPlace) {
    Handle(Reply("AA"));
    Handle(Reply("BB"));
    EXPECT_EQ(Handle(Reply("AA", "10.0.0.7")), ReplyOutcome::Updated);
    ASSERT_EQ(state_.RecordCount(), 2);
    const auto table = state_.Snapshot();
    EXPECT_STREQ(table[0].macAddress, "AA");
    EXPECT_EQ(table[0].ipAddress[0], 10);
    EXPECT_EQ(table[0].ipAddress[3], 7);
    EXPECT_EQ(table[1].ipAddress[0], 192);
}

TEST_F(DiscoveryParseTest, MacIsComparedExactly) {
    Handle(Reply("aa:bb"));
    // MACs are compared byte for byte, so the same MAC in a different case counts as another
    // camera.
    EXPECT_EQ(Handle(Reply("AA:BB")), ReplyOutcome::Added);
    EXPECT_EQ(state_.RecordCount(), 2);
}

TEST_F(DiscoveryParseTest, NewCameraIsDroppedWhenTheTableIsFull) {
    // Fills the table with MAC0 up to one below kMaxDetected. The later update of MAC255 at index
    // 255 needs kMaxDetected to be above 255.
    for (int i = 0; i < DiscoveryState::kMaxDetected; ++i) {
        ASSERT_EQ(Handle(Reply("MAC" + std::to_string(i))), ReplyOutcome::Added) << i;
    }
    // When the table is full, a new MAC is reported as TableFull and not stored, but a MAC already
    // listed still gets updated.
    EXPECT_EQ(Handle(Reply("ONE-TOO-MANY")), ReplyOutcome::TableFull);
    EXPECT_EQ(state_.RecordCount(), DiscoveryState::kMaxDetected);
    // Cameras already listed still get their updates.
    EXPECT_EQ(Handle(Reply("MAC255", "10.9.9.9")), ReplyOutcome::Updated);
    const auto table = state_.Snapshot();
    ASSERT_EQ(table.size(), size_t(DiscoveryState::kMaxDetected));
    EXPECT_EQ(table[255].ipAddress[0], 10);
}

TEST_F(DiscoveryParseTest, DatagramLongerThanTheReceiveBufferIsDropped) {
    std::string reply = Reply("BIG");
    // A reply padded with spaces to exactly kReceiveBufferSize is still parsed. One byte more is
    // refused whole as Oversized, so the count of 1 holds only BIG.
    reply.resize(kReceiveBufferSize, ' ');
    std::string oversized = Reply("HUGE");
    oversized.resize(kReceiveBufferSize + 1, ' ');
    EXPECT_EQ(Handle(oversized), ReplyOutcome::Oversized);
    EXPECT_EQ(Handle(reply), ReplyOutcome::Added);
    EXPECT_EQ(state_.RecordCount(), 1);
}

// Replies are hostile input: random mixtures of keys, values, 0xFF, zero bytes and noise must
// leave every record with its texts terminated inside their fields and the count in range.
TEST_F(DiscoveryParseTest, RandomDatagramsKeepTheTableWellFormed) {
    // These are the fragments the parser searches for, plus 0xFF, a zero byte, an address out of
    // range and lone separators.
    const std::string pieces[] = {"MODEL:",
                                  "ZEB-QK420",
                                  "MAC:",
                                  "SERIAL:",
                                  "IPADR:",
                                  "WEBPORT:",
                                  "SOFTVERSION:",
                                  "DHCP:",
                                  "ON",
                                  "\xFF",
                                  std::string(1, '\0'),
                                  "999.999.999.999",
                                  "-",
                                  "."};
    // The fixed seed makes every run feed the same 20000 datagrams, so a failure repeats.
    std::mt19937 random(20261212);
    for (int round = 0; round < 20000; ++round) {
        std::string datagram;
        // Each datagram has 0 to 23 pieces. About a third of them are runs of 1 to 40 copies of
        // one random byte; the rest are fragments.
        const int count = static_cast<int>(random() % 24);
        for (int i = 0; i < count; ++i) {
            if (random() % 3 == 0) {
                datagram.append(1 + random() % 40, static_cast<char>(random() % 256));
            } else {
                datagram += pieces[random() % std::size(pieces)];
            }
        }
        HandleDatagram(state_, datagram.data(), datagram.size());
    }
    ASSERT_LE(state_.RecordCount(), DiscoveryState::kMaxDetected);
    // At least one record must exist, so the checks below actually run on something.
    EXPECT_GT(state_.RecordCount(), 0);  // the mixture did reach the table
    for (const DiscoveredCamera& camera : state_.Snapshot()) {
        // Each text field must hold a zero within its own size, so reading it as a string never
        // runs past the field.
        EXPECT_NE(std::memchr(camera.model, '\0', sizeof camera.model), nullptr);
        EXPECT_NE(std::memchr(camera.serial, '\0', sizeof camera.serial), nullptr);
        EXPECT_NE(std::memchr(camera.softVersion, '\0', sizeof camera.softVersion), nullptr);
        EXPECT_NE(std::memchr(camera.macAddress, '\0', sizeof camera.macAddress), nullptr);
        // Records exist only for a nonempty MAC and the accepted model, whatever bytes came in.
        EXPECT_NE(camera.macAddress[0], '\0');
        EXPECT_STREQ(camera.model, "ZEB-QK420");
    }
}

}  // namespace
}  // namespace quor
