#pragma once

#include <string>
#include <utility>

#include "lists/CameraEntry.h"

namespace quor::test {

// A row for DetectedCameraList::AddRow, as discovery (a MAC address) or the add-other list (no
// MAC address) would hand it over.
inline CameraEntry DetectedRow(std::u16string mac, const Ipv4Octets& address, int port = 80,
                               std::u16string serial = u"S1", std::u16string version = u"1.10",
                               bool dhcp = false) {
    CameraEntry row;
    row.mac = std::move(mac);
    row.address = address;
    row.webPort = port;
    row.dhcp = dhcp;
    row.model = u"ZEB-QK420";
    row.serial = std::move(serial);
    row.version = std::move(version);
    return row;
}

}  // namespace quor::test
