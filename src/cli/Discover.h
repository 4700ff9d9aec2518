#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "discovery/DiscoveredCamera.h"

namespace quor {

// How --discover prints the cameras it found.
enum class DiscoverFormat {
    Table,  // aligned columns with a header: MAC, address, port, DHCP, model, serial, version
    List,   // a camera list as --batch and the list import read it: one "address[:port]" a line
    Json,   // one JSON object a line
};

// What --discover is asked for.
struct DiscoverOptions {
    DiscoverFormat format = DiscoverFormat::Table;
    // --interface NAME: the enquiry goes out on this interface only; empty means on every
    // interface that is up, can broadcast and has an IPv4 address.
    std::string interfaceName;
};

// "table", "list" or "json"; none for anything else.
std::optional<DiscoverFormat> ParseDiscoverFormat(const std::string& text);

// What --discover prints for the cameras found, in the order they first answered. Every text a
// camera sent is made safe to print (PrintableText). The list leaves out a camera that no list
// can name (a port the list reader refuses, or an address named already) and says why in
// `notices`, one sentence each; the other formats show every camera.
std::string DiscoveredText(const std::vector<DiscoveredCamera>& cameras, DiscoverFormat format,
                           std::vector<std::string>* notices);

// Runs the discovery of the wizard without a window (the same DiscoveryRun: the enquiry at
// once and again 5 s later, replies taken for 10 s, only the models the tool upgrades) on this
// thread's own loop, then prints the cameras found on `out`. Returns 0 when it ran, cameras
// found or not (none is told on `err`); 1 when discovery could not run (its failure is told on
// `err`); 2, before anything is sent, when the interface named is not up with an IPv4 address.
int RunDiscover(const DiscoverOptions& options, std::FILE* out, std::FILE* err);

}  // namespace quor
