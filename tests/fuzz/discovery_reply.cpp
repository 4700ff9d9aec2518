// Any datagram handed to the discovery receiver: it is stored, ignored or dropped, never read
// past its end, and the table keeps its invariants.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "discovery/DiscoveryReply.h"
#include "discovery/DiscoveryState.h"

namespace {

quor::DiscoveryState& State() {
    static quor::DiscoveryState* state = [] {
        auto* s = new quor::DiscoveryState;
        s->SetAcceptedModels({"ZEB-QK420", ""});
        return s;
    }();
    return *state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quor::DiscoveryState& state = State();
    quor::HandleDatagram(state, reinterpret_cast<const char*>(data), size);
    if (state.RecordCount() > quor::DiscoveryState::kMaxDetected) __builtin_trap();
    for (const quor::DiscoveredCamera& c : state.Snapshot()) {
        // Every text stays terminated inside its field.
        if (c.webPort < 0 || c.webPort > 65535) __builtin_trap();
        if (::strnlen(c.model, sizeof c.model) == sizeof c.model) __builtin_trap();
        if (::strnlen(c.macAddress, sizeof c.macAddress) == sizeof c.macAddress) __builtin_trap();
        if (::strnlen(c.serial, sizeof c.serial) == sizeof c.serial) __builtin_trap();
        if (::strnlen(c.softVersion, sizeof c.softVersion) == sizeof c.softVersion) {
            __builtin_trap();
        }
    }
    // The parsing helpers on their own, on the same bytes.
    char field[16];
    std::string_view text(reinterpret_cast<const char*>(data), size);
    quor::ExtractField(text, "IPADR:", field, sizeof field);
    uint8_t octets[4];
    quor::ParseIpv4Octets(field, octets);
    quor::ExtractField(text, "WEBPORT:", field, sizeof field);
    const int port = quor::ParseWebPort(field);
    if (port < 0 || port > 65535) __builtin_trap();
    quor::ExtractFlag(text, "DHCP:");
    return 0;
}
