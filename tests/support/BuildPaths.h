#pragma once

// Where the build put what the tests run and read. The build writes these into a source of its
// own (BuildPaths.cpp in the build folder), so that no test's object depends on where the tree
// was cloned and the compiler cache serves every clone of the same sources.
namespace quor::test::build {

extern const char* const kUpgradeExecutable;  // the quor-upgrade this build made
extern const char* const kManualPage;         // the manual page the build made from its source
extern const char* const kCompletionScript;   // the bash completion that the package installs
extern const char* const kSchemaDir;          // the JSON schemas of the command line's output
extern const char* const kCpackCommand;       // cpack, and the package configuration it reads
extern const char* const kCpackConfig;

}  // namespace quor::test::build
