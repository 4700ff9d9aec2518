#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quor {

// The journal's on-disk form, one record a line: "<length> <crc> <payload>\n", where the
// payload is "key=value" fields set apart by single spaces, the length its byte count in
// decimal and the crc the CRC-32 of the payload in eight lower-case hex digits. Values are
// percent-encoded (every byte below "!", above "~", and "%", "=" as "%XX"), so a payload never
// holds a space inside a value, a line end or a byte that is not printable ASCII. A record cut
// by a power loss fails its length or its checksum and is recognised as such.
constexpr int kJournalFormat = 1;
// The first field of every journal's first record: "journal=quor-upgrade".
constexpr const char* kJournalKind = "quor-upgrade";
// The rows a journal names: 0 to kMaxJournalRows - 1, as many as a batch without a window takes.
constexpr int kMaxJournalRows = 4096;
// A journal larger than this is not one of ours: a run of kMaxJournalRows cameras, each
// retained, restored and retried, stays far below it (about 1 KiB a camera).
constexpr uint64_t kMaxJournalSize = 16 << 20;

// One record: its fields in order.
struct JournalRecord {
    std::vector<std::pair<std::string, std::string>> fields;

    JournalRecord& Add(std::string key, std::string value) {
        fields.emplace_back(std::move(key), std::move(value));
        return *this;
    }
    // The value of the first field named `key`; empty when there is none.
    const std::string& Get(std::string_view key) const;
    bool Has(std::string_view key) const;
};

// The record as one line of the journal, its line end included.
std::string EncodeJournalRecord(const JournalRecord& record);

// What one line of a journal holds.
enum class RecordCheck {
    Ok,
    Damaged,  // the length, the checksum or the fields do not hold: never trusted
};
// Decodes one line (without its "\n"); `record` is set only when Ok.
RecordCheck DecodeJournalRecord(std::string_view line, JournalRecord& record);

}  // namespace quor
