#pragma once

#include <cstdio>
#include <string>

namespace quor {

// Where a run's report goes (--report), decided before any camera is asked anything.
//
// A regular file, or a path that does not exist yet, is replaced whole each time the report is
// written (never half written, never renamed over anything else). "-" is standard output; a
// FIFO or a character device that exists is opened and written in place. Those three take the
// report once, at the end of the run, since a stream cannot be replaced. A symlink, a folder or
// anything else that exists is refused: renaming over it would replace what the path names.
class ReportDestination {
  public:
    enum class Kind {
        None,            // no report asked for
        File,            // replaced whole at each write
        StandardOutput,  // "-"
        Stream,          // an existing FIFO or character device, written in place
    };

    // No report.
    ReportDestination() = default;

    // Looks at `path` ("-" for standard output, `out`). False with `error` (a sentence naming
    // the path) when the report may not go there.
    bool Choose(const std::string& path, std::FILE* out, std::string& error);

    Kind GetKind() const { return kind_; }
    bool IsStream() const { return kind_ == Kind::StandardOutput || kind_ == Kind::Stream; }
    const std::string& Path() const { return path_; }

    // Writes the report as it stands. `last` is the report of the run's end: a stream takes
    // only that one. False with `error` when it could not be written.
    bool Write(const std::string& text, bool last, std::string& error);

  private:
    Kind kind_ = Kind::None;
    std::string path_;
    std::FILE* out_ = nullptr;
};

}  // namespace quor
