#include <gtest/gtest.h>

#include "camera/UpgradeStatus.h"

namespace quor {
namespace {

// Every status against the questions asked of it, so that no code needs the order of the codes.
// An error is final and failed, and does not tell how far the firmware got.
TEST(UpgradeStatusTest, PredicatesClassifyEveryStatus) {
    struct Case {
        int status;
        bool begun, pastUpload, final, failed;
    };
    const Case cases[] = {
        {kStandby, false, false, false, false},
        {kPrepare, true, false, false, false},
        {kSavingConfigFile, true, false, false, false},
        {kUploading, true, false, false, false},
        {kOverwriting, true, true, false, false},
        {kSearching, true, true, false, false},
        {kRebooting, true, true, false, false},
        {kLoadingConfigFile, true, true, false, false},
        {kReconfiguring, true, true, false, false},
        {kCompleted, true, true, true, false},
        {kError1, true, false, true, true},
        {kError2, true, false, true, true},
        {kError3, true, false, true, true},
        {kError4, true, false, true, true},
        {kError5, true, false, true, true},
        {kError6, true, false, true, true},
        {kError7, true, false, true, true},
    };
    static_assert(std::size(cases) == kUpgradeStatusCount);
    for (const Case& c : cases) {
        EXPECT_EQ(HasBegun(c.status), c.begun) << c.status;
        EXPECT_EQ(IsPastUpload(c.status), c.pastUpload) << c.status;
        EXPECT_EQ(IsFinalStatus(c.status), c.final) << c.status;
        EXPECT_EQ(IsFailedStatus(c.status), c.failed) << c.status;
    }
}

}  // namespace
}  // namespace quor
