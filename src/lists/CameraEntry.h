#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

namespace quor {

// The four octets of an IPv4 address in dotted order (a.b.c.d is stored a, b, c, d).
using Ipv4Octets = std::array<uint8_t, 4>;

// One camera as a row of any camera list (the detected cameras, the cameras added by hand, the
// batch). Every list holds its rows as these records in display order and draws from them.
struct CameraEntry {
    // The row's key: its 0-based position in the detected and batch lists; its 1-based number
    // in the add-other list (shown there as "%03d").
    int number = 0;
    // -1 for a camera found by discovery; for one handed over by the add-other dialog, its
    // 0-based position among those handed over together; the add-other list keeps here the
    // number a row was created with.
    int addedOrder = -1;
    // 1 when the camera is chosen as an upgrade target.
    int isTarget = 0;
    // The column texts; what each cell holds depends on the list.
    std::array<std::u16string, 8> cells;
    Ipv4Octets address{192, 168, 0, 100};
    int webPort = 80;  // 80 or 1024..65535
    // Detected list: result of the last test (0 untested, 1 failed, 2 answered).
    int enquiryState = 0;
    // Selection and focus of the row, carried with the record through a sort.
    int savedSelected = 0;
    int savedFocused = 0;
};

// A row of the add-other-cameras list.
struct AddedCameraEntry : CameraEntry {
    int entered = 0;  // 1 once an address has been stored into the row
    // 0 never probed; 1 probing, or answered with a supported model; 2 no answer, not a
    // camera, or an unsupported model.
    int probeResult = 0;
    // 0 unique; 1 another row of this list has the address; 2 a detected camera has it.
    int duplicateMark = 0;
};

// A row of the batch list. `progress` is written by the camera's client on its worker while
// the interface reads it, so it is atomic, and the batch list must keep each row at a stable
// address for as long as a client may write it (rows held by unique_ptr or in a std::deque).
struct BatchEntry : CameraEntry {
    BatchEntry() = default;
    // A copy carries the extension fields along, the progress value included.
    BatchEntry(const BatchEntry& other);
    BatchEntry& operator=(const BatchEntry& other);

    std::atomic<int> progress{0};  // 0..10000
    int finalState = 0;            // the status the camera left the batch with; 0 never started
    int dhcp = 0;                  // 1 when the detected list showed "DHCP" for its address
    int docTypeIndex = 0;          // firmware variant (0..4) chosen by the camera's DocType
    std::u16string versionBefore;
    // Where the camera's saved settings stay when they could not be written back (Error7);
    // empty otherwise.
    std::string keptSettingsPath;
};

// What the batch list needs of one row of the detected list (DetectedCameraList::GetTarget).
struct CameraTarget {
    bool isTarget = false;
    std::u16string name;      // administrator name, as typed
    std::u16string password;  // administrator password, as typed
    std::u16string model;
    std::u16string version;  // as the list shows it (without "ver")
    std::u16string serial;
    Ipv4Octets address{};
    int webPort = 80;
    bool dhcp = false;  // the address column reads "DHCP"

    // "a.b.c.d" or "a.b.c.d:port": the host to give the camera's client.
    std::string Host() const;
    // The Basic token for the camera's client: Base64 of name ":" password in UTF-8.
    std::string Credentials() const;
};

// A batch row for the target `target` at 0-based row `n`: number n, "%03d" of n + 1, the
// address text, model, version (also kept as the version before the upgrade), the
// administrator's name and password, the port and the DHCP flag.
BatchEntry MakeBatchEntry(const CameraTarget& target, int n);

// "a.b.c.d" when the port is 80, "a.b.c.d:port" otherwise: the camera's address as every list
// shows it and as its client is given it.
std::string AddressText(const Ipv4Octets& address, int webPort);
std::u16string AddressText16(const Ipv4Octets& address, int webPort);
// "http://a.b.c.d/" or "http://a.b.c.d:port/": the camera's own web page.
std::string WebPageUrl(const Ipv4Octets& address, int webPort);
// Two cameras share an address when their four octets are equal; ports take no part.
inline bool SameAddress(const Ipv4Octets& a, const Ipv4Octets& b) { return a == b; }
// Base64 of name ":" password, the characters encoded as UTF-8.
std::string BasicCredentials(const std::u16string& name, const std::u16string& password);

// Most characters kept of an administrator name or password.
constexpr int kMaxCredentialLength = 16;

}  // namespace quor
