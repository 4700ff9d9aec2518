#include "discovery/DiscoveryReply.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "discovery/DiscoveryClient.h"
#include "platform/PortNumber.h"

namespace quor {

namespace {

constexpr char kItemEnd = static_cast<char>(0xFF);

// The value after the first occurrence of `key`: up to the next 0xFF, or to the end of the
// datagram when a camera left the 0xFF out. Empty when the key does not occur.
std::string_view ValueOf(std::string_view datagram, std::string_view key) {
    const size_t at = datagram.find(key);
    if (at == std::string_view::npos) return {};
    std::string_view value = datagram.substr(at + key.size());
    const size_t end = value.find(kItemEnd);
    return end == std::string_view::npos ? value : value.substr(0, end);
}

// A reply is text: what follows its first zero byte is never looked at.
std::string_view AsText(const char* datagram, size_t length) {
    const void* zero = std::memchr(datagram, '\0', length);
    return std::string_view(
        datagram, zero ? static_cast<size_t>(static_cast<const char*>(zero) - datagram) : length);
}

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a decimal number the way %d and atoi do (leading white space, optional sign, digits),
// keeping the low 32 bits of its value. Advances `p` past it; false when no digit was found.
bool ReadInt(const char*& p, uint32_t& value) {
    const char* q = p;
    while (IsSpace(*q)) ++q;
    bool negative = false;
    if (*q == '+' || *q == '-') negative = *q++ == '-';
    if (!IsDigit(*q)) return false;
    uint32_t n = 0;
    while (IsDigit(*q)) n = n * 10u + static_cast<uint32_t>(*q++ - '0');
    value = negative ? 0u - n : n;
    p = q;
    return true;
}

}  // namespace

void ExtractField(std::string_view datagram, std::string_view key, char* dest, size_t width) {
    if (width == 0) return;
    std::memset(dest, 0, width);
    const std::string_view value = ValueOf(datagram, key);
    if (!value.empty()) std::memcpy(dest, value.data(), std::min(value.size(), width - 1));
}

bool ExtractFlag(std::string_view datagram, std::string_view key) {
    return ValueOf(datagram, key) == "ON";
}

void ParseIpv4Octets(const char* text, uint8_t octets[4]) {
    std::memset(octets, 0, 4);
    const char* p = text;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (*p != '.') return;
            ++p;
        }
        uint32_t value = 0;
        if (!ReadInt(p, value)) return;
        octets[i] = static_cast<uint8_t>(value & 0xFFu);
    }
}

int ParseWebPort(const char* text) {
    if (text[0] == '\0') return 80;
    return ParsePort(text).value_or(0);
}

ReplyOutcome ParseReply(DiscoveryState& state, std::string_view datagram) {
    DiscoveredCamera record;
    ExtractField(datagram, "MODEL:", record.model, sizeof record.model);
    if (!state.IsAcceptedModel(record.model)) return ReplyOutcome::Ignored;
    ExtractField(datagram, "MAC:", record.macAddress, sizeof record.macAddress);
    ExtractField(datagram, "SERIAL:", record.serial, sizeof record.serial);
    record.dhcp = ExtractFlag(datagram, "DHCP:") ? 1 : 0;
    record.dnsAuto = ExtractFlag(datagram, "DNSAUTO:") ? 1 : 0;
    char text[16];
    ExtractField(datagram, "IPADR:", text, sizeof text);
    ParseIpv4Octets(text, record.ipAddress);
    ExtractField(datagram, "WEBPORT:", text, sizeof text);
    record.webPort = ParseWebPort(text);
    ExtractField(datagram, "SOFTVERSION:", record.softVersion, sizeof record.softVersion);
    // The record is complete before it is stored: the table never shows half a reply.
    return state.StoreRecord(record);
}

ReplyOutcome HandleDatagram(DiscoveryState& state, const char* datagram, size_t length) {
    if (length > kReceiveBufferSize) return ReplyOutcome::Oversized;
    const std::string_view text = AsText(datagram, length);
    if (text.find("MODEL:") == std::string_view::npos) return ReplyOutcome::Ignored;
    return ParseReply(state, text);
}

}  // namespace quor
