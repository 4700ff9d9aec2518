#include "camera/UpgradeStatus.h"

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

bool Known(int status) { return status >= 0 && status < kUpgradeStatusCount; }

}  // namespace

int StatusListTextId(int status) { return Known(status) ? kTexts[status].list : 0; }
int StatusPageTextId(int status) { return Known(status) ? kTexts[status].page : 0; }
int StatusExplanationTextId(int status) { return Known(status) ? kTexts[status].explanation : 0; }

}  // namespace quor
