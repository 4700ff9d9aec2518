#pragma once

#include <cstdint>

namespace quor {

// One camera as its discovery reply described it. Fixed-width 8-bit text fields, each
// zero-terminated inside its field, so a record can be copied whole and never grows.
struct DiscoveredCamera {
    char model[32] = {};        // "MODEL:", at most 31 characters
    char serial[12] = {};       // "SERIAL:", at most 11 characters
    char softVersion[16] = {};  // "SOFTVERSION:", at most 15 characters
    char macAddress[18] = {};   // "MAC:", at most 17 characters; identity of the record
    uint8_t ipAddress[4] = {};  // "IPADR:", most significant octet first
    int dhcp = 0;               // 1 when the camera takes its address from DHCP ("DHCP:ON")
    int dnsAuto = 0;            // 1 for "DNSAUTO:ON"; kept, not used elsewhere
    int webPort = 80;           // "WEBPORT:", 80 when the reply gives none
};

}  // namespace quor
