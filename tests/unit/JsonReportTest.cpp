/*
 * Checks the JSON batch report writer. JsonString must escape any text so a JSON parser reads it
 * back unchanged. BatchReportJson must emit the run object and one object per camera with a fixed
 * key order, nulls for unknown values, and an array as long as the camera list. Both tests parse
 * the output with test::ParseJson and compare parsed values, so only the values are pinned down,
 * not spacing or the choice of escapes. IsJsonReportPath is checked at the end for its extension
 * rule.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MiniJson.h"
#include "lists/JsonReport.h"

namespace quor {
namespace {

// Whatever a camera or a user put in a text, the report stays valid JSON and a reader gets the
// text back: controls escaped, quotes and backslashes too; only bytes that are no UTF-8 change.
TEST(JsonReportTest, EveryTextReadsBackFromTheJsonAsItWas) {
    // Each case pairs an input with what a parser must return. The two differ only where bytes are
    // not valid UTF-8, and each such byte reads back as one '?', so the last group of three bytes
    // gives three. The NUL case is built with an explicit length of 19 so the NUL and what follows
    // stay in the string.
    const struct {
        std::string text;
        std::string readBack;
    } cases[] = {
        {"plain 1.11", "plain 1.11"},
        {"quote \" and \\ backslash", "quote \" and \\ backslash"},
        {"line\nbreak\r\ttab", "line\nbreak\r\ttab"},
        {std::string("nul\0bell\a esc\x1b del\x7f", 19),
         std::string("nul\0bell\a esc\x1b del\x7f", 19)},
        {"C1 \xC2\x9B and \xC2\x85", "C1 \xC2\x9B and \xC2\x85"},
        {"caf\xC3\xA9 \xE2\x80\xAE \xF0\x9F\x93\xB7", "caf\xC3\xA9 \xE2\x80\xAE \xF0\x9F\x93\xB7"},
        {"bad \xFF\xC3 end \xED\xA0\x80", "bad ?? end ???"},
    };
    for (const auto& c : cases) {
        const std::string json = JsonString(c.text);
        // Bytes below 0x20 and DEL may never appear raw in the output; they must come out as
        // escapes.
        for (char byte : json) {
            const unsigned char b = static_cast<unsigned char>(byte);
            EXPECT_FALSE(b < 0x20 || b == 0x7F) << "a raw control in " << json;
        }
        // The two-byte C1 sequence from the fifth case must not survive as raw bytes either,
        // though the reader still gets it back.
        EXPECT_EQ(json.find("\xC2\x9B"), std::string::npos) << json;
        std::string error;
        const auto value = test::ParseJson(json, &error);
        ASSERT_TRUE(value) << error << ": " << json;
        EXPECT_EQ(value->text, c.readBack) << json;
    }
}

TEST(JsonReportTest, TheReportHoldsTheRunAndEveryCameraWithEveryKey) {
    JsonReportRun run;
    run.toolVersion = "2.0.2.1";
    run.firmwareVersion = "1.11";
    run.startedAt = "2026-01-31T12:00:00Z";
    run.list = "site/cameras.txt";
    run.user = "admin";
    run.parallel = 8;
    JsonReportCamera camera;
    camera.row = {"10.0.0.5:8080", "S1", "1.10", "", "Pending", "Not finished."};
    camera.host = "10.0.0.5";
    camera.port = 8080;
    camera.outcome = "pending";
    // Runs the same checks on an empty list and on two identical cameras, so the cameras array
    // must be present and correctly sized even when empty.
    for (const auto& cameras : {std::vector<JsonReportCamera>{}, {camera, camera}}) {
        const std::string text = BatchReportJson(run, cameras);
        std::string error;
        const auto doc = test::ParseJson(text, &error);
        ASSERT_TRUE(doc) << error << "\n" << text;
        // Keys are compared as ordered lists, so adding, dropping or reordering a key fails the
        // test.
        EXPECT_EQ(doc->keys, (std::vector<std::string>{"format_version", "run", "cameras"}));
        EXPECT_EQ((*doc)["format_version"].number, 1);
        EXPECT_EQ((*doc)["run"].keys, (std::vector<std::string>{"tool_version", "firmware_version",
                                                                "started", "ended", "options"}));
        // Not ended yet.
        EXPECT_EQ((*doc)["run"]["ended"].kind, test::JsonValue::Kind::Null);
        EXPECT_EQ((*doc)["run"]["options"]["parallel"].number, 8);
        ASSERT_EQ((*doc)["cameras"].items.size(), cameras.size());
        for (const test::JsonValue& c : (*doc)["cameras"].items) {
            EXPECT_EQ(c.keys, (std::vector<std::string>{"address", "port", "mac", "model", "serial",
                                                        "version_before", "version_after",
                                                        "outcome", "status", "explanation",
                                                        "settings_file", "started", "ended"}));
            // The address is the host alone, its port beside it.
            EXPECT_EQ(c["address"].text, "10.0.0.5");
            EXPECT_EQ(c["port"].number, 8080);
            EXPECT_EQ(c["serial"].text, "S1");
            // What is not known is null, never "".
            for (const char* unknown :
                 {"mac", "model", "version_after", "settings_file", "started", "ended"})
                EXPECT_EQ(c[unknown].kind, test::JsonValue::Kind::Null) << unknown;
        }
    }
    // The extension check ignores case, looks only at the last extension, and refuses a name that
    // is nothing but the extension.
    EXPECT_TRUE(IsJsonReportPath("report.JSON"));
    EXPECT_FALSE(IsJsonReportPath("report.json.csv"));
    EXPECT_FALSE(IsJsonReportPath(".json"));
}

}  // namespace
}  // namespace quor
