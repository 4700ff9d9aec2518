#include "lists/CameraEntry.h"

#include <cstdio>

#include "platform/Base64.h"
#include "resources/TextCodec.h"

namespace quor {

BatchEntry::BatchEntry(const BatchEntry& other)
    : CameraEntry(other),
      progress(other.progress.load()),
      finalState(other.finalState),
      dhcp(other.dhcp),
      docTypeIndex(other.docTypeIndex),
      versionBefore(other.versionBefore),
      keptSettingsPath(other.keptSettingsPath) {}

BatchEntry& BatchEntry::operator=(const BatchEntry& other) {
    if (this == &other) return *this;
    CameraEntry::operator=(other);
    progress.store(other.progress.load());
    finalState = other.finalState;
    dhcp = other.dhcp;
    docTypeIndex = other.docTypeIndex;
    versionBefore = other.versionBefore;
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
    return std::u16string(text.begin(), text.end());
}

std::string WebPageUrl(const Ipv4Octets& address, int webPort) {
    return "http://" + AddressText(address, webPort) + "/";
}

std::string BasicCredentials(const std::u16string& name, const std::u16string& password) {
    return Base64Encode(Utf16ToUtf8(name + u":" + password));
}

std::string CameraTarget::Host() const { return AddressText(address, webPort); }

std::string CameraTarget::Credentials() const { return BasicCredentials(name, password); }

BatchEntry MakeBatchEntry(const CameraTarget& target, int n) {
    BatchEntry entry;
    char number[16];
    std::snprintf(number, sizeof number, "%03d", n + 1);
    entry.number = n;
    entry.cells[0] = std::u16string(number, number + std::char_traits<char>::length(number));
    entry.cells[1] = AddressText16(target.address, target.webPort);
    entry.cells[2] = target.model;
    entry.cells[3] = target.version;
    entry.cells[6] = target.name;
    entry.cells[7] = target.password;
    entry.versionBefore = target.version;
    // The batch list keeps the address as the text of its cell 1 only.
    entry.webPort = target.webPort;
    entry.dhcp = target.dhcp ? 1 : 0;
    return entry;
}

}  // namespace quor
