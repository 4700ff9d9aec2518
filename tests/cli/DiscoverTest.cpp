// Discovery without a window: the real executable's --discover inside the private network
// namespace, where its broadcast reaches a fake camera responder on UDP port 2380. What a
// script reads: the table, a camera list that the batch reads back, one JSON object a line.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "BuildPaths.h"
#include "ChildProcess.h"
#include "FakeUdpResponder.h"
#include "JsonSchema.h"
#include "MiniJson.h"
#include "TwoPortNetwork.h"
#include "discovery/DiscoveryClient.h"
#include "lists/CameraListReader.h"

namespace quor {
namespace {

using test::ProcessResult;

// The scaled discovery: replies are taken for 10 s x 0.02 = 200 ms, plenty on loopback.
constexpr const char* kScaleText = "0.02";
// Every camera of this test has a MAC beginning so; other tests' responders may answer too.
const std::string kOurs = "08:00:46:60:";

std::string Item(const std::string& key, const std::string& value) { return key + value + "\xFF"; }

std::string Reply(const std::string& mac, const std::string& ip, const std::string& model,
                  const std::string& serial, bool dhcp, int port, const std::string& version) {
    return "\x02" + Item("MODEL:", model) + Item("SERIAL:", serial) + Item("MAC:", mac) +
           Item("DHCP:", dhcp ? "ON" : "OFF") + Item("IPADR:", ip) +
           Item("WEBPORT:", std::to_string(port)) + Item("SOFTVERSION:", version) + "\x03";
}

ProcessResult Discover(std::vector<std::string> more) {
    test::ProcessOptions options;
    options.environment = {{"DISPLAY", std::nullopt},
                           {"WAYLAND_DISPLAY", std::nullopt},
                           {"QT_QPA_PLATFORM", std::nullopt},
                           {"QUOR_TIME_SCALE", kScaleText}};
    options.timeoutMs = 60000;
    more.insert(more.begin(), {test::build::kUpgradeExecutable, "--discover"});
    ProcessResult r = test::RunProcess(more, options);
    // The notice of the scaled clock comes first; the tests read what follows.
    r.err.erase(0, r.err.find('\n') + 1);
    return r;
}

// The lines of `text` that hold `part`.
std::vector<std::string> LinesWith(const std::string& text, const std::string& part) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.find(part) != std::string::npos) lines.push_back(line);
    }
    return lines;
}

