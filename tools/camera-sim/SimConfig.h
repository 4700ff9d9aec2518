#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

// The simulator's description of its cameras: from command-line options or a flat JSON file.
//
// JSON file format (one flat object per camera; values are strings, numbers or true/false):
//   {"cameras": [
//     {"host": "127.0.0.2", "serial": "1000002", "mac": "08:00:46:00:00:02",
//      "version": "1.10", "user": "admin", "password": "quor", "dhcp": false},
//     {"host": "127.0.0.3", "fault": "silent"}
//   ]}
// A top-level array of camera objects is accepted too. Command-line form of one camera:
//   --camera host=127.0.0.3,serial=1000003,fault=drop-upload

namespace quor::sim {

struct SimCamera {
    std::string host = "127.0.0.2";
    int port = 80;
    std::string model = "ZEB-QK420";
    std::string serial;  // "10000" + the host's last octet when empty
    std::string mac;     // derived from the host when empty
    std::string version = "1.10";
    std::string newVersion = "1.11";
    std::string docType = "ZEB-QK420-A";
    std::string user = "admin";
    std::string password = "quor";
    bool dhcp = false;
    bool panTilt = false;
    std::string fault = "none";
};

// The fault modes a camera can be given, each with a one-line description.
const std::vector<std::pair<std::string, std::string>>& FaultModes();

// Applies one "key=value" setting; false with `error` set for an unknown key or bad value.
bool ApplySetting(SimCamera& camera, const std::string& key, const std::string& value,
                  std::string& error);
// Parses "key=value,key=value" into a camera that starts from `defaults`.
std::optional<SimCamera> ParseCameraOption(const std::string& text, const SimCamera& defaults,
                                           std::string& error);
// Parses the JSON text described above.
std::optional<std::vector<SimCamera>> ParseCameraFile(const std::string& json,
                                                      const SimCamera& defaults,
                                                      std::string& error);

}  // namespace quor::sim
