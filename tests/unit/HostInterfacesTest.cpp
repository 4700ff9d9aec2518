#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/HostInterfaces.h"

namespace quor {
namespace {

// An interface as the system lists it: up and able to broadcast unless told otherwise.
HostInterface Interface(const std::string& name, unsigned index, uint32_t address, bool up = true,
                        bool broadcast = true, bool loopback = false) {
    return HostInterface{name, index, address, up, broadcast, loopback};
}

std::vector<std::string> Names(const std::vector<HostInterface>& chosen) {
    std::vector<std::string> names;
    for (const HostInterface& i : chosen) names.push_back(i.name);
    return names;
}

// Which interfaces the enquiry goes out on: the installer's laptop with an office port and a
// camera port, ports that cannot take it, loopback beside them or alone, and one asked for by
// name.
TEST(HostInterfacesTest, TheEnquiryGoesOutOnEveryPortThatCanBroadcast) {
    const HostInterface lo = Interface("lo", 1, 0x0100007f, true, false, true);
    const HostInterface office = Interface("eth0", 2, 0x0a00a8c0);
    const HostInterface cameras = Interface("eth1", 3, 0x0a0010ac);
    const HostInterface camerasSecond = Interface("eth1", 3, 0x0b0010ac);
    const HostInterface down = Interface("eth2", 4, 0x0a0000c0, false);
    const HostInterface pointToPoint = Interface("tun0", 5, 0x0a0808c0, true, false);
    const struct {
        const char* what;
        std::vector<HostInterface> all;
        std::string only;
        std::vector<std::string> chosen;
    } cases[] = {
        {"two ports, loopback left out", {lo, office, cameras}, "", {"eth0", "eth1"}},
        {"a port with two addresses is asked once",
         {office, cameras, camerasSecond},
         "",
         {"eth0", "eth1"}},
        {"a port that is down or cannot broadcast is not asked",
         {lo, down, pointToPoint, cameras},
         "",
         {"eth1"}},
        {"loopback when nothing else can", {lo, down, pointToPoint}, "", {"lo"}},
        {"loopback down as well: nothing",
         {Interface("lo", 1, 0x0100007f, false, false, true)},
         "",
         {}},
        {"no interface at all", {}, "", {}},
        {"one port by name", {lo, office, cameras}, "eth1", {"eth1"}},
        {"loopback by name", {lo, office}, "lo", {"lo"}},
        {"a name that is down", {lo, down}, "eth2", {}},
        {"a name that is not there", {lo, office}, "eth9", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Names(BroadcastInterfaces(c.all, c.only)), c.chosen) << c.what;
    }
    // The first address of a port is the one its enquiry comes from.
    EXPECT_EQ(BroadcastInterfaces({cameras, camerasSecond}).at(0).address, cameras.address);
}

// The private namespace's own interfaces, as the system lists them: loopback and the veth port
// "cam0" that holds the default route (its peer has no IPv4 address). The enquiry goes out on
// cam0 alone.
TEST(HostInterfacesTest, ThePrivateNamespacesInterfacesAreReadWithTheirFlags) {
    const char* isolated = std::getenv("NETNS_RUN");
    if (isolated == nullptr || std::string(isolated) != "1")
        GTEST_SKIP() << "the interfaces are known only inside netns-run";
    const std::vector<HostInterface> all = ListHostInterfaces();
    EXPECT_EQ(Names(all), (std::vector<std::string>{"lo", "cam0"}));
    for (const HostInterface& i : all) {
        EXPECT_TRUE(i.up) << i.name;
        EXPECT_EQ(i.loopback, i.name == "lo");
        EXPECT_EQ(i.broadcast, i.name == "cam0");
    }
    const std::vector<HostInterface> chosen = BroadcastInterfaces(all);
    ASSERT_EQ(Names(chosen), std::vector<std::string>{"cam0"});
    EXPECT_EQ(chosen[0].address, htonl(0x0ad50001));  // 10.213.0.1
}

}  // namespace
}  // namespace quor
