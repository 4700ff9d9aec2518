/*
 * Turns the records of the camera lists into what the lists show and pass on. This covers the
 * model column of an add-other row, an address with its port, and a batch row made from a
 * detected-list target. A batch row's copy is written out by hand because its atomic progress
 * cannot be copied by default; the progress value is read with load and stored.
 */
#include "lists/CameraEntry.h"

#include <cstdio>

#include "resources/TextCodec.h"

namespace quor {

std::u16string ModelColumnText(const AddedCameraEntry& entry) {
    switch (entry.probe) {
        case ProbeState::NotProbed:
            return {};
        case ProbeState::Queued:
            return u"Queued...";
        case ProbeState::Searching:
            return u"Searching...";
        case ProbeState::Answered:
            return entry.model;
        case ProbeState::NoResponse:
            return u"No response";
        case ProbeState::NotACamera:
            return u"Not a camera";
    }
    // Reached only when `probe` holds a value outside the enumerators; such a row shows no text.
    return {};
}

BatchEntry::BatchEntry(const BatchEntry& other)
    : number(other.number),
      address(other.address),
      webPort(other.webPort),
      dhcp(other.dhcp),
      mac(other.mac),
      model(other.model),
      serial(other.serial),
      versionBefore(other.versionBefore),
      versionAfter(other.versionAfter),
      status(other.status),
      progress(other.progress.load()),
      docTypeIndex(other.docTypeIndex),
      keptSettingsPath(other.keptSettingsPath) {}

BatchEntry& BatchEntry::operator=(const BatchEntry& other) {
    // Assigning a row to itself returns at once and changes nothing.
    if (this == &other) return *this;
    number = other.number;
    address = other.address;
    webPort = other.webPort;
    dhcp = other.dhcp;
    mac = other.mac;
    model = other.model;
    serial = other.serial;
    versionBefore = other.versionBefore;
    versionAfter = other.versionAfter;
    status = other.status;
    progress.store(other.progress.load());
    docTypeIndex = other.docTypeIndex;
    keptSettingsPath = other.keptSettingsPath;
    return *this;
}

std::string AddressText(const Ipv4Octets& address, int webPort) {
    char text[32];
    if (webPort == 80)
        std::snprintf(text, sizeof text, "%d.%d.%d.%d", address[0], address[1], address[2],
                      address[3]);
    else
        std::snprintf(text, sizeof text, "%d.%d.%d.%d:%d", address[0], address[1], address[2],
                      address[3], webPort);
    return text;
}

std::u16string AddressText16(const Ipv4Octets& address, int webPort) {
    const std::string text = AddressText(address, webPort);
    // Each char is widened to one char16_t, which keeps the text as it is because it holds only
    // digits, dots and a colon.
    return std::u16string(text.begin(), text.end());
}

std::string WebPageUrl(const Ipv4Octets& address, int webPort) {
    return "http://" + AddressText(address, webPort) + "/";
}

std::string CameraTarget::Host() const { return AddressText(address, webPort); }

BasicCredentials CameraTarget::Credentials() const {
    return BasicCredentials::FromNameAndPassword(name, password);
}

// Status, progress, versionAfter, docTypeIndex and keptSettingsPath keep their defaults, so the
// row starts with no status and progress 0.
BatchEntry MakeBatchEntry(const CameraTarget& target, int n) {
    BatchEntry entry;
    entry.number = n;
    entry.address = target.address;
    entry.webPort = target.webPort;
    entry.dhcp = target.dhcp;
    entry.mac = target.mac;
    entry.model = target.model;
    entry.serial = target.serial;
    entry.versionBefore = target.version;
    return entry;
}

}  // namespace quor
