#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "camera/CameraValues.h"
#include "camera/UpgradeStatus.h"

namespace quor {

// The four octets of an IPv4 address in dotted order (a.b.c.d is stored a, b, c, d).
using Ipv4Octets = std::array<uint8_t, 4>;

// The three camera lists keep rows of their own kinds: what a row holds and means differs from
// list to list (a detected camera has a login and a test result; a row of the add-other list a
// probe; a batch row the versions before and after and its status). What the rows know of the
// camera itself is one CameraDetails, so that a camera handed from one list to the next takes
// all of it along. The records hold values, never the texts the lists show: the models, the
// log and the report make those.

// What the lists know of a camera itself: where it is and what it answered.
struct CameraDetails {
    std::u16string mac;  // as discovery gave it; empty when not known
    Ipv4Octets address{};
    int webPort = 80;  // 80 or 1024..65535
    // The camera takes its address from DHCP: the detected list shows "DHCP" in place of the
    // address.
    bool dhcp = false;
    std::u16string model;
    std::u16string serial;
    std::u16string version;  // without "ver"
};

// What the "Testing..." inquiry of a detected camera found.
enum class TestState {
    Untested,  // not tested yet
    Failed,    // no answer, or an answer without a MAC address
    Answered,  // it answered with its MAC address
};

// A row of the detected-camera list. Its MAC address is empty for a camera added by hand until
// it is tested.
struct CameraEntry : CameraDetails {
    CameraEntry() { address = {192, 168, 0, 100}; }

    // The row's 0-based position (renumbered by a sort).
    int number = 0;
    // -1 for a camera found by discovery; for one handed over by the add-other dialog, its
    // 0-based position among those handed over together.
    int addedOrder = -1;
    // Chosen as an upgrade target (the row's check box).
    bool isTarget = false;
    // The administrator's login, as typed (at most kMaxCredentialLength characters each).
    std::u16string name;
    std::u16string password;
    TestState test = TestState::Untested;
};

// Where the probe ("inq=system") of a row of the add-other list stands.
enum class ProbeState {
    NotProbed,   // a blank row: no address stored yet
    Queued,      // waiting for one of the two probe places
    Searching,   // asked, no reply yet
    Answered,    // answered as one of the tool's models: model, serial and version are set
    NoResponse,  // no reply within the probe limit
    NotACamera,  // a reply, but not from one of the tool's models
};

// Whether the address of a row of the add-other list is taken elsewhere (ports take no part).
enum class SharedAddress {
    Unique,
    SharedInList,        // another entered row of this list has it
    SharedWithDetected,  // a camera of the detected list has it
};

// A row of the add-other-cameras list. It has no MAC address and no DHCP flag; model, serial
// and version are what the probe read (serial and version may be set by a reply that is not a
// camera's).
struct AddedCameraEntry : CameraDetails {
    AddedCameraEntry() { address = {192, 168, 0, 100}; }

    // 1..n in the order the rows were made, without gaps (shown as "%03d").
    int number = 0;
    bool entered = false;  // an address has been stored into the row
    ProbeState probe = ProbeState::NotProbed;
    SharedAddress shared = SharedAddress::Unique;
    // The row was queued again after a probe that found no camera, and that probe's result
    // stands until the next probe starts.
    bool queuedAfterRejection = false;

    // The probe found one of the tool's models.
    bool Supported() const { return probe == ProbeState::Answered; }
    // The probe ended without finding one: the row cannot be upgraded.
    bool Unsupported() const {
        return probe == ProbeState::NoResponse || probe == ProbeState::NotACamera;
    }
    // Drawn greyed: the last probe that ended found no camera, and no probe has started since
    // ("Queued..." after "No response" keeps the grey until "Searching...").
    bool Greyed() const {
        return Unsupported() || (probe == ProbeState::Queued && queuedAfterRejection);
    }
};

// The text of the model column of the add-other list: the model once the probe found one, else
// where the probe stands ("Queued...", "Searching...", "No response", "Not a camera"; nothing
// for a blank row). The list sorts that column by it, as it is shown.
std::u16string ModelColumnText(const AddedCameraEntry& entry);

// A row of the batch list. `progress` is written by the camera's client on its worker while
// the interface reads it, so it is atomic, and the batch list must keep each row at a stable
// address for as long as a client may write it (rows held by unique_ptr or in a std::deque).
// The row holds no credentials: they go to the camera's client when the list is built.
struct BatchEntry {
    BatchEntry() = default;
    // A copy carries every field along, the progress value included.
    BatchEntry(const BatchEntry& other);
    BatchEntry& operator=(const BatchEntry& other);

    int number = 0;  // 0-based row (shown 1-based as "%03d")
    Ipv4Octets address{};
    int webPort = 80;
    bool dhcp = false;   // the detected list showed "DHCP" for its address
    std::u16string mac;  // as discovery gave it; empty when not known (the upgrade journal's)
    std::u16string model;
    std::u16string serial;
    std::u16string versionBefore;  // as the detected list showed it
    // The version the camera reported once it completed (without "ver"); empty before, and for
    // a camera that did not complete.
    std::u16string versionAfter;
    // The row's status; none until the batch has reached the row.
    std::optional<UpgradeStatus> status;
    std::atomic<int> progress{0};  // 0..10000
    int docTypeIndex = 0;          // firmware variant (0..4) chosen by the camera's DocType
    // Where the camera's saved settings stay when they could not be written back (Error7);
    // empty otherwise.
    std::string keptSettingsPath;

    // The version the list shows: the one after the upgrade once there is one.
    const std::u16string& Version() const {
        return versionAfter.empty() ? versionBefore : versionAfter;
    }
};

// What the batch list needs of one row of the detected list (DetectedCameraList::GetTarget).
struct CameraTarget : CameraDetails {
    bool isTarget = false;
    std::u16string name;      // administrator name, as typed
    std::u16string password;  // administrator password, as typed

    // "a.b.c.d" or "a.b.c.d:port": the host to give the camera's client.
    std::string Host() const;
    // The camera's Basic credentials: Base64 of name ":" password in UTF-8.
    BasicCredentials Credentials() const;
};

// A batch row for the target `target` at 0-based row `n`: its address, port, DHCP flag, model,
// serial and version (the version before the upgrade). Not the credentials.
BatchEntry MakeBatchEntry(const CameraTarget& target, int n);

// "a.b.c.d" when the port is 80, "a.b.c.d:port" otherwise: the camera's address as every list
// shows it and as its client is given it.
std::string AddressText(const Ipv4Octets& address, int webPort);
std::u16string AddressText16(const Ipv4Octets& address, int webPort);
// "http://a.b.c.d/" or "http://a.b.c.d:port/": the camera's own web page.
std::string WebPageUrl(const Ipv4Octets& address, int webPort);
// Two cameras share an address when their four octets are equal; ports take no part.
inline bool SameAddress(const Ipv4Octets& a, const Ipv4Octets& b) { return a == b; }

// Most characters kept of an administrator name or password.
constexpr int kMaxCredentialLength = 16;

}  // namespace quor
