/*
 * Turns a journal's bytes into a JournalContents and picks out the cameras a recovery may need.
 * ReadJournal walks the newline-ended records in one pass: the first must be this tool's header in
 * a format no newer than this build's, each "camera" record adds a JournalCamera, and the
 * "status", "step", "settings", "restore" and "settled" records update the camera their row names.
 * Any contradiction returns a fresh contents holding only a verdict and a problem, so callers
 * never see cameras from a journal that is not trusted. InterruptedCameras then filters a trusted,
 * unclosed journal through JournalCamera::Interrupted.
 */
#include "journal/JournalContents.h"

#include <charconv>
#include <limits>
#include <optional>
#include <unordered_map>

#include "camera/UpgradeStatus.h"
#include "journal/JournalRecord.h"

namespace quor {
namespace {

// Accepts only a whole decimal number inside [low, high]: "", " 7", "7x" and values too large for
// long long all fail, and "0" fails a range of 1..65535.
bool ParseInt(const std::string& text, long long low, long long high, long long& value) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && value >= low && value <= high;
}

// At most eight hex digits, so the value always fits 32 bits; from_chars takes no "0x" prefix, so
// "0x1f" stops at 'x' and fails the end check.
bool ParseHex32(const std::string& text, uint32_t& value) {
    if (text.empty() || text.size() > 8) return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value, 16);
    return ec == std::errc() && ptr == end;
}

}  // namespace

const char* JournalModeName(JournalMode mode) {
    switch (mode) {
        case JournalMode::Manual:
            return "manual";
        case JournalMode::WindowBatch:
            return "window-batch";
        case JournalMode::CommandLineBatch:
            return "command-line-batch";
    }
    // Reached only for a value outside the enumerators, such as a cast integer.
    return "";
}

std::string JournalCamera::AddressText() const {
    return port == 80 ? address : address + ":" + std::to_string(port);
}

bool JournalCamera::Interrupted() const {
    // A settled camera, one with no recorded status, or one whose status never left its start
    // needs nothing.
    if (settled || !lastStatus || !HasBegun(*lastStatus)) return false;
    // A status that is not final means the run stopped in the middle of this camera's upgrade.
    if (!IsFinalStatus(*lastStatus)) return true;
    // Among final statuses, only an error after the firmware went out, with saved settings never
    // accepted back, leaves the camera on factory settings.
    return *lastStatus != UpgradeStatus::kCompleted && firmwareSent && !settingsPath.empty() &&
           !settingsAccepted;
}

std::vector<JournalCamera> JournalContents::InterruptedCameras() const {
    std::vector<JournalCamera> interrupted;
    // A closed journal belongs to a run that finished, so none of its cameras counts.
    if (!Trusted() || closed) return interrupted;
    for (const JournalCamera& camera : cameras) {
        if (camera.Interrupted()) interrupted.push_back(camera);
    }
    return interrupted;
}

