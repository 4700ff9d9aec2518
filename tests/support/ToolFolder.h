#pragma once

// What the tests of the real executable share: a folder of the test's own for its runs (the
// password file, the lists and reports, the saved settings and the journals), the environment
// that keeps a run in it, and the small readings of what a run printed and wrote.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace quor::test {

inline bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A status line without the UTC time that begins it when the output is no terminal
// ("2026-01-31T12:00:00Z ").
inline std::string WithoutTime(const std::string& line) {
    static const std::regex time("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ ");
    return std::regex_replace(line, time, "", std::regex_constants::format_first_only);
}

// The status lines of a batch's output (those above its final table) that begin with
// "<address> " after their time, without the time and the address, in order.
inline std::vector<std::string> LinesOf(const std::string& out, const std::string& address) {
    std::vector<std::string> lines;
    std::istringstream in(out.substr(0, out.find("\n\nAddress ")));
    for (std::string line; std::getline(in, line);) {
        line = WithoutTime(line);
        if (line.rfind(address + " ", 0) == 0) lines.push_back(line.substr(address.size() + 1));
    }
    return lines;
}

// A fresh folder under /tmp, named after `kind`, holding the password file (its first line
// `password`, readable by its owner only); removed with everything in it when the guard goes.
class ToolFolder {
  public:
    ToolFolder(const std::string& kind, const std::string& password) {
        std::string pattern = "/tmp/quor-" + kind + "-XXXXXX";
        path_ = mkdtemp(pattern.data());
        std::ofstream(Password()) << password << "\n";
        chmod(Password().c_str(), 0600);
    }
    ~ToolFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ToolFolder(const ToolFolder&) = delete;
    ToolFolder& operator=(const ToolFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string Password() const { return path_ + "/password"; }
    // Where the runs keep the cameras' saved settings, and their journals.
    std::string Settings() const { return path_ + "/settings"; }
    std::string State() const { return path_ + "/state"; }

    // The environment of a run of the executable: no display, no factory credentials and no
    // settings folder from outside, every wait scaled by `scale`, and the saved settings and the
    // journals in this folder.
    std::vector<std::pair<std::string, std::optional<std::string>>> Environment(
        const std::string& scale) const {
        return {{"DISPLAY", std::nullopt},         {"WAYLAND_DISPLAY", std::nullopt},
                {"QT_QPA_PLATFORM", std::nullopt}, {"QUOR_FACTORY_CREDENTIALS", std::nullopt},
                {"QUOR_TIME_SCALE", scale},        {"ProgramFiles", Settings()},
                {"XDG_STATE_HOME", State()},       {"QUOR_SETTINGS_DIR", std::nullopt}};
    }

  private:
    std::string path_;
};

}  // namespace quor::test
