/*
 * Turns camera descriptions, given either as "key=value,..." lists or as flat JSON, into SimCamera
 * values. Both paths start each camera from a copy of the caller's defaults and send every key
 * through ApplySetting, so port ranges, flag spellings and fault names are checked in one place.
 * JsonReader is a forward-only cursor over text it borrows, so that text must outlive it. Parsing
 * stops at the first error, sets the error text and returns nullopt.
 */
#include "SimConfig.h"

#include <cctype>
#include <cstdlib>

namespace quor::sim {

// Built once on first call and returned by reference, so ApplySetting's check and the usage text
// read the same table; the order here is the order --help prints.
const std::vector<std::pair<std::string, std::string>>& FaultModes() {
    static const std::vector<std::pair<std::string, std::string>> modes = {
        {"none", "answers everything, upgrades to the new version"},
        {"silent", "accepts connections and never answers"},
        {"refuse", "refuses every connection"},
        {"unauthorized", "answers every request with 401 and WWW-Authenticate"},
        {"drop-upload", "drops the connection after the firmware body, upgrades anyway"},
        {"stay-old", "comes back after the upgrade with its old version"},
        {"emergency", "runs its emergency firmware"},
        {"emergency-after-upgrade", "comes back in emergency firmware first, then upgraded"},
        {"html-config", "answers the configuration request with an HTML page"},
        {"restore-fail", "refuses every settings restore (500)"},
    };
    return modes;
}

namespace {

// Only these exact spellings are accepted, so "True" or "On" fail; on failure `out` is left
// untouched and the caller reports the value.
bool ParseBool(const std::string& v, bool& out) {
    if (v == "1" || v == "true" || v == "on" || v == "ON" || v == "yes") {
        out = true;
        return true;
    }
    if (v == "0" || v == "false" || v == "off" || v == "OFF" || v == "no") {
        out = false;
        return true;
    }
    return false;
}

// A small reader for the flat JSON the simulator takes: arrays of objects whose values are
// strings, numbers, true, false or null.
class JsonReader {
  public:
    explicit JsonReader(const std::string& text) : s_(text) {}

    void Skip() {
        while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
    }
    // Whitespace is skipped before the test, so tokens may be separated by any whitespace; on a
    // mismatch the position stays just past that whitespace.
    bool Eat(char c) {
        Skip();
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    // Returns '\0' at the end of the text, which none of the callers' tests match.
    char Peek() {
        Skip();
        return i_ < s_.size() ? s_[i_] : '\0';
    }
    bool String(std::string& out) {
        if (!Eat('"')) return false;
        out.clear();
        while (i_ < s_.size() && s_[i_] != '"') {
            char c = s_[i_++];
            if (c == '\\' && i_ < s_.size()) {
                char e = s_[i_++];
                c = e == 'n' ? '\n' : e == 't' ? '\t' : e;
            }
            out += c;
        }
        // False for an unterminated string such as "abc with no closing quote.
        return i_ < s_.size() && s_[i_++] == '"';
    }
    // A scalar as text: strings unquoted, numbers and literals as written.
    bool Scalar(std::string& out) {
        if (Peek() == '"') return String(out);
        // An unquoted scalar is a run of letters, digits, '.', '-' and '+', so 80, 1.10, true and
        // null come back as written; an empty run, for example at a nested '{' or '[', makes this
        // return false.
        size_t start = i_;
        while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) ||
                                  s_[i_] == '.' || s_[i_] == '-' || s_[i_] == '+')) {
            ++i_;
        }
        out = s_.substr(start, i_ - start);
        return !out.empty();
    }
    size_t Position() const { return i_; }

  private:
    // Reference to the caller's text, not a copy.
    const std::string& s_;
    size_t i_ = 0;
};

}  // namespace