JournalContents ReadJournal(std::string_view bytes) {
    JournalContents contents;
    // Builds a new object rather than editing `contents`, so header fields and cameras read so far
    // are dropped.
    auto distrust = [&](JournalContents::Verdict verdict, std::string problem) {
        JournalContents bad;
        bad.verdict = verdict;
        bad.problem = std::move(problem);
        return bad;
    };
    if (bytes.size() > kMaxJournalSize)
        return distrust(JournalContents::Verdict::TooLarge, "larger than 16 MiB");

    // Each row's place in contents.cameras: a journal of thousands of cameras is read in one
    // pass, not one search of the cameras per record.
    std::unordered_map<long long, size_t> cameraIndex;
    // The pointer goes into `contents.cameras` and is used within the same record, before any
    // later push_back could move the vector's storage.
    auto cameraOf = [&](const JournalRecord& record) -> JournalCamera* {
        long long row = 0;
        if (!ParseInt(record.Get("row"), 0, kMaxJournalRows - 1, row)) return nullptr;
        const auto found = cameraIndex.find(row);
        return found == cameraIndex.end() ? nullptr : &contents.cameras[found->second];
    };

    size_t at = 0;
    bool damagedSeen = false;
    std::string damagedWhere;
    while (at < bytes.size()) {
        size_t end = bytes.find('\n', at);
        const bool whole = end != std::string_view::npos;
        if (!whole) end = bytes.size();
        const std::string_view line = bytes.substr(at, end - at);
        // A last line with no newline is never whole, so it counts as damaged, and `next` stays at
        // the end, which ends the loop.
        const size_t next = whole ? end + 1 : end;
        JournalRecord record;
        const bool reads = whole && DecodeJournalRecord(line, record) == RecordCheck::Ok;
        if (!reads) {
            // Only the last record may be damaged: the run died while writing it. Anything
            // that follows a damaged record means the file was changed some other way.
            if (!damagedSeen) {
                damagedSeen = true;
                // Counts only records that read, so after five good records the first damaged one
                // is "record 6".
                damagedWhere = "record " + std::to_string(contents.records + 1);
            }
            // A damaged record is neither counted nor added to goodBytes, so Truncate can cut the
            // file back to the last good record.
            at = next;
            continue;
        }
        if (damagedSeen)
            return distrust(JournalContents::Verdict::Damaged,
                            damagedWhere + " is damaged and more records follow it");
        const std::string& kind = record.Get("r");
        if (contents.records == 0) {
            if (kind != "begin" || record.Get("journal") != kJournalKind)
                return distrust(JournalContents::Verdict::NotOurs, "not a journal of this tool");
            long long format = 0;
            // A missing or non-numeric format means the header is not this tool's.
            if (!ParseInt(record.Get("format"), 1, 1000000, format))
                return distrust(JournalContents::Verdict::NotOurs, "no journal format");
            // A format number above this build's is refused rather than partly read.
            if (format > kJournalFormat)
                return distrust(JournalContents::Verdict::Newer,
                                "written in format " + std::to_string(format) +
                                    " by a newer version of the tool (" + record.Get("tool") + ")");
            contents.toolVersion = record.Get("tool");
            contents.started = record.Get("time");
            contents.mode = record.Get("mode");
            contents.retain = record.Get("retain") == "1";
            contents.settingsFolder = record.Get("settings");
            contents.keepBackup = record.Get("backup") == "1";
        } else if (kind == "begin") {
            return distrust(JournalContents::Verdict::Damaged, "a second header");
        } else if (kind == "camera") {
            long long row = 0, port = 0;
            // A row that cameraOf already finds is a second camera record for that row, which is
            // damage.
            if (!ParseInt(record.Get("row"), 0, kMaxJournalRows - 1, row) ||
                !ParseInt(record.Get("port"), 1, 65535, port) || cameraOf(record))
                return distrust(
                    JournalContents::Verdict::Damaged,
                    "record " + std::to_string(contents.records + 1) + " names a camera badly");
            JournalCamera camera;
            camera.row = static_cast<int>(row);
            camera.port = static_cast<int>(port);
            camera.address = record.Get("address");
            // Each camera takes the header's settings folder, which may be empty in journals that
            // do not name one.
            camera.settingsFolder = contents.settingsFolder;
            camera.mac = record.Get("mac");
            camera.model = record.Get("model");
            camera.serial = record.Get("serial");
            camera.oldVersion = record.Get("version");
            cameraIndex.emplace(row, contents.cameras.size());
            contents.cameras.push_back(std::move(camera));
        } else if (kind == "status" || kind == "step" || kind == "settings" || kind == "settled" ||
                   kind == "restore") {
            JournalCamera* camera = cameraOf(record);
            if (!camera)
                return distrust(JournalContents::Verdict::Damaged,
                                "record " + std::to_string(contents.records + 1) +
                                    " is about a camera that was never named");
            bool ok = true;
            if (kind == "status") {
                // A number that names no status makes the record a bad one.
                long long code = 0;
                std::optional<UpgradeStatus> status;
                // A code outside the int range leaves `status` empty, as does a code
                // UpgradeStatusFromCode does not name.
                if (ParseInt(record.Get("status"), std::numeric_limits<int>::min(),
                             std::numeric_limits<int>::max(), code))
                    status = UpgradeStatusFromCode(static_cast<int>(code));
                ok = status.has_value();
                if (ok) camera->lastStatus = status;
            } else if (kind == "step") {
                const std::string& step = record.Get("step");
                if (step == "reboot") {
                    camera->rebootSent = true;
                } else if (step == "firmware") {
                    camera->firmwareSent = true;
                    camera->firmwareTime = record.Get("time");
                } else if (step == "settings") {
                    camera->settingsSent = true;
                } else {
                    ok = false;
                }
            } else if (kind == "settings") {
                long long size = 0;
                uint32_t crc = 0;
                // A zero-byte settings file is rejected, and sizes are capped at 2^40.
                ok = !record.Get("path").empty() &&
                     ParseInt(record.Get("size"), 1, 1LL << 40, size) &&
                     ParseHex32(record.Get("crc"), crc);
                if (ok) {
                    camera->settingsPath = record.Get("path");
                    camera->settingsSize = static_cast<uint64_t>(size);
                    camera->settingsCrc = crc;
                }
            } else if (kind == "restore") {
                const std::string& result = record.Get("result");
                ok = result == "accepted" || result == "refused";
                // A later restore record overrides an earlier one, so the last result wins.
                if (ok) camera->settingsAccepted = result == "accepted";
            } else {
                // Any result text is taken; the record only has to name a known row.
                camera->settled = true;
                camera->settledText = record.Get("result");
            }
            if (!ok)
                return distrust(
                    JournalContents::Verdict::Damaged,
                    "record " + std::to_string(contents.records + 1) + " does not read");
        } else if (kind == "end") {
            // Reading does not stop at the closing record; records after it still count.
            contents.closed = true;
            contents.closedHow = record.Get("how");
        }
        // Records of other kinds come from a later version of the same format: skipped.
        ++contents.records;
        // goodBytes always ends just after the last record that read.
        contents.goodBytes = next;
        at = next;
    }
    // Empty input, or input made only of damaged lines, has no header at all.
    if (contents.records == 0)
        return distrust(JournalContents::Verdict::NotOurs, "no journal header");
    // A damaged record that reaches this point was the last one, which is what a crash mid-write
    // leaves behind.
    contents.cutTail = damagedSeen;
    return contents;
}

}  // namespace quor
