#include "camera/UpgradeStatus.h"

#include <ostream>

namespace quor {
namespace {

struct StatusTexts {
    int list;
    int page;
    int explanation;
};

constexpr StatusTexts kTexts[kUpgradeStatusCount] = {
    {258, 0, 0},      // Standby
    {376, 361, 0},    // Prepare
    {363, 360, 0},    // Saving config file
    {259, 323, 0},    // Uploading
    {260, 320, 0},    // Overwriting
    {261, 319, 0},    // Searching
    {262, 322, 0},    // Rebooting
    {364, 357, 0},    // Loading config file
    {365, 359, 0},    // Reconfiguring
    {263, 321, 315},  // Completed
    {264, 0, 316},    // Error1
    {265, 0, 317},    // Error2
    {257, 0, 318},    // Error3
    {354, 0, 355},    // Error4
    {358, 0, 356},    // Error5
    {367, 0, 370},    // Error6
    {369, 0, 371},    // Error7
};

constexpr const char* kNames[kUpgradeStatusCount] = {
    "kStandby",       "kPrepare",   "kSavingConfigFile", "kUploading",
    "kOverwriting",   "kSearching", "kRebooting",        "kLoadingConfigFile",
    "kReconfiguring", "kCompleted", "kError1",           "kError2",
    "kError3",        "kError4",    "kError5",           "kError6",
    "kError7",
};

// The texts of a status; a value outside the list (only a cast can make one) has none.
const StatusTexts* TextsOf(UpgradeStatus status) {
    return UpgradeStatusFromCode(StatusCode(status)) ? &kTexts[StatusCode(status)] : nullptr;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, UpgradeStatus status) {
    if (!UpgradeStatusFromCode(StatusCode(status)))
        return out << "UpgradeStatus(" << StatusCode(status) << ")";
    return out << kNames[StatusCode(status)];
}

int StatusListTextId(UpgradeStatus status) {
    const StatusTexts* texts = TextsOf(status);
    return texts ? texts->list : 0;
}
int StatusPageTextId(UpgradeStatus status) {
    const StatusTexts* texts = TextsOf(status);
    return texts ? texts->page : 0;
}
int StatusExplanationTextId(UpgradeStatus status) {
    const StatusTexts* texts = TextsOf(status);
    return texts ? texts->explanation : 0;
}

}  // namespace quor