// Returns at the first bad value; fields already set on `c` by earlier calls stay changed.
bool ApplySetting(SimCamera& c, const std::string& key, const std::string& value,
                  std::string& error) {
    if (key == "host") {
        c.host = value;
    } else if (key == "port") {
        // atoi takes the leading digits, so "8080x" gives 8080 and is accepted, while "abc" gives
        // 0 and is rejected by the 1..65535 check.
        c.port = std::atoi(value.c_str());
        if (c.port <= 0 || c.port > 65535) {
            error = "bad port " + value;
            return false;
        }
    } else if (key == "model") {
        c.model = value;
    } else if (key == "serial") {
        c.serial = value;
    } else if (key == "mac") {
        c.mac = value;
    } else if (key == "version") {
        c.version = value;
    } else if (key == "new-version" || key == "newVersion") {
        c.newVersion = value;
    } else if (key == "doctype" || key == "docType") {
        c.docType = value;
    } else if (key == "user") {
        c.user = value;
    } else if (key == "password") {
        c.password = value;
    } else if (key == "dhcp" || key == "pantilt" || key == "panTilt") {
        bool b = false;
        if (!ParseBool(value, b)) {
            error = "bad flag " + key + "=" + value;
            return false;
        }
        (key == "dhcp" ? c.dhcp : c.panTilt) = b;
    } else if (key == "fault") {
        bool known = false;
        // Compares against every name in FaultModes, so adding a mode there makes it acceptable
        // here.
        for (const auto& m : FaultModes()) known = known || m.first == value;
        if (!known) {
            error = "unknown fault mode " + value;
            return false;
        }
        c.fault = value;
    } else {
        error = "unknown camera setting " + key;
        return false;
    }
    return true;
}

// Splits at the first '=', so a value may contain '=' but not ','; empty items are skipped, so
// "host=a,,port=81," is accepted and empty text returns the defaults unchanged.
std::optional<SimCamera> ParseCameraOption(const std::string& text, const SimCamera& defaults,
                                           std::string& error) {
    SimCamera c = defaults;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t comma = text.find(',', pos);
        if (comma == std::string::npos) comma = text.size();
        std::string item = text.substr(pos, comma - pos);
        // After the last item this moves past the end of the text, which ends the loop.
        pos = comma + 1;
        if (item.empty()) continue;
        size_t eq = item.find('=');
        if (eq == std::string::npos) {
            error = "expected key=value in " + item;
            return std::nullopt;
        }
        if (!ApplySetting(c, item.substr(0, eq), item.substr(eq + 1), error)) return std::nullopt;
    }
    return c;
}

std::optional<std::vector<SimCamera>> ParseCameraFile(const std::string& json,
                                                      const SimCamera& defaults,
                                                      std::string& error) {
    JsonReader r(json);
    auto fail = [&](const std::string& what) {
        // The offset is the reader's position at the failure, after any skipped whitespace.
        error = what + " at offset " + std::to_string(r.Position());
        return std::nullopt;
    };
    // The wrapper object is optional, but when present its one key must be "cameras".
    if (r.Eat('{')) {
        std::string key;
        if (!r.String(key) || key != "cameras" || !r.Eat(':')) return fail("expected \"cameras\"");
    }
    if (!r.Eat('[')) return fail("expected [");
    std::vector<SimCamera> cameras;
    // An empty array yields an empty vector, not a default camera.
    if (r.Eat(']')) return cameras;
    do {
        if (!r.Eat('{')) return fail("expected {");
        // Each object starts from the defaults, so keys it leaves out keep their default values.
        SimCamera c = defaults;
        if (!r.Eat('}')) {
            do {
                std::string key, value;
                if (!r.String(key) || !r.Eat(':') || !r.Scalar(value)) {
                    return fail("expected \"key\": value");
                }
                // A null value leaves that field at its default.
                if (value == "null") continue;
                // Setting errors carry ApplySetting's message without an offset.
                if (!ApplySetting(c, key, value, error)) return std::nullopt;
            } while (r.Eat(','));
            if (!r.Eat('}')) return fail("expected }");
        }
        cameras.push_back(c);
    } while (r.Eat(','));
    if (!r.Eat(']')) return fail("expected ]");
    return cameras;
}

}  // namespace quor::sim
