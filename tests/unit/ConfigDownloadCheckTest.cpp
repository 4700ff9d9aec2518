/*
 * Runs ConfigDownloadCheck over downloads that arrive in chunks and checks the verdict and
 * accepted byte count after the last one. A refused chunk adds nothing to Total(). For example, in
 * "marker split in two" the first chunk's 509 + 3 = 512 bytes count, and the second chunk
 * completes the marker and is refused.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera/ConfigDownloadCheck.h"

namespace quor {
namespace {

using Verdict = ConfigDownloadCheck::Verdict;

// Each case feeds its chunks in order; the verdict is that of the last chunk.
TEST(ConfigDownloadCheckTest, WebPagesAndOversizedFilesAreRefusedWhereverTheyShow) {
    // Exactly kMaxBytes long, so this one chunk is the largest accepted, and any further byte
    // turns the verdict to TooLarge.
    const std::string k4MiB(ConfigDownloadCheck::kMaxBytes, 'x');
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        Verdict verdict;
        uint64_t total;  // bytes accepted
    };
    const std::vector<Case> cases = {
        {"settings", {"[camera]\n", "name=ZEB-QK420\n"}, Verdict::Accept, 24},
        {"marker in one chunk", {"abc", "x<HTML>y"}, Verdict::WebPage, 3},
        {"marker split in two",
         {std::string(509, 'x') + "<HT", "ML><BODY>"},
         Verdict::WebPage,
         512},
        {"marker over three small chunks", {"<H", "TM", "L>"}, Verdict::WebPage, 4},
        {"lower case is settings", {"<html>"}, Verdict::Accept, 6},
        {"a marker's near miss across chunks", {"<HTM", "X>"}, Verdict::Accept, 6},
        {"exactly 4 MiB", {k4MiB}, Verdict::Accept, ConfigDownloadCheck::kMaxBytes},
        {"one byte more", {k4MiB, "y"}, Verdict::TooLarge, ConfigDownloadCheck::kMaxBytes},
        {"refused for good", {"<HTML>", "settings"}, Verdict::WebPage, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh check for each case, so one case's refusal cannot carry into the next.
        ConfigDownloadCheck check;
        Verdict verdict = Verdict::Accept;
        for (const std::string& chunk : c.chunks) verdict = check.Feed(chunk);
        EXPECT_EQ(verdict, c.verdict);
        EXPECT_EQ(check.Total(), c.total);
    }
}

}  // namespace
}  // namespace quor
