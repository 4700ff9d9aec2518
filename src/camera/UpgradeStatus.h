#pragma once

namespace quor {

// Per-camera status code. Codes from Completed on are final: the batch scheduler treats a row
// whose code is above Reconfiguring as finished.
enum UpgradeStatus : int {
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

// The camera's run has ended, completed or failed.
inline bool IsFinalStatus(int status) { return status >= kCompleted; }
// The camera's run has ended in one of the errors.
inline bool IsFailedStatus(int status) { return status >= kError1; }
// The sequence has begun working on the camera.
inline bool HasBegun(int status) { return status > kStandby; }
// The whole firmware image has gone out: the camera is writing it, restarting, or further on,
// so a camera stopped now may no longer run its old firmware. An error does not tell.
inline bool IsPastUpload(int status) { return status >= kOverwriting && !IsFailedStatus(status); }

// Catalogue ids of the texts shown for a status: the list column, the single-camera page and
// the explanation added to a finished batch row. 0 where the status has no such text.
int StatusListTextId(int status);
int StatusPageTextId(int status);
int StatusExplanationTextId(int status);

}  // namespace quor
