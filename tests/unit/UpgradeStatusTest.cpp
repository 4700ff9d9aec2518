#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include "camera/UpgradeStatus.h"

namespace quor {
namespace {

using enum UpgradeStatus;

// Every status against the questions asked of it, so that no code needs the order of the codes,
// and against the number the journal writes for it. An error is final and failed, and does not
// tell how far the firmware got.
TEST(UpgradeStatusTest, PredicatesAndCodesOfEveryStatus) {
    struct Case {
        UpgradeStatus status;
        int code;
        const char* name;
        bool begun, beforeFirmwareSent, pastUpload, final, failed;
    };
    const Case cases[] = {
        {kStandby, 0, "kStandby", false, false, false, false, false},
        {kPrepare, 1, "kPrepare", true, true, false, false, false},
        {kSavingConfigFile, 2, "kSavingConfigFile", true, true, false, false, false},
        {kUploading, 3, "kUploading", true, true, false, false, false},
        {kOverwriting, 4, "kOverwriting", true, false, true, false, false},
        {kSearching, 5, "kSearching", true, false, true, false, false},
        {kRebooting, 6, "kRebooting", true, false, true, false, false},
        {kLoadingConfigFile, 7, "kLoadingConfigFile", true, false, true, false, false},
        {kReconfiguring, 8, "kReconfiguring", true, false, true, false, false},
        {kCompleted, 9, "kCompleted", true, false, true, true, false},
        {kError1, 10, "kError1", true, false, false, true, true},
        {kError2, 11, "kError2", true, false, false, true, true},
        {kError3, 12, "kError3", true, false, false, true, true},
        {kError4, 13, "kError4", true, false, false, true, true},
        {kError5, 14, "kError5", true, false, false, true, true},
        {kError6, 15, "kError6", true, false, false, true, true},
        {kError7, 16, "kError7", true, false, false, true, true},
    };
    static_assert(std::size(cases) == kUpgradeStatusCount);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HasBegun(c.status), c.begun);
        EXPECT_EQ(IsBeforeFirmwareSent(c.status), c.beforeFirmwareSent);
        EXPECT_EQ(IsPastUpload(c.status), c.pastUpload);
        EXPECT_EQ(IsFinalStatus(c.status), c.final);
        EXPECT_EQ(IsFailedStatus(c.status), c.failed);
        EXPECT_EQ(StatusCode(c.status), c.code);
        EXPECT_EQ(UpgradeStatusFromCode(c.code), c.status);
        std::ostringstream printed;
        printed << c.status;
        EXPECT_EQ(printed.str(), c.name);
    }
    // A number that names no status (a damaged journal) has none, and no text.
    for (int code : {-1, kUpgradeStatusCount, 255, std::numeric_limits<int>::min()}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(UpgradeStatusFromCode(code), std::nullopt);
    }
    const auto outside = static_cast<UpgradeStatus>(kUpgradeStatusCount);
    EXPECT_EQ(StatusListTextId(outside), 0);
    EXPECT_EQ(StatusExplanationTextId(outside), 0);
    std::ostringstream printed;
    printed << outside;
    EXPECT_EQ(printed.str(), "UpgradeStatus(17)");
}

}  // namespace
}  // namespace quor