TEST(DiscoverTest, TheCamerasOfTheSegmentAsATableACameraListAndJson) {
    if (const char* netns = std::getenv("NETNS_RUN"); netns == nullptr || std::string(netns) != "1")
        GTEST_SKIP() << "the discovery broadcast is sent only inside the private namespace";
    test::FakeUdpResponder cameras("0.0.0.0", kDiscoveryPort);
    ASSERT_TRUE(cameras.Start());

    // Nobody answers: the run still succeeds, says so, and the table is its header alone.
    const ProcessResult none = Discover({});
    ASSERT_FALSE(none.timedOut);
    EXPECT_EQ(none.exitCode, 0) << none.err;
    EXPECT_TRUE(cameras.EnquiryCount() >= 2) << "the enquiry goes out twice";
    EXPECT_NE(none.err.find("no camera answered the discovery enquiry"), std::string::npos)
        << none.err;
    EXPECT_EQ(none.out.substr(0, none.out.find('\n')),
              "MAC  Address  Port  DHCP  Model  Serial  Version")
        << none.out;

    cameras.SetReplies({
        Reply(kOurs + "00:02", "127.0.60.2", "ZEB-QK420", "1002", false, 80, "1.10"),
        // A camera that takes its address from DHCP and serves HTTP on another port.
        Reply(kOurs + "00:03", "127.0.60.3", "ZEB-QK420", "1003", true, 8080, "1.11"),
        // Another model is not one of ours; a port that no list can hold.
        Reply(kOurs + "00:04", "127.0.60.4", "ZEB-QK4200", "1004", false, 80, "1.10"),
        Reply(kOurs + "00:05", "127.0.60.5", "ZEB-QK420", "1005", false, 81, "1.10"),
        // A serial that tries to drive the terminal.
        Reply(kOurs + "00:06", "127.0.60.6", "ZEB-QK420", "S\x1b[2J", false, 80, "unknown"),
    });

    const ProcessResult table = Discover({"--format", "table"});
    EXPECT_EQ(table.exitCode, 0) << table.err;
    EXPECT_EQ(LinesWith(table.out, "MAC "),
              std::vector<std::string>{
                  "MAC                Address     Port  DHCP  Model      Serial  Version"})
        << table.out;
    EXPECT_EQ(LinesWith(table.out, kOurs),
              (std::vector<std::string>{
                  "08:00:46:60:00:02  127.0.60.2  80    off   ZEB-QK420  1002    1.10",
                  "08:00:46:60:00:03  127.0.60.3  8080  on    ZEB-QK420  1003    1.11",
                  "08:00:46:60:00:05  127.0.60.5  81    off   ZEB-QK420  1005    1.10",
                  "08:00:46:60:00:06  127.0.60.6  80    off   ZEB-QK420  S?[2J   unknown"}))
        << table.out;

    // The list is what the batch and the list import read, here read back by that reader.
    const ProcessResult list = Discover({"--format", "list"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    const CameraListResult read = ReadCameraList(list.out);
    ASSERT_TRUE(read.ok()) << list.out;
    std::vector<std::string> named;
    for (const CameraListEntry& e : read.entries) {
        const std::string address = AddressText(e.address, e.webPort);
        if (address.rfind("127.0.60.", 0) == 0) named.push_back(address);
    }
    EXPECT_EQ(named, (std::vector<std::string>{"127.0.60.2", "127.0.60.3:8080", "127.0.60.6"}));
    EXPECT_TRUE(read.sharedAddresses.empty());
    EXPECT_NE(list.err.find("the camera 08:00:46:60:00:05 at 127.0.60.5 gives port 81, which a "
                            "camera list cannot hold; it is left out of the list"),
              std::string::npos)
        << list.err;

    const ProcessResult json = Discover({"--format", "json"});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    const std::vector<std::string> objects = LinesWith(json.out, kOurs);
    ASSERT_EQ(objects.size(), 4u) << json.out;
    for (const std::string& line : LinesWith(json.out, "{")) {
        std::string error;
        EXPECT_TRUE(test::ParseJson(line, &error)) << error << ": " << line;
    }
    // Every line holds to the written format.
    EXPECT_EQ(test::SchemaProblems("discovery.schema.json", LinesWith(json.out, "{")), "");
    const auto dhcp = test::ParseJson(objects[1]);
    ASSERT_TRUE(dhcp);
    EXPECT_EQ((*dhcp)["mac"].text, kOurs + "00:03");
    EXPECT_EQ((*dhcp)["address"].text, "127.0.60.3");
    EXPECT_EQ((*dhcp)["port"].number, 8080);
    EXPECT_TRUE((*dhcp)["dhcp"].boolean);
    EXPECT_EQ((*dhcp)["model"].text, "ZEB-QK420");
    EXPECT_EQ((*dhcp)["serial"].text, "1003");
    EXPECT_EQ((*dhcp)["version"].text, "1.11");
    EXPECT_EQ((*dhcp)["format_version"].number, 1);
    EXPECT_EQ((*test::ParseJson(objects[3]))["serial"].text, "S?[2J");
}

// On a laptop whose default route is the office port, the camera behind the other port is
// found; --interface asks on one port alone, and a port that is not there is refused before
// anything is sent.
TEST(DiscoverTest, EveryPortIsAskedAndInterfaceNamesOne) {
    test::TwoPortNetwork network;
    if (!network.Failure().empty()) GTEST_SKIP() << network.Failure();
    const std::string address = test::TwoPortNetwork::kCameraSide;
    std::unique_ptr<test::FakeUdpResponder> camera;
    bool listening = false;
    network.InCameraNetwork([&] {
        camera = std::make_unique<test::FakeUdpResponder>("0.0.0.0", kDiscoveryPort);
        camera->SetReplies({Reply(kOurs + "00:62", address, "ZEB-QK420", "62", false, 80, "1.10")});
        listening = camera->Start();
    });
    ASSERT_TRUE(listening);

    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{}, address + "\n"},
        {{"--interface", test::TwoPortNetwork::kCameraPort}, address + "\n"},
        {{"--interface=" + std::string(test::TwoPortNetwork::kOfficePort)}, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--format", "list"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProcessResult r = Discover(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, c.out) << (c.args.empty() ? "every port" : c.args.back());
    }

    const int heard = camera->EnquiryCount();
    const ProcessResult missing = Discover({"--interface", "eth9"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err,
              "quor-upgrade: --interface: no interface 'eth9' is up with an IPv4 address (those "
              "that are: cams0, lo, office0)\n");
    EXPECT_EQ(camera->EnquiryCount(), heard);
    camera.reset();
}

TEST(DiscoverTest, ARefusedFormatOrAMixWithTheBatchExitsWithTwoAndSendsNothing) {
    const struct {
        std::vector<std::string> args;
        const char* why;
    } cases[] = {
        {{"--format", "xml"}, "--format takes table, list or json, not 'xml'"},
        {{"--batch", "list.txt"}, "--discover and --batch do not go together"},
        {{"--retain"}, "--retain is only for --batch"},
        {{"--interface", ""}, "--interface needs a value"},
    };
    for (const auto& c : cases) {
        const ProcessResult r = Discover(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.why;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind(std::string("quor-upgrade: ") + c.why + "\n", 0), 0u) << r.err;
    }
}

}  // namespace
}  // namespace quor
