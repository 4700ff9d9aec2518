#pragma once

// Checks documents against the JSON Schemas of docs/schemas/ with Debian's python3-jsonschema
// (draft 7, formats checked), so that a test holds real output to the written format.

#include <cstdio>
#include <string>
#include <vector>

#include "BuildPaths.h"
#include "ChildProcess.h"

namespace quor::test {

// Every problem found in `documents` (each one JSON document) against the schema file `schema`
// (a name in docs/schemas/), one line each; empty when each is valid. A validator that cannot
// run is a problem too.
inline std::string SchemaProblems(const std::string& schema,
                                  const std::vector<std::string>& documents) {
    static const char* const kCheck = R"(
import json, sys
import jsonschema
schema = json.load(open(sys.argv[1]))
checker = jsonschema.Draft7Validator(schema, format_checker=jsonschema.FormatChecker())
documents = json.load(sys.stdin)
if not documents:
    print("no document to check")
for n, text in enumerate(documents):
    try:
        document = json.loads(text)
    except ValueError as e:
        print("document %d: not JSON: %s" % (n, e))
        continue
    for error in checker.iter_errors(document):
        print("document %d: %s at %s" % (n, error.message, list(error.absolute_path)))
)";
    std::string input = "[";
    for (size_t k = 0; k < documents.size(); ++k) {
        input += k ? "," : "";
        input += "\"";
        for (char c : documents[k]) {
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                input += escaped;
                continue;
            }
            if (c == '"' || c == '\\') input += '\\';
            input += c;
        }
        input += "\"";
    }
    input += "]";
    ProcessOptions options;
    options.input = input;
    options.timeoutMs = 60000;
    const ProcessResult r = RunProcess(
        {"python3", "-c", kCheck, std::string(test::build::kSchemaDir) + "/" + schema}, options);
    if (!r.started) return "python3 could not be run";
    if (r.exitCode != 0) return "the validator failed: " + r.err;
    return r.out;
}

}  // namespace quor::test
