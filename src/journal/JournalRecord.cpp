/*
 * Turns a JournalRecord into one checksummed journal line and back. EncodeJournalRecord joins the
 * fields as key=value, with each value percent-encoded by AppendEncoded, and puts the payload's
 * byte count and CRC-32 in front. DecodeJournalRecord checks that prefix against the payload
 * before it splits the fields, checks each key with ValidKey and undoes the encoding with Decode.
 * The record passed in is replaced only when every check passes, so a damaged line leaves it as it
 * was.
 */
#include "journal/JournalRecord.h"

#include <cstdio>

#include "platform/Crc32.h"

namespace quor {
namespace {

constexpr const char* kHex = "0123456789abcdef";

// Escapes control bytes, space, DEL, bytes above 0x7f, '%' and '=' as '%' plus two lower-case hex
// digits: a space becomes "%20" and '=' becomes "%3d". A value therefore never holds the space or
// '=' that the payload is split on.
void AppendEncoded(std::string& out, std::string_view value) {
    for (char c : value) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u <= ' ' || u > '~' || c == '%' || c == '=') {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 0xF];
        } else {
            out += c;
        }
    }
}

// Accepts upper-case digits as well, so decoding takes "%3D" as readily as the "%3d" that encoding
// writes; -1 marks any other character.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool Decode(std::string_view text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '%') {
            out += c;
            continue;
        }
        // A '%' needs two more characters after it: in "%4" i + 2 equals the size 2, so the value
        // is refused rather than read past its end.
        if (i + 2 >= text.size()) return false;
        const int high = HexDigit(text[i + 1]);
        const int low = HexDigit(text[i + 2]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

// A key: lower-case letters and digits, not empty.
bool ValidKey(std::string_view key) {
    if (key.empty()) return false;
    for (char c : key) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

}  // namespace

const std::string& JournalRecord::Get(std::string_view key) const {
    // A function-local static, so the reference returned for a missing key stays valid after the
    // call.
    static const std::string none;
    for (const auto& [k, v] : fields) {
        if (k == key) return v;
    }
    return none;
}

bool JournalRecord::Has(std::string_view key) const {
    for (const auto& field : fields) {
        if (field.first == key) return true;
    }
    return false;
}

std::string EncodeJournalRecord(const JournalRecord& record) {
    std::string payload;
    for (const auto& [key, value] : record.fields) {
        if (!payload.empty()) payload += ' ';
        payload += key;
        payload += '=';
        AppendEncoded(payload, value);
    }
    char head[32];
    // For the payload "r=end" this gives "5 ", the eight hex digits of its CRC-32 and a space. The
    // 32 bytes hold the longest size_t, the checksum, both spaces and the terminator.
    std::snprintf(head, sizeof head, "%zu %08x ", payload.size(),
                  static_cast<unsigned>(Crc32(payload.data(), payload.size())));
    return head + payload + "\n";
}

RecordCheck DecodeJournalRecord(std::string_view line, JournalRecord& record) {
    // "<length> <crc> <payload>": the length has at most seven digits (the journal's bound).
    const size_t space = line.find(' ');
    if (space == std::string_view::npos || space == 0 || space > 7) return RecordCheck::Damaged;
    size_t length = 0;
    for (size_t i = 0; i < space; ++i) {
        const char c = line[i];
        if (c < '0' || c > '9') return RecordCheck::Damaged;
        length = length * 10 + static_cast<size_t>(c - '0');
    }
    // After the length and its space come exactly eight hex digits and one more space, so the
    // payload starts at space + 10; a shorter line cannot hold them.
    if (line.size() < space + 10 || line[space + 9] != ' ') return RecordCheck::Damaged;
    uint32_t crc = 0;
    for (size_t i = space + 1; i < space + 9; ++i) {
        const int digit = HexDigit(line[i]);
        if (digit < 0) return RecordCheck::Damaged;
        crc = crc * 16 + static_cast<uint32_t>(digit);
    }
    const std::string_view payload = line.substr(space + 10);
    // A line cut by a power loss fails here: its payload is shorter than the length it announces,
    // or its checksum differs.
    if (payload.size() != length || Crc32(payload.data(), payload.size()) != crc)
        return RecordCheck::Damaged;
    JournalRecord decoded;
    size_t at = 0;
    // The <= also runs the loop once on an empty payload and once after a trailing space. The
    // empty field then has no '=' and the line is Damaged, as is a line with two spaces in a row.
    while (at <= payload.size()) {
        size_t end = payload.find(' ', at);
        if (end == std::string_view::npos) end = payload.size();
        const std::string_view field = payload.substr(at, end - at);
        const size_t equals = field.find('=');
        if (equals == std::string_view::npos || !ValidKey(field.substr(0, equals)))
            return RecordCheck::Damaged;
        std::string value;
        if (!Decode(field.substr(equals + 1), value)) return RecordCheck::Damaged;
        decoded.fields.emplace_back(std::string(field.substr(0, equals)), std::move(value));
        at = end + 1;
    }
    record = std::move(decoded);
    return RecordCheck::Ok;
}

}  // namespace quor
