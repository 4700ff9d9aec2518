/*
 * Lists the host's IPv4 addresses from getifaddrs and picks the interfaces a broadcast goes out
 * on; BroadcastInterfaces only filters the list it is given and never asks the system.
 */
#include "platform/HostInterfaces.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>

namespace quor {

std::vector<HostInterface> ListHostInterfaces() {
    std::vector<HostInterface> interfaces;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return interfaces;
    for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        // Entries without an address, or with a family other than IPv4, are skipped.
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET || a->ifa_name == nullptr)
            continue;
        HostInterface host;
        // The index is looked up by the name before any colon; with no colon, find gives npos and
        // the whole name is used.
        host.name = a->ifa_name;
        // An alias label ("eth0:1") names the interface it belongs to.
        host.index = ::if_nametoindex(host.name.substr(0, host.name.find(':')).c_str());
        host.address = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr;
        host.up = (a->ifa_flags & IFF_UP) != 0 && (a->ifa_flags & IFF_RUNNING) != 0;
        host.broadcast = (a->ifa_flags & IFF_BROADCAST) != 0;
        host.loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
        // Index 0 means the name was not found, and the entry is dropped.
        if (host.index != 0) interfaces.push_back(std::move(host));
    }
    ::freeifaddrs(list);
    return interfaces;
}

std::vector<HostInterface> BroadcastInterfaces(const std::vector<HostInterface>& all,
                                               const std::string& only) {
    std::vector<HostInterface> chosen;
    // An index already chosen is skipped, so an interface with two addresses keeps the one listed
    // first.
    auto add = [&chosen](const HostInterface& i) {
        const bool listed = std::any_of(chosen.begin(), chosen.end(),
                                        [&](const HostInterface& c) { return c.index == i.index; });
        if (!listed) chosen.push_back(i);
    };
    if (!only.empty()) {
        for (const HostInterface& i : all) {
            // The name must match exactly, so eth0:1 picks only that alias's entry.
            if (i.name == only && i.up && (i.broadcast || i.loopback)) add(i);
        }
        return chosen;
    }
    for (const HostInterface& i : all) {
        if (i.up && i.broadcast && !i.loopback) add(i);
    }
    if (!chosen.empty()) return chosen;
    for (const HostInterface& i : all) {
        if (i.up && i.loopback) add(i);
    }
    return chosen;
}

}  // namespace quor
