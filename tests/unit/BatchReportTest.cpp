// The report of a batch without a window: CSV that a spreadsheet or a script reads back field
// for field, a table whose columns line up, and a file that is never seen half written.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "lists/BatchReport.h"
#include "platform/Files.h"

namespace quor {
namespace {

TEST(BatchReportTest, CsvQuotesExactlyTheFieldsThatNeedIt) {
    const struct {
        std::string value;
        std::string field;
    } cases[] = {
        {"1.10", "1.10"},
        {"", ""},
        {"Login error.", "Login error."},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rhere", "\"cr\rhere\""},
        {" padded", "\" padded\""},
        // What a spreadsheet would compute is written as text.
        {"=1+1", "'=1+1"},
        {"+1+1", "'+1+1"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"\rx", "\"'\rx\""},
        {"=HYPERLINK(\"a\",\"b\")", "\"'=HYPERLINK(\"\"a\"\",\"\"b\"\")\""},
        {"1=1", "1=1"},
        // A camera's C1 control or bidirectional override never reaches the file raw.
        {"S\xC2\x9B"
         "2\xE2\x80\xAE",
         "S?2?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        BatchReportRow row{"127.0.0.2", c.value, "1.10", "1.11", "Completed", "ok"};
        EXPECT_EQ(BatchReportCsv({row}),
                  "address,serial,old version,new version,final status,explanation\n"
                  "127.0.0.2," +
                      c.field + ",1.10,1.11,Completed,ok\n");
    }
}

TEST(BatchReportTest, TableAlignsColumnsAndMarksEmptyValues) {
    const std::vector<BatchReportRow> rows = {
        {"127.0.0.2", "1", "1.10", "1.11", "Completed", "Completed successfully."},
        {"10.0.0.5:8080", "", "", "", "Not started", "No answer from the camera."},
        {"10.0.0.6", "2", "ü1", "", "Error2", "Upgrade sequence error."},
    };
    EXPECT_EQ(BatchReportTable(rows),
              "Address        Old version  New version  Final status  Explanation\n"
              "127.0.0.2      1.10         1.11         Completed     Completed successfully.\n"
              "10.0.0.5:8080  -            -            Not started   No answer from the camera.\n"
              "10.0.0.6       ü1           -            Error2        Upgrade sequence error.\n");
}

TEST(BatchReportTest, CameraTextIsMadeSafeToPrint) {
    const struct {
        std::string text;
        std::string printed;
    } cases[] = {
        {"1234\x1b[2J\r\n\x7f"
         "end",
         "1234?[2J???end"},
        {"Zürich 1.10 \u20ac \U0001F600", "Zürich 1.10 \u20ac \U0001F600"},
        // C1 controls, U+009B (CSI) among them, and the bidirectional controls.
        {"ZEB\u009b2J\u0085\u0080", "ZEB?2J??"},
        {"a\u202Eb\u202Ac\u2066d\u2069e\u2067\u2068", "a?b?c?d?e??"},
        {"keep \u200F\u2029\u202F\u2065", "keep \u200F\u2029\u202F\u2065"},
        // Bytes that are no UTF-8: each one on its own.
        {"\x9b"
         "2J",
         "?2J"},
        {"\xC2", "?"},
        {"x\xE2\x80", "x??"},
        {"\xC0\xAF", "??"},            // overlong "/"
        {"\xED\xA0\x80", "???"},       // a surrogate
        {"\xF4\x90\x80\x80", "????"},  // past U+10FFFF
        {"\xFF\xFE", "??"},
        {"\xE2\x80\xAE", "?"},  // U+202E
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PrintableText(c.text), c.printed);
    }
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int EntriesIn(const std::string& folder) {
    int n = 0;
    DIR* dir = opendir(folder.c_str());
    while (dirent* e = readdir(dir)) n += e->d_name[0] != '.';
    closedir(dir);
    return n;
}

TEST(BatchReportTest, ReplaceFileLeavesTheWholeNewFileOrNothing) {
    char pattern[] = "/tmp/quor-report-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    const std::string path = folder + "/report.csv";
    std::string error;

    ASSERT_TRUE(ReplaceFile(path, "first\n", error)) << error;
    ASSERT_TRUE(ReplaceFile(path, "second, longer\n", error)) << error;
    EXPECT_EQ(ReadAll(path), "second, longer\n");
    EXPECT_EQ(EntriesIn(folder), 1) << "no temporary file is left beside it";
    // Mode 0666 less the umask, as any file the user makes: a report is no secret.
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

    // A folder that does not exist: refused with a reason, nothing made.
    EXPECT_FALSE(ReplaceFile(folder + "/missing/report.csv", "x", error));
    EXPECT_NE(error.find("missing/report.csv"), std::string::npos) << error;
    // A folder where the target is: the rename fails, and the temporary file goes again.
    ASSERT_EQ(mkdir((folder + "/taken").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((folder + "/taken/sub").c_str(), 0700), 0);
    EXPECT_FALSE(ReplaceFile(folder + "/taken", "x", error));
    EXPECT_EQ(EntriesIn(folder), 2);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quor
