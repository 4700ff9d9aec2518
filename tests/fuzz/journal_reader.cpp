// Any bytes where a journal is expected (a journal cut by a power loss, changed by hand,
// another program's file): the reader never reads past the end, trusts only what checks, and
// what it trusts is consistent. Each record it encodes reads back as it was.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "camera/UpgradeStatus.h"
#include "journal/JournalContents.h"
#include "journal/JournalRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const quor::JournalContents contents = quor::ReadJournal(bytes);
    if (!contents.Trusted()) {
        if (!contents.cameras.empty() || contents.problem.empty()) __builtin_trap();
        return 0;
    }
    if (contents.records < 1 || contents.goodBytes > size) __builtin_trap();
    // Whatever follows the last record read is a cut record: the bytes up to it read alone
    // the same.
    const quor::JournalContents prefix = quor::ReadJournal(bytes.substr(0, contents.goodBytes));
    if (!prefix.Trusted() || prefix.records != contents.records || prefix.cutTail) __builtin_trap();
    for (const quor::JournalCamera& camera : contents.cameras) {
        if (camera.row < 0 || camera.row >= quor::kMaxJournalRows || camera.port < 1 ||
            camera.port > 65535)
            __builtin_trap();
        if (camera.lastStatus && !quor::UpgradeStatusFromCode(quor::StatusCode(*camera.lastStatus)))
            __builtin_trap();
    }
    // An interrupted camera had begun and did not complete; one that ended in an error is
    // interrupted only when its firmware went out and its saved settings did not go back.
    for (const quor::JournalCamera& camera : contents.InterruptedCameras()) {
        if (camera.settled || !camera.lastStatus || !quor::HasBegun(*camera.lastStatus) ||
            *camera.lastStatus == quor::UpgradeStatus::kCompleted)
            __builtin_trap();
        if (quor::IsFailedStatus(*camera.lastStatus) &&
            (!camera.firmwareSent || camera.settingsPath.empty() || camera.settingsAccepted))
            __builtin_trap();
    }

    // A record made of the input's bytes as a value encodes to one line that reads back whole.
    quor::JournalRecord record;
    record.Add("r", "camera").Add("serial", std::string(bytes.substr(0, 512)));
    const std::string line = quor::EncodeJournalRecord(record);
    if (line.find('\n') != line.size() - 1) __builtin_trap();
    quor::JournalRecord back;
    if (quor::DecodeJournalRecord(std::string_view(line).substr(0, line.size() - 1), back) !=
            quor::RecordCheck::Ok ||
        back.fields != record.fields)
        __builtin_trap();
    return 0;
}
