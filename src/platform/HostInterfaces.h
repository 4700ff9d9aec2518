#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quor {

// One IPv4 address of a network interface of this host, as the system lists it.
struct HostInterface {
    std::string name;      // "eth0", "lo", ...
    unsigned index = 0;    // the system's interface index
    uint32_t address = 0;  // the IPv4 address, in network byte order
    bool up = false;
    bool broadcast = false;  // the interface can send broadcasts
    bool loopback = false;
};

// Every IPv4 address of every interface, in the order the system gives them; empty when the
// system cannot list them.
std::vector<HostInterface> ListHostInterfaces();

// The interfaces a broadcast enquiry goes out on, each once (with its first address): those
// that are up, can broadcast and have an IPv4 address. Loopback is taken only when no other
// interface is, so that a host (or a private test network) with nothing else still hears its
// own enquiry. With `only` named: that interface alone when it is up with an IPv4 address
// (loopback included), and none otherwise.
std::vector<HostInterface> BroadcastInterfaces(const std::vector<HostInterface>& all,
                                               const std::string& only = {});

}  // namespace quor
