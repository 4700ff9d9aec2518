#pragma once

#include <iosfwd>
#include <optional>

namespace quor {

// A camera's place in its upgrade, in the order the sequence goes through it, the errors last.
// The codes are written in the journal as numbers and number the status texts of the
// catalogue: keep every value.
enum class UpgradeStatus : int {
    kStandby = 0,
    kPrepare = 1,
    kSavingConfigFile = 2,
    kUploading = 3,
    kOverwriting = 4,
    kSearching = 5,
    kRebooting = 6,
    kLoadingConfigFile = 7,
    kReconfiguring = 8,
    kCompleted = 9,
    kError1 = 10,  // camera unreachable
    kError2 = 11,  // upgrade sequence error
    kError3 = 12,  // login error
    kError4 = 13,
    kError5 = 14,
    kError6 = 15,  // saving the settings failed
    kError7 = 16,  // the settings were saved but could not be written back
};

constexpr int kUpgradeStatusCount = 17;

// Statuses are not ordered outside this file: code asks the questions below, which say what
// it means, and a comparison by order does not compile.
bool operator<(UpgradeStatus, UpgradeStatus) = delete;
bool operator<=(UpgradeStatus, UpgradeStatus) = delete;
bool operator>(UpgradeStatus, UpgradeStatus) = delete;
bool operator>=(UpgradeStatus, UpgradeStatus) = delete;

// The number a status is written as.
constexpr int StatusCode(UpgradeStatus status) { return static_cast<int>(status); }

// The status a number stands for; none when it names no status (a damaged record).
constexpr std::optional<UpgradeStatus> UpgradeStatusFromCode(int code) {
    if (code < 0 || code >= kUpgradeStatusCount) return std::nullopt;
    return static_cast<UpgradeStatus>(code);
}

// The questions asked of a status. They are the only code that relies on the order of the
// codes.

// The camera's run has ended, completed or failed.
constexpr bool IsFinalStatus(UpgradeStatus status) {
    return StatusCode(status) >= StatusCode(UpgradeStatus::kCompleted);
}
// The camera's run has ended in one of the errors.
constexpr bool IsFailedStatus(UpgradeStatus status) {
    return StatusCode(status) >= StatusCode(UpgradeStatus::kError1);
}
// The sequence has begun working on the camera.
constexpr bool HasBegun(UpgradeStatus status) { return status != UpgradeStatus::kStandby; }
// The whole firmware image has gone out: the camera is writing it, restarting, or further on,
// so a camera stopped now may no longer run its old firmware. An error does not tell.
constexpr bool IsPastUpload(UpgradeStatus status) {
    return StatusCode(status) >= StatusCode(UpgradeStatus::kOverwriting) && !IsFailedStatus(status);
}
// The sequence is working on the camera and the whole firmware image has not gone out yet:
// it is preparing, saving the settings or uploading.
constexpr bool IsBeforeFirmwareSent(UpgradeStatus status) {
    return HasBegun(status) && !IsFinalStatus(status) && !IsPastUpload(status);
}

// The enumerator's name ("kCompleted"), for logs and test failures; "UpgradeStatus(n)" for a
// value outside the list.
std::ostream& operator<<(std::ostream& out, UpgradeStatus status);

// Catalogue ids of the texts shown for a status: the list column, the single-camera page and
// the explanation added to a finished batch row. 0 where the status has no such text.
int StatusListTextId(UpgradeStatus status);
int StatusPageTextId(UpgradeStatus status);
int StatusExplanationTextId(UpgradeStatus status);

}  // namespace quor
