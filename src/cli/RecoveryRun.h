#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace quor {

// What --recover asks for.
struct RecoverRequest {
    // --report: the results as the batch's CSV report (see ReportDestination: "-" for standard
    // output, a FIFO or a device written in place, a symlink refused).
    std::optional<std::string> reportPath;
};

// Exit statuses of a recovery without a window.
constexpr int kRecoverExitSettled = 0;    // every interrupted camera is settled (or none was)
constexpr int kRecoverExitUnsettled = 1;  // a camera is not (or the report was not written)
constexpr int kRecoverExitRefused = 2;    // the report path or the state folder was refused:
                                          // nothing sent, nothing used

// Recovers the cameras of every upgrade run that did not finish (its journal has no closing
// record and no live run holds it): prints one line per interrupted camera and its result on
// `out` ("<address> <result>: <explanation>"), then a table as a batch does; journals that
// cannot be trusted are named on `err` and set aside. "Nothing to recover." when no run was
// interrupted. A run whose cameras are all settled has its journal closed; the others stay
// for the next try.
int RunRecovery(const RecoverRequest& request, std::FILE* out, std::FILE* err);

}  // namespace quor
