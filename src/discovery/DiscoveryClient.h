#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "discovery/DiscoveryState.h"
#include "platform/UdpSocket.h"

namespace quor {

constexpr uint16_t kDiscoveryPort = 2380;
// Largest reply read; a longer datagram is dropped whole.
constexpr size_t kReceiveBufferSize = 1072;
// The enquiry every camera answers: 0x02, "ENQ:allinfo", 0xFF, 0x03 (no terminating zero).
constexpr std::array<uint8_t, 14> kEnquiry = {0x02, 'E', 'N', 'Q', ':', 'a',  'l',
                                              'l',  'i', 'n', 'f', 'o', 0xFF, 0x03};

// A failure that ends discovery for good, reported to the client's owner, which ends the
// program with `exitCode` from its interface thread (after the "Network NG" box when so asked).
// The line has been written to standard output already.
struct DiscoveryFailure {
    const char* line = "";   // e.g. "Error : Bind\n"
    int exitCode = 0;        // 1 to 5
    bool networkNg = false;  // a receive failure: the owner shows "Network NG" first
};

// Finds cameras on the local segment: broadcasts the enquiry over UDP and records every reply
// from an accepted model in the DiscoveryState, on a receiver thread of its own.
// One instance per run, owned by the wizard. Destroying it stops and joins the receiver.
//
// Failures print one line on the client's console (standard output unless set) and are reported to
// the owner's failure handler (on whichever thread they happen; the handler must not block): "Error
// : Create Socket" (exit 1), "Error : Set Socket Option" (2), "Error : Bind" (3) leave discovery
// not started; a local receive failure, "Error : recvfrom" (4, with "Network NG"), and a failed
// close at the end of the receiver, "Error : Close Socket" (5), end the receiver as a stop would.
// Nothing here ends the process, and nothing a camera sends is a failure.
class DiscoveryClient {
  public:
    // `destinationHost` is dotted IPv4 text; tests aim it at a loopback responder.
    explicit DiscoveryClient(std::string destinationHost = "255.255.255.255",
                             uint16_t port = kDiscoveryPort);
    ~DiscoveryClient();
    DiscoveryClient(const DiscoveryClient&) = delete;
    DiscoveryClient& operator=(const DiscoveryClient&) = delete;

    // Where the failure lines are printed: standard output unless set (a program whose
    // standard output is data, such as the list of the cameras found, sets standard error).
    // Set before StartDiscovery.
    void SetConsole(std::FILE* console) { console_ = console; }
    // The one interface the enquiry goes out on (see SendDatagram); empty, the default, means
    // every interface. Set before StartDiscovery.
    void SetInterface(std::string name) { interfaceName_ = std::move(name); }
    // Receives the failures that end discovery for good. Set before StartDiscovery.
    void SetFailureHandler(std::function<void(const DiscoveryFailure&)> handler) {
        failureHandler_ = std::move(handler);
    }

    // Opens the broadcast socket (bound to any address, an ephemeral port, 5 ms receive
    // time-out), clears the stop request, sets accept-replies and starts the receiver; the
    // state's receiverThread is non-zero on return, unless the socket could not be set up (a
    // failure is then reported). Called once; a second call does nothing.
    void StartDiscovery(DiscoveryState* state);

    // Sends bytes to the destination. A broadcast to 255.255.255.255 goes out once on every
    // interface that is up, can broadcast and has an IPv4 address (loopback only when it is
    // the only one; see BroadcastInterfaces), or on the one interface set: the system would
    // send it out of the default route's interface only, and a camera on another port of the
    // PC would never hear it. With no such interface it is sent as any other datagram. Answers
    // come back to the one socket whichever interface they arrive on.
    // 0 on success (the datagram left by at least one interface); -1 on failure, after
    // printing "Error : sendto": discovery then ends quietly (the receiver stops, closes the
    // socket and clears the state's flags) and the program goes on.
    int SendDatagram(const void* bytes, int length);
    // Sends the 14-byte enquiry; as SendDatagram.
    int SendEnquiry();

    // The local port replies arrive at (0 before StartDiscovery or after the socket closed).
    uint16_t LocalPort() const;

  private:
    void ReceiverThread();
    void EndQuietly();
    void Fail(const char* line, int exitCode, bool networkNg);

    std::string destinationHost_;
    uint16_t destinationPort_;
    std::string interfaceName_;
    DiscoveryState* state_ = nullptr;
    std::FILE* console_ = stdout;
    std::function<void(const DiscoveryFailure&)> failureHandler_;

    mutable std::mutex socketMutex_;  // guards socket_ between senders and the closing receiver
    UdpSocket socket_;
    std::atomic<uint16_t> localPort_{0};
    std::atomic<bool> endRequested_{false};  // set by a failed send
    std::thread receiver_;
};

}  // namespace quor
