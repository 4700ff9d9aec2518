#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace quor {

// Standard output or error of a run without a window. The reader may go before the run ends
// (a pipe into `head`, a terminal that closed): the first write that fails marks the output
// gone, nothing is written to it afterwards, and the run goes on (SIGPIPE is ignored by main()).
class OutputStream {
  public:
    explicit OutputStream(std::FILE* file) : file_(file) {}
    void Write(const std::string& text);
    std::FILE* File() const { return file_; }

  private:
    std::FILE* const file_;
    bool gone_ = false;
};

// One status change of one camera, as the progress of a batch tells it.
struct ProgressEvent {
    std::string shownAddress;  // as the lists show it: ":PORT" only when the port is not 80
    std::string host;          // "a.b.c.d"
    int port = 80;
    std::string status;       // "Uploading", "Found", "Not started", "Would upgrade", ...
    std::string explanation;  // empty when the status says it all
    std::optional<int> percent;
    // The line's text after the address; status and explanation as "<status>: <explanation>"
    // when empty.
    std::string text;
};

// The progress of a batch: in text, one "<address> <text>" line per status change, each after
// its UTC time (ISO 8601) when the output is not a terminal, so that a batch left running under
// nohup or cron keeps a timeline; in JSON, one object a line with the time, address, port,
// status, explanation and percent.
class ProgressPrinter {
  public:
    ProgressPrinter(std::FILE* to, bool json);

    void Event(const ProgressEvent& event);
    // Text that is no status change (the final table): in text mode only.
    void Text(const std::string& text);
    bool Json() const { return json_; }

  private:
    OutputStream out_;
    const bool json_;
    const bool timed_;
};

// The current UTC time with milliseconds, "2026-01-31T12:00:00.123Z".
std::string UtcTimestampMs();

}  // namespace quor
